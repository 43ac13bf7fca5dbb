// The access-control helpers over POSIX ACLs; the mapping from the Windows
// rights and trustees is documented in platform/access_control.h.
#include "platform/access_control.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "../utf16_convert.h"
#include "posix_acl.h"

namespace platform {

namespace {

constexpr unsigned kGenericAll = PosixAcl::kAll;
constexpr unsigned kReadWrite = PosixAcl::kRead | PosixAcl::kWrite;

// The local user of that name; false when there is none.
bool lookUpUser(const char16_t* name, uid_t* uid, gid_t* gid) {
  const std::string utf8 = utf8FromUtf16(name);
  if (utf8.empty()) return false;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> scratch(16384);
  const int error = getpwnam_r(utf8.c_str(), &entry, scratch.data(), scratch.size(), &found);
  if (error != 0 || found == nullptr) {
    errno = error != 0 ? error : ENOENT;
    return false;
  }
  *uid = entry.pw_uid;
  if (gid != nullptr) *gid = entry.pw_gid;
  return true;
}

// Root's primary group, the Administrators of the mapping.
gid_t administratorsGroup() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> scratch(16384);
  if (getpwuid_r(0, &entry, scratch.data(), scratch.size(), &found) == 0 && found != nullptr) return entry.pw_gid;
  return 0;
}

bool isDirectory(const std::string& path, struct stat* st) {
  return ::stat(path.c_str(), st) == 0 && S_ISDIR(st->st_mode);
}

// Writes the access ACL last, so that it is the final write; should it fail
// after the default ACL was written, the previous default ACL is put back.
bool writeBoth(const std::string& path, const PosixAcl& access, const PosixAcl& defaults,
               const PosixAcl& previousDefaults) {
  if (!defaults.writeTo(path.c_str(), ACL_TYPE_DEFAULT)) return false;
  if (access.writeTo(path.c_str(), ACL_TYPE_ACCESS)) return true;
  const int error = errno;
  previousDefaults.writeTo(path.c_str(), ACL_TYPE_DEFAULT);
  errno = error;
  return false;
}

// The grant of perms to uid in the access ACL and, on a directory when
// inheritable, in the default ACL too.
int grantUser(const char16_t* path, uid_t uid, unsigned perms, bool inheritable) {
  const std::string file = utf8FromUtf16(path);
  PosixAcl access = PosixAcl::readFrom(file.c_str(), ACL_TYPE_ACCESS);
  if (access.isNull()) return 0;
  // Recomputing the mask for the grant must not widen what anyone else has.
  if (!access.limitToEffectiveRights() || !access.grant(ACL_USER, uid, perms) || !access.complete()) return 0;

  struct stat st {};
  if (!inheritable || !isDirectory(file, &st)) return access.writeTo(file.c_str(), ACL_TYPE_ACCESS) ? 1 : 0;

  PosixAcl previous = PosixAcl::readFrom(file.c_str(), ACL_TYPE_DEFAULT);
  if (previous.isNull()) return 0;
  // A directory without a default ACL starts one from its access ACL's base
  // entries, as setfacl does.
  PosixAcl defaults = previous.hasEntries() ? previous.duplicate()
                                            : PosixAcl::readFrom(file.c_str(), ACL_TYPE_ACCESS).baseEntries();
  if (defaults.isNull() || !defaults.limitToEffectiveRights() || !defaults.grant(ACL_USER, uid, perms) ||
      !defaults.complete()) {
    return 0;
  }
  return writeBoth(file, access, defaults, previous) ? 1 : 0;
}

// The three grants of setFileDacl as they fall on a file owned by owner and
// group.
PosixAcl threeGrants(uid_t owner, gid_t group, gid_t administrators) {
  PosixAcl acl = PosixAcl::empty();
  const bool made = acl.set(ACL_USER_OBJ, 0, owner == 0 ? kGenericAll : kReadWrite) &&
                    acl.set(ACL_USER, 0, kGenericAll) &&
                    acl.set(ACL_GROUP_OBJ, 0, group == administrators ? kGenericAll : kReadWrite) &&
                    acl.set(ACL_GROUP, administrators, kGenericAll) && acl.set(ACL_OTHER, 0, kReadWrite) &&
                    acl.complete();
  return made ? std::move(acl) : PosixAcl();
}

}  // namespace

int grantAccountAccess(const char16_t* path, const char16_t* account) {
  uid_t uid;
  if (!lookUpUser(account, &uid, nullptr)) return 0;
  return grantUser(path, uid, kGenericAll, false);
}

int grantInheritableAccess(const char16_t* path, const char16_t* trustee) {
  uid_t uid;
  if (!lookUpUser(trustee, &uid, nullptr)) return 0;
  return grantUser(path, uid, kGenericAll, true);
}

int setFileDacl(const char16_t* path) {
  const std::string file = utf8FromUtf16(path);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) return 0;
  PosixAcl access = threeGrants(st.st_uid, st.st_gid, administratorsGroup());
  if (access.isNull()) return 0;
  bool written;
  if (S_ISDIR(st.st_mode)) {
    PosixAcl previous = PosixAcl::readFrom(file.c_str(), ACL_TYPE_DEFAULT);
    PosixAcl defaults = threeGrants(st.st_uid, st.st_gid, administratorsGroup());
    written = !previous.isNull() && !defaults.isNull() && writeBoth(file, access, defaults, previous);
  } else {
    written = access.writeTo(file.c_str(), ACL_TYPE_ACCESS);
  }
  if (!written) return 0;
  errno = 0;
  return 1;
}

std::u16string currentUserName() {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> scratch(16384);
  if (getpwuid_r(geteuid(), &entry, scratch.data(), scratch.size(), &found) != 0 || found == nullptr) {
    return std::u16string();
  }
  return utf16FromUtf8(entry.pw_name);
}

}  // namespace platform
