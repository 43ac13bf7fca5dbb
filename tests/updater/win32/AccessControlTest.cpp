// The access-control helpers with the Windows security functions. The lists
// the helpers build are compared with the helpers' table (trustee SID, mask,
// ACE flags); where the system keeps what is written, each helper's result on
// a fresh file and directory is read back with GetNamedSecurityInfoW and
// compared too. Wine keeps no DACL on files (WineFileSecurity shows what it
// gives back instead), so there the read-back cases are skipped.
#include <windows.h>
#include <aclapi.h>
#include <lmcons.h>
#include <sddl.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "AnsiWide.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "account_sid.h"
#include "file_dacl.h"
#include "inheritable_grant_acl.h"
#include "platform/access_control.h"
#include "three_grants_acl.h"

using namespace tolverntest;
using testing::ElementsAre;
using testing::UnorderedElementsAreArray;

namespace {

constexpr BYTE kInherit = OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE;  // 3

// One entry of a DACL: its type, trustee as a SID string, rights and flags.
struct Ace {
  BYTE type;
  std::string sid;
  ACCESS_MASK mask;
  BYTE flags;
  bool operator==(const Ace& o) const { return type == o.type && sid == o.sid && mask == o.mask && flags == o.flags; }
};

Ace allowed(const std::string& sid, ACCESS_MASK mask, BYTE flags) {
  return {ACCESS_ALLOWED_ACE_TYPE, sid, mask, flags};
}

std::ostream& operator<<(std::ostream& out, const Ace& ace) {
  return out << "{type " << int(ace.type) << " " << ace.sid << " mask 0x" << std::hex << ace.mask << std::dec
             << " flags " << int(ace.flags) << "}";
}

std::string sidText(PSID sid) {
  LPSTR text = nullptr;
  if (!ConvertSidToStringSidA(sid, &text)) return "(bad SID)";
  std::string result = text;
  LocalFree(text);
  return result;
}

// The entries of acl; with mapGeneric, generic rights are shown as the file
// rights they stand for (a system may store either form).
std::vector<Ace> entriesOf(PACL acl, bool mapGeneric = false) {
  std::vector<Ace> aces;
  for (DWORD i = 0; acl != nullptr && i < acl->AceCount; ++i) {
    void* entry = nullptr;
    if (!GetAce(acl, i, &entry)) continue;
    const auto* header = static_cast<const ACE_HEADER*>(entry);
    const auto* ace = static_cast<const ACCESS_ALLOWED_ACE*>(entry);  // same layout for denied entries
    ACCESS_MASK mask = ace->Mask;
    if (mapGeneric) {
      GENERIC_MAPPING files = {FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
      MapGenericMask(&mask, &files);
    }
    aces.push_back({header->AceType, sidText(const_cast<DWORD*>(&ace->SidStart)), mask, header->AceFlags});
  }
  return aces;
}

// A path's DACL as read back, generic rights mapped; *bytes gets its raw form.
std::vector<Ace> daclOf(const std::wstring& path, std::string* bytes = nullptr) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD error = GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                            &dacl, nullptr, &descriptor);
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), error) << "GetNamedSecurityInfoW";
  std::vector<Ace> aces = entriesOf(dacl, true);
  if (bytes != nullptr) bytes->assign(dacl ? reinterpret_cast<const char*>(dacl) : "", dacl ? dacl->AclSize : 0);
  if (descriptor != nullptr) LocalFree(descriptor);
  return aces;
}

const char16_t* u16(const std::wstring& text) { return reinterpret_cast<const char16_t*>(text.c_str()); }

std::wstring userName() {
  wchar_t name[UNLEN + 1] = {};
  DWORD size = UNLEN + 1;
  GetUserNameW(name, &size);
  return name;
}

std::string sidOfAccount(const std::wstring& account) {
  platform::AccountSid sid;
  return sid.load(account.c_str()) ? sidText(sid.get()) : "(unknown)";
}

// An ACL of the given entries, for bases of the merges.
std::vector<BYTE> aclOf(const std::vector<std::pair<std::string, BYTE>>& sidsAndFlags) {
  std::vector<BYTE> buffer(1024);
  const PACL acl = reinterpret_cast<PACL>(buffer.data());
  InitializeAcl(acl, static_cast<DWORD>(buffer.size()), ACL_REVISION);
  for (const auto& [sidString, flags] : sidsAndFlags) {
    PSID sid = nullptr;
    ConvertStringSidToSidA(sidString.c_str(), &sid);
    AddAccessAllowedAceEx(acl, ACL_REVISION, flags, FILE_GENERIC_READ, sid);
    LocalFree(sid);
  }
  return buffer;
}

const std::vector<Ace> kThreeGrants = {allowed("S-1-5-18", FILE_ALL_ACCESS, kInherit),
                                       allowed("S-1-5-32-544", FILE_ALL_ACCESS, kInherit),
                                       allowed("S-1-5-11", FILE_GENERIC_READ | FILE_GENERIC_WRITE, kInherit)};

// ---- The lists the helpers build, whatever the system keeps of them.

TEST(HelperAcls, SetFileDaclsListIsExactlyTheThreeGrants) {
  const platform::ThreeGrantsAcl grants;
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), grants.error());
  EXPECT_THAT(entriesOf(grants.acl()), ElementsAre(kThreeGrants[0], kThreeGrants[1], kThreeGrants[2]));
}

TEST(HelperAcls, AccountGrantIsAddedAfterTheExplicitEntriesWithoutFlags) {
  TempDir temp;
  writeFile(temp.path("file"), "x");
  platform::FileDacl dacl;
  ASSERT_TRUE(dacl.read(wideFromAnsi(temp.path("file")).c_str()));
  const std::vector<Ace> before = entriesOf(dacl.current());
  platform::AccountSid user;
  ASSERT_TRUE(user.load(userName().c_str()));

  ASSERT_TRUE(dacl.addAllowedAce(user.get(), GENERIC_ALL, 0));
  std::vector<Ace> expected = before;
  std::size_t explicitCount = 0;
  while (explicitCount < expected.size() && (expected[explicitCount].flags & INHERITED_ACE) == 0) ++explicitCount;
  expected.insert(expected.begin() + static_cast<long>(explicitCount), allowed(sidText(user.get()), GENERIC_ALL, 0));
  EXPECT_THAT(entriesOf(dacl.current()), testing::ElementsAreArray(expected));
}

TEST(HelperAcls, InheritableGrantIsMergedIntoTheBase) {
  const std::vector<BYTE> base = aclOf({{"S-1-5-18", 0}});
  const PACL baseAcl = reinterpret_cast<PACL>(const_cast<BYTE*>(base.data()));
  const platform::InheritableGrantAcl merged(userName().c_str(), baseAcl);
  ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), merged.error());
  EXPECT_THAT(entriesOf(merged.acl(), true),
              UnorderedElementsAreArray({allowed("S-1-5-18", FILE_GENERIC_READ, 0),
                                         allowed(sidOfAccount(userName()), FILE_ALL_ACCESS, kInherit)}));
  EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS),
            platform::InheritableGrantAcl(L"no-such-account-tolvern", nullptr).error());
}

// ---- What the system keeps on real files.

// Whether a DACL written to a file reads back as written.
bool systemKeepsFileDacls(const std::wstring& scratch) {
  const std::vector<BYTE> acl = aclOf({{"S-1-5-11", 0}});
  if (SetNamedSecurityInfoW(const_cast<wchar_t*>(scratch.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, reinterpret_cast<PACL>(const_cast<BYTE*>(acl.data())), nullptr) != ERROR_SUCCESS) {
    return false;
  }
  return daclOf(scratch) == std::vector<Ace>{allowed("S-1-5-11", FILE_GENERIC_READ, 0)};
}

const char* wineVersion() {
  using Version = const char* (*)();
  const FARPROC entry = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
  const auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(entry));
  return version != nullptr ? version() : nullptr;
}

// Wine keeps no DACL on a file: the writes succeed, and the DACL read back is
// made from the file's Unix mode bits: Local System and the user's own SID
// with all rights, Everyone with what the mode gives others.
TEST(WineFileSecurity, WrittenDaclIsNotKept) {
  if (wineVersion() == nullptr) GTEST_SKIP() << "not running under Wine";
  TempDir temp;
  writeFile(temp.path("file"), "x");
  const std::wstring file = wideFromAnsi(temp.path("file"));
  if (systemKeepsFileDacls(file)) GTEST_SKIP() << "Wine " << wineVersion() << " keeps file DACLs";

  ASSERT_EQ(1, platform::setFileDacl(u16(file)));
  const std::vector<Ace> readBack = daclOf(file);
  EXPECT_THAT(readBack, testing::Not(UnorderedElementsAreArray(kThreeGrants)));
  EXPECT_THAT(readBack, testing::Contains(allowed("S-1-5-18", FILE_ALL_ACCESS, 0)));
  EXPECT_THAT(readBack, testing::Contains(allowed(sidOfAccount(userName()), FILE_ALL_ACCESS, 0)));
  RecordProperty("wine_version", wineVersion());
}

class FileDaclReadBack : public testing::Test {
 protected:
  void SetUp() override {
    writeFile(temp.path("file"), "data");
    makeDirectories(temp.path("dir"));
    writeFile(temp.path("scratch"), "");
    if (!systemKeepsFileDacls(wideFromAnsi(temp.path("scratch")))) {
      GTEST_SKIP() << "this system keeps no DACL written to a file (see WineFileSecurity.WrittenDaclIsNotKept)";
    }
  }

  TempDir temp;
  const std::wstring file = wideFromAnsi(temp.path("file"));
  const std::wstring dir = wideFromAnsi(temp.path("dir"));
  const std::wstring user = userName();
};

TEST_F(FileDaclReadBack, SetFileDaclLeavesExactlyTheThreeGrants) {
  for (const std::wstring& path : {file, dir}) {
    SetLastError(ERROR_INVALID_FUNCTION);
    EXPECT_EQ(1, platform::setFileDacl(u16(path)));
    EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
    EXPECT_THAT(daclOf(path), UnorderedElementsAreArray(kThreeGrants));
  }
}

TEST_F(FileDaclReadBack, GrantAccountAccessAddsOneAllGrantWithoutFlags) {
  for (const std::wstring& path : {file, dir}) {
    ASSERT_EQ(1, platform::setFileDacl(u16(path))) << "a known DACL to add to";
    std::vector<Ace> expected = daclOf(path);
    EXPECT_EQ(1, platform::grantAccountAccess(u16(path), u16(user)));
    expected.push_back(allowed(sidOfAccount(user), FILE_ALL_ACCESS, 0));
    EXPECT_THAT(daclOf(path), UnorderedElementsAreArray(expected));
  }
}

TEST_F(FileDaclReadBack, GrantInheritableAccessMergesAnInheritedAllGrant) {
  for (const std::wstring& path : {file, dir}) {
    ASSERT_EQ(1, platform::setFileDacl(u16(path)));
    std::vector<Ace> expected = daclOf(path);
    EXPECT_EQ(1, platform::grantInheritableAccess(u16(path), u16(user)));
    expected.push_back(allowed(sidOfAccount(user), FILE_ALL_ACCESS, kInherit));
    EXPECT_THAT(daclOf(path), UnorderedElementsAreArray(expected));
  }
}

// ---- Failures, and the user's name: on every system.

TEST(HelperFailures, UnknownAccountGivesZeroAndLeavesTheDaclAlone) {
  TempDir temp;
  writeFile(temp.path("file"), "x");
  const std::wstring file = wideFromAnsi(temp.path("file"));
  std::string before;
  std::string after;
  daclOf(file, &before);
  EXPECT_EQ(0, platform::grantAccountAccess(u16(file), u"no-such-account-tolvern"));
  EXPECT_EQ(0, platform::grantInheritableAccess(u16(file), u"no-such-account-tolvern"));
  daclOf(file, &after);
  EXPECT_EQ(before, after);
}

TEST(HelperFailures, MissingPathGivesZero) {
  TempDir temp;
  const std::wstring missing = wideFromAnsi(temp.path("missing"));
  EXPECT_EQ(0, platform::grantAccountAccess(u16(missing), u16(userName())));
  EXPECT_EQ(0, platform::grantInheritableAccess(u16(missing), u16(userName())));
  EXPECT_EQ(0, platform::setFileDacl(u16(missing)));
  EXPECT_NE(static_cast<DWORD>(ERROR_SUCCESS), GetLastError()) << "the failing step's error is left";
}

TEST(CurrentUser, MatchesGetUserNameW) {
  const std::wstring expected = userName();
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(std::u16string(u16(expected)), platform::currentUserName());
}

}  // namespace
