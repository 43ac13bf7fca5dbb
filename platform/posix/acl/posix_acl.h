#pragma once
// One POSIX access control list held in memory (libacl's acl_t), for the
// access-control helpers of the POSIX backend. Owned by one thread; freed by
// the destructor.
#include <sys/acl.h>
#include <sys/types.h>

namespace platform {

class PosixAcl {
 public:
  static constexpr unsigned kRead = 4, kWrite = 2, kExecute = 1;
  static constexpr unsigned kAll = kRead | kWrite | kExecute;

  PosixAcl() = default;
  explicit PosixAcl(acl_t acl) : acl_(acl) {}
  ~PosixAcl();
  PosixAcl(PosixAcl&& other) noexcept : acl_(other.acl_) { other.acl_ = nullptr; }
  PosixAcl& operator=(PosixAcl&& other) noexcept;
  PosixAcl(const PosixAcl&) = delete;
  PosixAcl& operator=(const PosixAcl&) = delete;

  // The ACL of type type (ACL_TYPE_ACCESS or ACL_TYPE_DEFAULT) of path;
  // isNull() when it cannot be read (errno tells why).
  static PosixAcl readFrom(const char* path, acl_type_t type);
  // An ACL without entries.
  static PosixAcl empty();

  bool isNull() const { return acl_ == nullptr; }
  bool hasEntries() const;

  // A copy of the whole list.
  PosixAcl duplicate() const;
  // A copy holding only the owner, owning-group and other entries.
  PosixAcl baseEntries() const;

  // Adds perms to the entry of tag (with qualifier id for ACL_USER and
  // ACL_GROUP), making the entry when there is none. False on failure.
  bool grant(acl_tag_t tag, id_t id, unsigned perms);
  // Sets the entry's perms exactly, making it when there is none.
  bool set(acl_tag_t tag, id_t id, unsigned perms);

  // Cuts every entry the mask limits (named users, the owning group, named
  // groups) down to what the mask lets it have, so that recomputing the mask
  // later widens none of them. Does nothing when there is no mask. False on
  // failure.
  bool limitToEffectiveRights();

  // Recomputes the mask over the named and group entries, then checks the
  // list is one POSIX accepts. False (errno EINVAL) when it is not.
  bool complete();

  // Writes the list as path's ACL of type type. False on failure.
  bool writeTo(const char* path, acl_type_t type) const;

 private:
  bool apply(acl_tag_t tag, id_t id, unsigned perms, bool widen);

  acl_t acl_ = nullptr;
};

}  // namespace platform
