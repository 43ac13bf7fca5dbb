/*
 * Looks a SID up in two calls, one for the buffer sizes and one for the data.
 */
#include "account_sid.h"

namespace platform {

bool AccountSid::load(const wchar_t* account) {
  sid_.clear();
  DWORD sidSize = 0;
  DWORD domainSize = 0;
  SID_NAME_USE use;
  // The first call only asks for the sizes.
  if (LookupAccountNameW(nullptr, account, nullptr, &sidSize, nullptr, &domainSize, &use) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER || sidSize == 0) {
    // Makes sure that a failure does not leave ERROR_SUCCESS as its reason.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_NONE_MAPPED);
    return false;
  }
  std::vector<BYTE> sid(sidSize);
  std::vector<wchar_t> domain(domainSize + 1);
  if (!LookupAccountNameW(nullptr, account, sid.data(), &sidSize, domain.data(), &domainSize, &use)) return false;
  // Stored only after success, so a failed load leaves get() null.
  sid_.swap(sid);
  return true;
}

}  // namespace platform
