/*
 * Changes who may access a file or directory, and names the current user. Two functions extend the
 * DACL already on the path, one with an entry for that path alone and one with an entry its
 * children inherit; the third replaces the DACL with a fixed set of grants. The helper classes own
 * the SIDs and ACLs, and the int results are 1 for success and 0 for failure.
 */
#include "platform/access_control.h"

#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>

#include "account_sid.h"
#include "file_dacl.h"
#include "inheritable_grant_acl.h"
#include "three_grants_acl.h"

namespace platform {

namespace {

// Both types hold 16-bit UTF-16 units on Windows, so no conversion is needed.
const wchar_t* wide(const char16_t* text) { return reinterpret_cast<const wchar_t*>(text); }

// The steps of setFileDacl; the error of the first that fails, else
// ERROR_SUCCESS. What they made is freed on every way out.
DWORD applyThreeGrants(const wchar_t* path) {
  const ThreeGrantsAcl grants;
  if (grants.error() != ERROR_SUCCESS) return grants.error();
  SECURITY_DESCRIPTOR descriptor;
  // The descriptor only points at the ACL, so grants has to outlive the SetFileSecurityW call.
  if (!InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&descriptor, TRUE, grants.acl(), FALSE) ||
      !SetFileSecurityW(path, DACL_SECURITY_INFORMATION, &descriptor)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

}  // namespace

int grantAccountAccess(const char16_t* path, const char16_t* account) {
  AccountSid sid;
  if (!sid.load(wide(account))) return 0;
  FileDacl dacl;
  if (!dacl.read(wide(path))) return 0;
  // Flags of 0 keep the entry from being inherited by anything below the path.
  if (!dacl.addAllowedAce(sid.get(), GENERIC_ALL, 0)) return 0;
  return dacl.write(wide(path)) ? 1 : 0;
}

int grantInheritableAccess(const char16_t* path, const char16_t* trustee) {
  PACL oldDacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(wide(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &oldDacl,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return 0;
  }
  int result = 0;
  {
    const InheritableGrantAcl merged(wide(trustee), oldDacl);
    if (merged.error() == ERROR_SUCCESS &&
        SetNamedSecurityInfoW(const_cast<wchar_t*>(wide(path)), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, merged.acl(), nullptr) == ERROR_SUCCESS) {
      result = 1;
    }
  }
  // oldDacl points into this descriptor, so it can be freed only after the merge has read it.
  LocalFree(descriptor);
  return result;
}

int setFileDacl(const char16_t* path) {
  const DWORD error = applyThreeGrants(wide(path));
  // Set here because the cleanup inside applyThreeGrants may have changed the last error.
  SetLastError(error);
  return error == ERROR_SUCCESS ? 1 : 0;
}

std::u16string currentUserName() {
  wchar_t name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  if (!GetUserNameW(name, &size)) return std::u16string();
  return std::u16string(reinterpret_cast<const char16_t*>(name));
}

}  // namespace platform
