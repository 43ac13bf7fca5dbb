/*
 * Builds a new ACL from an existing one plus one inheritable grant. The base list is only read,
 * and the constructor leaves any failure in error_.
 */
#include "inheritable_grant_acl.h"

#include <aclapi.h>

namespace platform {

InheritableGrantAcl::InheritableGrantAcl(const wchar_t* trustee, PACL base) {
  EXPLICIT_ACCESSW grant{};
  BuildExplicitAccessWithNameW(&grant, const_cast<wchar_t*>(trustee), GENERIC_ALL, GRANT_ACCESS,
                               SUB_CONTAINERS_AND_OBJECTS_INHERIT);
  error_ = SetEntriesInAclW(1, &grant, base, &acl_);
  if (error_ != ERROR_SUCCESS) acl_ = nullptr;
}

InheritableGrantAcl::~InheritableGrantAcl() {
  if (acl_ != nullptr) LocalFree(acl_);
}

}  // namespace platform
