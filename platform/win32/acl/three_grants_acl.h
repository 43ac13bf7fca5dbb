#pragma once
// The DACL that setFileDacl puts on a path: three grants, each inherited by
// containers and objects (SUB_CONTAINERS_AND_OBJECTS_INHERIT):
//   Local System          S-1-5-18      FILE_ALL_ACCESS        well-known group
//   BUILTIN Administrators S-1-5-32-544 FILE_ALL_ACCESS        alias
//   Authenticated Users   S-1-5-11      FILE_GENERIC_READ | FILE_GENERIC_WRITE  well-known group
// Owned by one thread; frees its SIDs (FreeSid) and its ACL (LocalFree).
#include <windows.h>

namespace platform {

class ThreeGrantsAcl {
 public:
  // Makes the three SIDs with AllocateAndInitializeSid (in the table's
  // order, stopping at the first that cannot be made), then the ACL from
  // them alone with SetEntriesInAclW (count 3, no base ACL).
  ThreeGrantsAcl();
  ~ThreeGrantsAcl();
  ThreeGrantsAcl(const ThreeGrantsAcl&) = delete;
  ThreeGrantsAcl& operator=(const ThreeGrantsAcl&) = delete;

  // ERROR_SUCCESS once the ACL is made, else the error of the step that failed.
  DWORD error() const { return error_; }
  // The ACL; null unless error() is ERROR_SUCCESS.
  PACL acl() const { return acl_; }

 private:
  PSID sids_[3] = {nullptr, nullptr, nullptr};
  PACL acl_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace platform
