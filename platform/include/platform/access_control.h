#pragma once
// Access rights of files and directories (the updater program carries these
// helpers for the client; its own flow calls none of them). Paths and names
// are NUL-terminated UTF-16. Only a path's discretionary access list (DACL) is
// read or written; owner, group and system list stay untouched. Each helper
// stops at the first failing step and frees what it made; none changes the
// path when a step before its final write has failed, and none writes a
// message. Any thread; the helpers keep no state.
//
// Windows: the security functions on file objects (SE_FILE_OBJECT), as each
// helper says.
//
// POSIX: POSIX access control lists (libacl), mapped as follows.
//   - An account or trustee name is a local user, looked up by name.
//   - GENERIC_ALL and FILE_ALL_ACCESS are read, write and execute (rwx);
//     FILE_GENERIC_READ with FILE_GENERIC_WRITE is read and write (rw-).
//   - Inheritance to containers and objects is a directory's default ACL:
//     the grant is made in the access ACL and, on a directory, in the default
//     ACL as well (a default ACL that does not exist yet starts from the
//     access ACL's owner, group and other entries).
//   - An added grant for a user who already has an entry widens that entry.
//   - The ACL mask is recomputed to cover every named entry, after every
//     other entry the old mask limited has been cut down to what it had in
//     effect: a grant changes the rights of the account it names alone.
//   - setFileDacl's three grants: Local System is root (a named user entry for
//     uid 0), the Administrators group is root's group (a named group entry
//     for root's primary group), Authenticated Users is every other user (the
//     "other" entry). The entries POSIX requires get what those grants give
//     them: the owner entry rwx when the owner is root, else rw-; the owning
//     group entry rwx when it is root's group, else rw-; the mask rwx.
//   - currentUserName is the effective user's name.
//   - The "last error" is errno.
#include <string>

namespace platform {

// Adds one grant of GENERIC_ALL with no ACE flags for the named account to
// the DACL that path has. 1 on success, 0 on failure (an unknown account, a
// path without a DACL, a DACL that cannot be read or written).
// Windows: LookupAccountNameW on the local system for the SID, the path's
// DACL from GetNamedSecurityInfoW, one access-allowed entry added after the
// explicit entries, and the DACL written back with SetNamedSecurityInfoW.
int grantAccountAccess(const char16_t* path, const char16_t* account);

// Merges one grant of GENERIC_ALL for the named trustee, inherited by
// containers and objects (SUB_CONTAINERS_AND_OBJECTS_INHERIT, 3), into the
// DACL that path has. 1 on success, 0 on failure.
// Windows: GetNamedSecurityInfoW, BuildExplicitAccessWithNameW (GRANT_ACCESS),
// SetEntriesInAclW with the old DACL as base, SetNamedSecurityInfoW; the new
// ACL and the security descriptor are freed with LocalFree.
int grantInheritableAccess(const char16_t* path, const char16_t* trustee);

// Replaces path's DACL by exactly three grants, each inherited by containers
// and objects: Local System (S-1-5-18) FILE_ALL_ACCESS, BUILTIN
// Administrators (S-1-5-32-544) FILE_ALL_ACCESS, Authenticated Users
// (S-1-5-11) FILE_GENERIC_READ | FILE_GENERIC_WRITE.
// 1 on success, 0 on failure; the system's last error is 0 on success, else
// the error of the step that failed.
// Windows: AllocateAndInitializeSid for the three SIDs, SetEntriesInAclW
// (count 3, no base), InitializeSecurityDescriptor and
// SetSecurityDescriptorDacl, SetFileSecurityW; FreeSid and LocalFree for what
// was made.
int setFileDacl(const char16_t* path);

// The name of the user the program runs as; empty when it cannot be told.
// Windows: GetUserNameW into a cleared buffer of 256 characters.
std::u16string currentUserName();

}  // namespace platform
