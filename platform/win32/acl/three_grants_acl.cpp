/*
 * Builds an ACL from a fixed table of grants. The constructor turns each row into a SID and an
 * access entry, then makes the ACL from all of them. A failed step ends it early with error_ set,
 * and the destructor frees whatever was made by then.
 */
#include "three_grants_acl.h"

#include <aclapi.h>

namespace platform {

namespace {

// One row of the table; subAuthority1 counts only when subAuthorityCount is 2.
struct Grant {
  BYTE subAuthorityCount;
  DWORD subAuthority0;
  DWORD subAuthority1;
  DWORD rights;
  TRUSTEE_TYPE trusteeType;
};

const Grant kGrants[3] = {
    {1, SECURITY_LOCAL_SYSTEM_RID, 0, FILE_ALL_ACCESS, TRUSTEE_IS_WELL_KNOWN_GROUP},
    {2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, FILE_ALL_ACCESS, TRUSTEE_IS_ALIAS},
    {1, SECURITY_AUTHENTICATED_USER_RID, 0, FILE_GENERIC_READ | FILE_GENERIC_WRITE, TRUSTEE_IS_WELL_KNOWN_GROUP},
};

}  // namespace

ThreeGrantsAcl::ThreeGrantsAcl() {
  SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
  EXPLICIT_ACCESSW entries[3] = {};
  for (int i = 0; i < 3; ++i) {
    const Grant& g = kGrants[i];
    if (!AllocateAndInitializeSid(&nt, g.subAuthorityCount, g.subAuthority0, g.subAuthority1, 0, 0, 0, 0, 0, 0,
                                  &sids_[i])) {
      // Null tells the destructor that there is nothing to free in this slot.
      sids_[i] = nullptr;
      error_ = GetLastError();
      return;
    }
    entries[i].grfAccessPermissions = g.rights;
    entries[i].grfAccessMode = GRANT_ACCESS;
    entries[i].grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entries[i].Trustee.pMultipleTrustee = nullptr;
    entries[i].Trustee.MultipleTrusteeOperation = NO_MULTIPLE_TRUSTEE;
    entries[i].Trustee.TrusteeForm = TRUSTEE_IS_SID;
    entries[i].Trustee.TrusteeType = g.trusteeType;
    // With TRUSTEE_IS_SID this name field carries a SID pointer, so the SIDs must stay alive until
    // SetEntriesInAclW has run.
    entries[i].Trustee.ptstrName = static_cast<LPWSTR>(sids_[i]);
  }
  error_ = SetEntriesInAclW(3, entries, nullptr, &acl_);
  if (error_ != ERROR_SUCCESS) acl_ = nullptr;
}

ThreeGrantsAcl::~ThreeGrantsAcl() {
  for (PSID sid : sids_) {
    if (sid != nullptr) FreeSid(sid);
  }
  if (acl_ != nullptr) LocalFree(acl_);
}

}  // namespace platform
