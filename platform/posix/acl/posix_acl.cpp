#include "posix_acl.h"

#include <acl/libacl.h>

#include <cerrno>
#include <initializer_list>

namespace platform {

namespace {

bool hasQualifier(acl_tag_t tag) { return tag == ACL_USER || tag == ACL_GROUP; }

// The entry of tag (and qualifier id where the tag has one), or null.
acl_entry_t findEntry(acl_t acl, acl_tag_t tag, id_t id) {
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t entryTag;
    if (acl_get_tag_type(entry, &entryTag) != 0 || entryTag != tag) continue;
    if (!hasQualifier(tag)) return entry;
    void* qualifier = acl_get_qualifier(entry);
    if (qualifier == nullptr) continue;
    const id_t entryId = *static_cast<id_t*>(qualifier);
    acl_free(qualifier);
    if (entryId == id) return entry;
  }
  return nullptr;
}

unsigned permsOf(acl_entry_t entry) {
  acl_permset_t permset;
  if (acl_get_permset(entry, &permset) != 0) return 0;
  unsigned perms = 0;
  if (acl_get_perm(permset, ACL_READ) == 1) perms |= PosixAcl::kRead;
  if (acl_get_perm(permset, ACL_WRITE) == 1) perms |= PosixAcl::kWrite;
  if (acl_get_perm(permset, ACL_EXECUTE) == 1) perms |= PosixAcl::kExecute;
  return perms;
}

bool setPerms(acl_entry_t entry, unsigned perms) {
  acl_permset_t permset;
  // Clearing first makes the result exactly perms, with no bits left from before.
  if (acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0) return false;
  if ((perms & PosixAcl::kRead) != 0 && acl_add_perm(permset, ACL_READ) != 0) return false;
  if ((perms & PosixAcl::kWrite) != 0 && acl_add_perm(permset, ACL_WRITE) != 0) return false;
  if ((perms & PosixAcl::kExecute) != 0 && acl_add_perm(permset, ACL_EXECUTE) != 0) return false;
  return acl_set_permset(entry, permset) == 0;
}

}  // namespace

PosixAcl::~PosixAcl() {
  if (acl_ != nullptr) acl_free(acl_);
}

PosixAcl& PosixAcl::operator=(PosixAcl&& other) noexcept {
  if (this != &other) {
    if (acl_ != nullptr) acl_free(acl_);
    acl_ = other.acl_;
    other.acl_ = nullptr;
  }
  return *this;
}

PosixAcl PosixAcl::readFrom(const char* path, acl_type_t type) { return PosixAcl(acl_get_file(path, type)); }

// The 6 is only an initial size: the five entries threeGrants sets plus the mask that complete
// adds.
PosixAcl PosixAcl::empty() { return PosixAcl(acl_init(6)); }

// A directory without a default ACL reads as a list with no entries, not as null.
bool PosixAcl::hasEntries() const { return acl_ != nullptr && acl_entries(acl_) > 0; }

PosixAcl PosixAcl::duplicate() const { return PosixAcl(acl_ == nullptr ? nullptr : acl_dup(acl_)); }

PosixAcl PosixAcl::baseEntries() const {
  PosixAcl base = empty();
  if (acl_ == nullptr || base.isNull()) return PosixAcl();
  // The mask is left out, and a missing base entry gives a null list.
  for (acl_tag_t tag : {ACL_USER_OBJ, ACL_GROUP_OBJ, ACL_OTHER}) {
    acl_entry_t entry = findEntry(acl_, tag, 0);
    if (entry == nullptr || !base.set(tag, 0, permsOf(entry))) return PosixAcl();
  }
  return base;
}

bool PosixAcl::grant(acl_tag_t tag, id_t id, unsigned perms) { return apply(tag, id, perms, true); }

bool PosixAcl::set(acl_tag_t tag, id_t id, unsigned perms) { return apply(tag, id, perms, false); }

bool PosixAcl::apply(acl_tag_t tag, id_t id, unsigned perms, bool widen) {
  if (acl_ == nullptr) return false;
  acl_entry_t entry = findEntry(acl_, tag, id);
  if (entry == nullptr) {
    // Creating an entry may move the list, so acl_ is passed by address and updated.
    if (acl_create_entry(&acl_, &entry) != 0 || acl_set_tag_type(entry, tag) != 0) return false;
    if (hasQualifier(tag) && acl_set_qualifier(entry, &id) != 0) return false;
  } else if (widen) {
    // Granting read (4) to an entry holding write (2) gives 6, while set would give 4.
    perms |= permsOf(entry);
  }
  return setPerms(entry, perms);
}

bool PosixAcl::limitToEffectiveRights() {
  if (acl_ == nullptr) return false;
  const acl_entry_t mask = findEntry(acl_, ACL_MASK, 0);
  if (mask == nullptr) return true;
  const unsigned allowed = permsOf(mask);
  acl_entry_t entry;
  for (int which = ACL_FIRST_ENTRY; acl_get_entry(acl_, which, &entry) == 1; which = ACL_NEXT_ENTRY) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) return false;
    if (tag != ACL_USER && tag != ACL_GROUP_OBJ && tag != ACL_GROUP) continue;
    const unsigned perms = permsOf(entry);
    if ((perms & ~allowed) != 0 && !setPerms(entry, perms & allowed)) return false;
  }
  return true;
}

bool PosixAcl::complete() {
  if (acl_ == nullptr || acl_calc_mask(&acl_) != 0) return false;
  if (acl_valid(acl_) != 0) {
    errno = EINVAL;
    return false;
  }
  return true;
}

bool PosixAcl::writeTo(const char* path, acl_type_t type) const {
  return acl_ != nullptr && acl_set_file(path, type, acl_) == 0;
}

}  // namespace platform
