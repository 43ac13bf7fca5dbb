// The access-control helpers over POSIX ACLs, on fresh files and directories,
// read back with acl_get_file and compared with the mapping documented in
// platform/access_control.h.
#include <acl/libacl.h>
#include <pwd.h>
#include <sys/acl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "TempDir.h"
#include "TestFiles.h"
#include "platform/access_control.h"

using namespace tolverntest;

namespace {

// The ACL of that type in short text with numeric ids, entries in the
// library's canonical order ("u::rw-,u:65534:rwx,g::r--,m::rwx,o::r--");
// "(none)" when there is none, "(unreadable)" when it cannot be read.
std::string aclText(const std::string& path, acl_type_t type) {
  acl_t acl = acl_get_file(path.c_str(), type);
  if (acl == nullptr) return "(unreadable)";
  // A directory without a default ACL gives an ACL of zero entries, not a null pointer, so this
  // case is told apart from a failed read.
  if (acl_entries(acl) == 0) {
    acl_free(acl);
    return "(none)";
  }
  // Numeric ids keep the text independent of how the system names its users and groups. The text
  // is allocated by the library, so it is copied into result before being freed.
  char* text = acl_to_any_text(acl, nullptr, ',', TEXT_ABBREVIATE | TEXT_NUMERIC_IDS);
  std::string result = text != nullptr ? text : "(unprintable)";
  acl_free(text);
  acl_free(acl);
  return result;
}

// Looks the user up in the system's user database; an unknown name gives -1 cast to uid_t, which
// SetUp tests for.
uid_t uidOf(const char* user) {
  const passwd* entry = getpwnam(user);
  return entry != nullptr ? entry->pw_uid : static_cast<uid_t>(-1);
}

std::string id(unsigned long value) { return std::to_string(value); }

class PosixAccessControl : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(file, "data");
    makeDirectories(dir);
    // Sets the modes outright so that the umask has no say: the expected texts below rely on
    // g::r-- and o::r-- from 0644, and on g::r-x and o::r-x from 0755.
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    ASSERT_EQ(0, ::chmod(dir.c_str(), 0755));
    // Writes the file's own ACL back to it, which changes nothing but fails where the file system
    // cannot store ACLs.
    acl_t probe = acl_get_file(file.c_str(), ACL_TYPE_ACCESS);
    const bool supported = probe != nullptr && acl_set_file(file.c_str(), ACL_TYPE_ACCESS, probe) == 0;
    // Saved at once, since acl_free and the calls that build the skip message may change errno.
    const int error = errno;
    if (probe != nullptr) acl_free(probe);
    if (!supported) GTEST_SKIP() << "the file system of " << temp.path() << " has no ACL support: " << strerror(error);
    nobody = uidOf("nobody");
    if (nobody == static_cast<uid_t>(-1)) GTEST_SKIP() << "no local user \"nobody\" to grant to";
  }

  // Must stay declared ahead of file and dir: members are initialised in order of declaration, and
  // both call temp.path.
  TempDir temp;
  const std::string file = temp.path("file");
  const std::string dir = temp.path("dir");
  uid_t nobody = 0;
};

TEST_F(PosixAccessControl, GrantAccountAccessAddsAnAllGrantWithoutInheritance) {
  for (const std::string& path : {file, dir}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(1, platform::grantAccountAccess(std::u16string(path.begin(), path.end()).c_str(), u"nobody"));
    // The mask is the union of the named entries and the group entry, so nobody's rwx raises it to
    // rwx while the group entry itself stays at r-- or r-x.
    const std::string groupAndOther = path == file ? "g::r--,m::rwx,o::r--" : "g::r-x,m::rwx,o::r-x";
    const std::string owner = path == file ? "u::rw-," : "u::rwx,";
    EXPECT_EQ(owner + "u:" + id(nobody) + ":rwx," + groupAndOther, aclText(path, ACL_TYPE_ACCESS));
  }
  EXPECT_EQ("(none)", aclText(dir, ACL_TYPE_DEFAULT)) << "no inheritance";
}

// A grant to a file that has an ACL already: the named account's entry gets
// all, and every other account keeps exactly the rights it had in effect,
// though the mask is recomputed.
TEST_F(PosixAccessControl, GrantChangesTheNamedAccountsRightsAlone) {
  const uid_t daemon = uidOf("daemon");
  if (daemon == static_cast<uid_t>(-1)) GTEST_SKIP() << "no local user \"daemon\" to grant to";
  const std::string n = id(nobody);
  const std::string d = id(daemon);
  const struct {
    const char* what;
    std::string before;
    const char16_t* account;
    std::string after;
  } cases[] = {
      {"an entry the user has already widens", "u::rw-,u:" + n + ":r--,g::r--,m::r--,o::---", u"nobody",
       "u::rw-,u:" + n + ":rwx,g::r--,m::rwx,o::---"},
      {"other entries keep what the old mask let them have",
       "u::rw-,u:" + n + ":rwx,g::rwx,g:" + n + ":rw-,m::r--,o::---", u"daemon",
       "u::rw-,u:" + d + ":rwx,u:" + n + ":r--,g::r--,g:" + n + ":r--,m::rwx,o::---"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    acl_t start = acl_from_text(c.before.c_str());
    ASSERT_NE(nullptr, start);
    ASSERT_EQ(0, acl_set_file(file.c_str(), ACL_TYPE_ACCESS, start));
    acl_free(start);
    EXPECT_EQ(1, platform::grantAccountAccess(std::u16string(file.begin(), file.end()).c_str(), c.account));
    EXPECT_EQ(c.after, aclText(file, ACL_TYPE_ACCESS));
  }
}

TEST_F(PosixAccessControl, GrantInheritableAccessAlsoGrantsInTheDirectorysDefaultAcl) {
  const std::u16string wideDir(dir.begin(), dir.end());
  EXPECT_EQ(1, platform::grantInheritableAccess(wideDir.c_str(), u"nobody"));
  const std::string expected = "u::rwx,u:" + id(nobody) + ":rwx,g::r-x,m::rwx,o::r-x";
  EXPECT_EQ(expected, aclText(dir, ACL_TYPE_ACCESS));
  EXPECT_EQ(expected, aclText(dir, ACL_TYPE_DEFAULT)) << "started from the access ACL's base entries";

  writeFile(temp.path("dir/child"), "inherits");
  // Looks just for nobody's entry, because the mode a file is created with also shapes its owner,
  // mask and other entries.
  EXPECT_NE(std::string::npos, aclText(temp.path("dir/child"), ACL_TYPE_ACCESS).find("u:" + id(nobody) + ":"))
      << "a new file in the directory inherits the grant";

  const std::u16string wideFile(file.begin(), file.end());
  // A plain file cannot carry a default ACL, so here the call must still succeed and leave the
  // same result as grantAccountAccess.
  EXPECT_EQ(1, platform::grantInheritableAccess(wideFile.c_str(), u"nobody"));
  EXPECT_EQ("u::rw-,u:" + id(nobody) + ":rwx,g::r--,m::rwx,o::r--", aclText(file, ACL_TYPE_ACCESS));
}

TEST_F(PosixAccessControl, SetFileDaclReplacesTheListByTheThreeGrants) {
  // Root's primary group is looked up, not taken to be 0, as the expected texts name it by number.
  const std::string rootGroup = id(getpwuid(0)->pw_gid);
  const std::string owned = temp.path("owned-by-nobody");
  writeFile(owned, "x");
  // Giving a file to another user takes privilege, so without it the test stops here with a
  // failure.
  ASSERT_EQ(0, ::chown(owned.c_str(), nobody, getpwnam("nobody")->pw_gid));
  // Gives nobody an entry and others rwx beforehand, so that a call which merged instead of
  // replacing would show: the expected text has no entry for nobody and o::rw-.
  acl_t extra = acl_from_text(("u::rwx,u:" + id(nobody) + ":rwx,g::rwx,m::rwx,o::rwx").c_str());
  ASSERT_EQ(0, acl_set_file(file.c_str(), ACL_TYPE_ACCESS, extra));
  acl_free(extra);

  const struct {
    std::string path;
    std::string access;
  } cases[] = {
      // Owned by root and root's group: the owner and group entries get all.
      {file, "u::rwx,u:0:rwx,g::rwx,g:" + rootGroup + ":rwx,m::rwx,o::rw-"},
      // Another owner is one of the authenticated users: read and write.
      {owned, "u::rw-,u:0:rwx,g::rw-,g:" + rootGroup + ":rwx,m::rwx,o::rw-"},
      {dir, "u::rwx,u:0:rwx,g::rwx,g:" + rootGroup + ":rwx,m::rwx,o::rw-"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // A non-zero value set beforehand proves that a successful call sets errno to 0, and does not
    // merely leave it alone.
    errno = EINVAL;
    EXPECT_EQ(1, platform::setFileDacl(std::u16string(c.path.begin(), c.path.end()).c_str()));
    EXPECT_EQ(0, errno);
    EXPECT_EQ(c.access, aclText(c.path, ACL_TYPE_ACCESS));
  }
  // Index 2 is the row for dir, so the order of the table matters here.
  EXPECT_EQ(cases[2].access, aclText(dir, ACL_TYPE_DEFAULT)) << "inherited by containers and objects";
}

TEST_F(PosixAccessControl, FailuresChangeNothing) {
  const std::u16string wideFile(file.begin(), file.end());
  const std::u16string wideDir(dir.begin(), dir.end());
  // Taken before the failing calls, so that a grant which changed the list before finding the user
  // unknown would be noticed.
  const std::string fileBefore = aclText(file, ACL_TYPE_ACCESS);
  const std::string dirBefore = aclText(dir, ACL_TYPE_ACCESS);
  EXPECT_EQ(0, platform::grantAccountAccess(wideFile.c_str(), u"no-such-user-tolvern"));
  EXPECT_EQ(0, platform::grantInheritableAccess(wideDir.c_str(), u"no-such-user-tolvern"));
  EXPECT_EQ(fileBefore, aclText(file, ACL_TYPE_ACCESS));
  EXPECT_EQ(dirBefore, aclText(dir, ACL_TYPE_ACCESS));
  EXPECT_EQ("(none)", aclText(dir, ACL_TYPE_DEFAULT));

  const std::string missing = temp.path("missing");
  const std::u16string wideMissing(missing.begin(), missing.end());
  EXPECT_EQ(0, platform::grantAccountAccess(wideMissing.c_str(), u"nobody"));
  EXPECT_EQ(0, platform::grantInheritableAccess(wideMissing.c_str(), u"nobody"));
  EXPECT_EQ(0, platform::setFileDacl(wideMissing.c_str()));
  // Belongs to the setFileDacl call just above, so no call that may change errno should come
  // between the two.
  EXPECT_EQ(ENOENT, errno) << "the failing step's error is left";
}

TEST(PosixCurrentUser, IsTheEffectiveUsersName) {
  const passwd* entry = getpwuid(geteuid());
  ASSERT_NE(nullptr, entry);
  // Copied before currentUserName runs, because a later user lookup may overwrite the storage
  // entry points to.
  const std::string name = entry->pw_name;
  EXPECT_EQ(std::u16string(name.begin(), name.end()), platform::currentUserName());
}

}  // namespace
