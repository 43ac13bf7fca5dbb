/*
 * Edits a file's DACL in memory between a read and a write. The list read stays inside the
 * system's descriptor; each added entry builds a complete new list in edited_, which then takes
 * over as the current one. So several entries can be added before one write, and read must succeed
 * first.
 */
#include "file_dacl.h"

#include <aclapi.h>

namespace platform {

FileDacl::~FileDacl() {
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

PACL FileDacl::current() const {
  return edited_.empty() ? read_ : reinterpret_cast<PACL>(const_cast<BYTE*>(edited_.data()));
}

bool FileDacl::read(const wchar_t* path) {
  // Drops the earlier descriptor and edits, so one object can read again.
  if (descriptor_ != nullptr) LocalFree(descriptor_);
  descriptor_ = nullptr;
  read_ = nullptr;
  edited_.clear();
  const DWORD error = GetNamedSecurityInfoW(path, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &read_,
                                            nullptr, &descriptor_);
  if (error != ERROR_SUCCESS) {
    // This API returns its error instead of setting the last error, which callers look at.
    SetLastError(error);
    read_ = nullptr;
    return false;
  }
  // A null DACL means unrestricted access, not an empty list, so there is nothing to extend.
  if (read_ == nullptr) {
    SetLastError(ERROR_INVALID_ACL);
    return false;
  }
  return true;
}

bool FileDacl::addAllowedAce(PSID sid, ACCESS_MASK mask, BYTE aceFlags) {
  const PACL old = current();
  if (old == nullptr || sid == nullptr || !IsValidSid(sid)) return false;
  ACL_SIZE_INFORMATION size{};
  if (!GetAclInformation(old, &size, sizeof(size), AclSizeInformation)) return false;
  // ACCESS_ALLOWED_ACE already contains the SID's first DWORD, which is subtracted: a 28-byte SID
  // adds 12 - 4 + 28 = 36 bytes.
  const DWORD newSize = size.AclBytesInUse + sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(sid);
  std::vector<BYTE> edited(newSize);
  const PACL acl = reinterpret_cast<PACL>(edited.data());
  const DWORD revision = old->AclRevision;
  if (!InitializeAcl(acl, newSize, revision)) return false;

  bool added = false;
  for (DWORD i = 0; i < size.AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(old, i, &ace)) return false;
    const auto* header = static_cast<const ACE_HEADER*>(ace);
    // The first inherited entry marks the end of the explicit ones.
    if (!added && (header->AceFlags & INHERITED_ACE) != 0) {
      if (!AddAccessAllowedAceEx(acl, revision, aceFlags, mask, sid)) return false;
      added = true;
    }
    if (!AddAce(acl, revision, MAXDWORD, ace, header->AceSize)) return false;
  }
  if (!added && !AddAccessAllowedAceEx(acl, revision, aceFlags, mask, sid)) return false;
  // old may point into edited_, so the swap waits until everything has been copied.
  edited_.swap(edited);
  return true;
}

bool FileDacl::write(const wchar_t* path) const {
  const PACL acl = current();
  if (acl == nullptr) return false;
  const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                            nullptr, nullptr, acl, nullptr);
  SetLastError(error);
  return error == ERROR_SUCCESS;
}

}  // namespace platform
