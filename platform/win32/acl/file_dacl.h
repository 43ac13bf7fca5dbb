#pragma once
// A file's DACL read, extended and written back: what the helpers need of
// ATL's CDacl, AtlGetDacl and AtlSetDacl. Owned by one thread; frees what it
// holds when destroyed.
#include <windows.h>

#include <vector>

namespace platform {

class FileDacl {
 public:
  FileDacl() = default;
  ~FileDacl();
  FileDacl(const FileDacl&) = delete;
  FileDacl& operator=(const FileDacl&) = delete;

  // Reads path's DACL (GetNamedSecurityInfoW, SE_FILE_OBJECT,
  // DACL_SECURITY_INFORMATION). False when it cannot be read or the path has
  // no DACL.
  bool read(const wchar_t* path);

  // Adds an access-allowed entry for sid with mask and aceFlags, after the
  // list's explicit entries and before the inherited ones, so that the list
  // keeps its canonical order. False on failure, the list unchanged.
  bool addAllowedAce(PSID sid, ACCESS_MASK mask, BYTE aceFlags);

  // Writes the list as path's DACL (SetNamedSecurityInfoW, no inheritance
  // flow flags). False on failure.
  bool write(const wchar_t* path) const;

  // The list as it stands (read, with what was added); null before a read.
  PACL current() const;

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;  // from GetNamedSecurityInfoW; holds read_
  PACL read_ = nullptr;
  std::vector<BYTE> edited_;  // the list with the added entries, once there are any
};

}  // namespace platform
