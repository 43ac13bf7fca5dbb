#pragma once
// A DACL with one grant of GENERIC_ALL for a named trustee merged in,
// inherited by containers and objects: what grantInheritableAccess writes.
// Owned by one thread; frees the new ACL (LocalFree).
#include <windows.h>

namespace platform {

class InheritableGrantAcl {
 public:
  // Describes the grant with BuildExplicitAccessWithNameW (the trustee's
  // name, GENERIC_ALL, GRANT_ACCESS, SUB_CONTAINERS_AND_OBJECTS_INHERIT) and
  // merges it into a new ACL with SetEntriesInAclW, base as its base.
  InheritableGrantAcl(const wchar_t* trustee, PACL base);
  ~InheritableGrantAcl();
  InheritableGrantAcl(const InheritableGrantAcl&) = delete;
  InheritableGrantAcl& operator=(const InheritableGrantAcl&) = delete;

  // ERROR_SUCCESS once the ACL is made, else SetEntriesInAclW's error (an
  // unknown trustee among them).
  DWORD error() const { return error_; }
  PACL acl() const { return acl_; }

 private:
  PACL acl_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

}  // namespace platform
