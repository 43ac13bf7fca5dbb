#pragma once
// An account's SID looked up by name on the local system: what the helpers
// need of ATL's CSid::LoadAccount. Owned by one thread.
#include <windows.h>

#include <vector>

namespace platform {

class AccountSid {
 public:
  // LookupAccountNameW with no system name. False when the name is unknown or
  // the lookup fails (the system's last error tells why).
  bool load(const wchar_t* account);

  // The SID; null until load() has succeeded. Valid while this object lives.
  PSID get() const { return sid_.empty() ? nullptr : const_cast<BYTE*>(sid_.data()); }

 private:
  std::vector<BYTE> sid_;
};

}  // namespace platform
