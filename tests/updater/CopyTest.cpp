// The tree copy (copyDir, copyFile) on real trees in temporary directories,
// compared afterwards with the tree diff: what is copied, what stays, and
// where each kind of failure stops the walk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "AccessBlocker.h"
#include "CopyResult.h"
#include "DirectoryCopy.h"
#include "FileCopy.h"
#include "SmallFileSystem.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "TreeDiff.h"
#include "platform/directory_entries.h"

using namespace tolverntest;
using testing::HasSubstr;

namespace {

class TreeCopyTest : public testing::Test {
 protected:
  // Runs copyDir(src, des) and keeps what it wrote to standard error.
  int copy() { return copyBetween(src, des); }
  int copyBetween(const std::string& from, const std::string& to) {
    testing::internal::CaptureStderr();
    const int result = tolvern::copyDir(from.c_str(), to.c_str());
    errors = testing::internal::GetCapturedStderr();
    return result;
  }

  TempDir temp;
  const std::string src = temp.path("src");
  const std::string des = temp.path("des");
  std::string errors;
};

// The diff line that names an entry found only in one tree.
std::string onlyIn(const std::string& dir, const std::string& name) { return "Only in " + dir + ": " + name + "\n"; }

TEST_F(TreeCopyTest, EmptySourceCreatesTheDestination) {
  makeDirectories(src);
  EXPECT_EQ(tolvern::kCopyOk, copy());
  EXPECT_TRUE(exists(des));
  EXPECT_EQ("", treeDiff(src, des));
  EXPECT_EQ("", errors);
}

TEST_F(TreeCopyTest, MissingSourceGivesMinus3AfterCreatingTheDestination) {
  EXPECT_EQ(tolvern::kCopyNoSearch, copy());
  EXPECT_TRUE(exists(des));
  EXPECT_TRUE(searchOrder(des).empty());
}

TEST_F(TreeCopyTest, NullPathGivesMinus1) {
  EXPECT_EQ(tolvern::kCopyMissingPath, tolvern::copyDir(nullptr, des.c_str()));
  EXPECT_EQ(tolvern::kCopyMissingPath, tolvern::copyDir(src.c_str(), nullptr));
  EXPECT_FALSE(exists(des));
}

// Sizes around the 256-byte chunk and the stream buffer, an empty file,
// hidden entries and nesting.
TEST_F(TreeCopyTest, CopiesEveryFileByteForByte) {
  const std::size_t sizes[] = {0, 1, 255, 256, 257, tolvern::kStreamBufferBytes, tolvern::kStreamBufferBytes + 1,
                               3 * tolvern::kStreamBufferBytes + 77};
  unsigned seed = 1;
  for (std::size_t size : sizes) writeFile(temp.path("src/size-" + std::to_string(size)), patternBytes(size, seed++));
  writeFile(temp.path("src/.hidden"), "hidden file");
  writeFile(temp.path("src/.hidden-dir/inside"), "inside a hidden directory");
  markHidden(temp.path("src/.hidden"));
  markHidden(temp.path("src/.hidden-dir"));
  writeFile(temp.path("src/a/b/c/deep"), patternBytes(5000, seed++));
  writeFile(temp.path("src/a/b/c/empty"), "");
  writeFile(temp.path("src/a/b/c/d/.keep"), "");

  EXPECT_EQ(tolvern::kCopyOk, copy());
  EXPECT_EQ("", treeDiff(src, des));
  EXPECT_EQ("", errors);
}

TEST_F(TreeCopyTest, DestinationOnlyFilesStayAndSharedFilesTakeTheSource) {
  writeFile(temp.path("src/shared"), "new");
  writeFile(temp.path("src/sub/shared"), "new too");
  writeFile(temp.path("des/shared"), "an older and much longer content");
  writeFile(temp.path("des/sub/shared"), "old");
  writeFile(temp.path("des/only-here"), "kept");
  writeFile(temp.path("des/sub/only-here"), "kept too");

  EXPECT_EQ(tolvern::kCopyOk, copy());
  EXPECT_EQ(onlyIn(des, "only-here") + onlyIn(temp.path("des/sub"), "only-here"), treeDiff(src, des));
  EXPECT_EQ("kept", readFile(temp.path("des/only-here")));
  EXPECT_EQ("new", readFile(temp.path("des/shared")));
}

// One file of a level that cannot be copied, how it is blocked, and what the
// copy must give for it.
struct BlockedFile {
  const char* what;
  bool blockSource;  // else the destination file, which exists beforehand
  int result;
};

class BlockedFileTest : public TreeCopyTest, public testing::WithParamInterface<BlockedFile> {
 protected:
  // Blocks the file named victim (under dir, a level of the source tree);
  // false with a skip when this system cannot block it.
  bool block(const std::string& level, const std::string& victim) {
    const std::string relative = level.empty() ? victim : level + "/" + victim;
    std::string why;
    bool blocked;
    if (GetParam().blockSource) {
      blocked = blocker.denyRead(temp.path("src/" + relative), &why);
      blockedPath = temp.path("src/" + relative);
    } else {
      writeFile(temp.path("des/" + relative), "before");
      blocked = blocker.denyWrite(temp.path("des/" + relative), &why);
      blockedPath = temp.path("des/" + relative);
    }
    if (!blocked) ADD_FAILURE() << "cannot block " << relative << ": " << why;
    return blocked;
  }

  // Ten files in one level of the source, the victim in the middle of the
  // file system's own order; gives the names in that order.
  std::vector<std::string> makeLevel(const std::string& level, std::string* victim) {
    for (int i = 0; i < 10; ++i) {
      writeFile(temp.path("src/" + (level.empty() ? "" : level + "/") + "f" + std::to_string(i)),
                "file " + std::to_string(i));
    }
    std::vector<std::string> order = searchOrder(temp.path("src/" + level));
    *victim = order[order.size() / 2];
    return order;
  }

  // Every file before the victim in the search order is copied, none after.
  void expectStoppedAt(const std::string& level, const std::vector<std::string>& order, const std::string& victim) {
    bool past = false;
    for (const std::string& name : order) {
      const std::string copied = temp.path("des/" + (level.empty() ? "" : level + "/") + name);
      if (name == victim) {
        past = true;
      } else if (past) {
        EXPECT_FALSE(exists(copied)) << name << " comes after the failure in the search order";
      } else {
        EXPECT_EQ(readFile(temp.path("src/" + (level.empty() ? "" : level + "/") + name)), readFile(copied)) << name;
      }
    }
  }

  AccessBlocker blocker;  // gives access back before the tree is removed
  std::string blockedPath;
};

TEST_P(BlockedFileTest, AtTheTopLevelStopsTheWholeCopyWithItsResult) {
  std::string victim;
  const std::vector<std::string> order = makeLevel("", &victim);
  writeFile(temp.path("src/zz-sub/never"), "x");
  if (!block("", victim)) return;

  EXPECT_EQ(GetParam().result, copy());
  expectStoppedAt("", order, victim);
  EXPECT_THAT(errors, HasSubstr(blockedPath + ": ")) << "one perror line naming the path";
}

// The walk goes on past the failing sub-directory, but the copy as a whole
// has failed: its result is the failure's.
TEST_P(BlockedFileTest, InsideASubDirectorySkipsOnlyTheRestOfItAndFailsTheCopy) {
  std::string victim;
  const std::vector<std::string> order = makeLevel("sub", &victim);
  writeFile(temp.path("src/top"), "top level");
  writeFile(temp.path("src/other/file"), "other sub-directory");
  if (!block("sub", victim)) return;

  EXPECT_EQ(GetParam().result, copy());
  expectStoppedAt("sub", order, victim);
  EXPECT_EQ("top level", readFile(temp.path("des/top")));
  EXPECT_EQ("", treeDiff(temp.path("src/other"), temp.path("des/other")));
  EXPECT_THAT(errors, HasSubstr(blockedPath + ": "));
}

INSTANTIATE_TEST_SUITE_P(Files, BlockedFileTest,
                         testing::Values(BlockedFile{"UnreadableSource", true, tolvern::kCopySourceUnopenable},
                                         BlockedFile{"UnwritableDestination", false, tolvern::kCopyTargetUnopenable}),
                         [](const testing::TestParamInfo<BlockedFile>& info) { return std::string(info.param.what); });

// What is no regular file is never opened as the source: a directory given
// to copyFile gives -2, with a line naming it.
TEST_F(TreeCopyTest, DirectoryAsSourceFileIsAFailureOfTheSource) {
  writeFile(temp.path("src/dir/inside"), "x");
  testing::internal::CaptureStderr();
  const int result = tolvern::copyFile(temp.path("src/dir").c_str(), temp.path("copy").c_str());
  errors = testing::internal::GetCapturedStderr();
  EXPECT_EQ(tolvern::kCopySourceUnopenable, result);
  EXPECT_THAT(errors, HasSubstr(temp.path("src/dir") + ": "));
}

// A destination file system with room for a few kilobytes: a file larger
// than the stream buffer fails on a write, one that fits in the buffer fails
// only when the last bytes are flushed at close; both are short writes.
TEST_F(TreeCopyTest, FullDestinationGivesMinus4) {
  constexpr std::size_t kRoom = 32 * 1024;
  static_assert(tolvern::kStreamBufferBytes > kRoom, "the second case needs a file that fits the buffer");
  const struct {
    const char* what;
    std::size_t size;
  } cases[] = {{"larger than the stream buffer", 4 * tolvern::kStreamBufferBytes},
               {"within the stream buffer", (tolvern::kStreamBufferBytes + kRoom) / 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dirs;
    writeFile(dirs.path("src/big"), patternBytes(c.size, 7));
    makeDirectories(dirs.path("des"));
    SmallFileSystem small(dirs.path("des"), kRoom);
    if (!small.mounted()) GTEST_SKIP() << "full destination not tested: " << small.reason();

    EXPECT_EQ(tolvern::kCopyShortWrite, copyBetween(dirs.path("src"), dirs.path("des")));
    EXPECT_EQ("", errors) << "a short write has no message";
  }
}

TEST_F(TreeCopyTest, DirectoryLinkIsNotFollowed) {
  std::string tree = preparedLinkLoopTree();
  if (tree.empty()) {
    writeFile(temp.path("src/file"), "file");
    writeFile(temp.path("src/sub/inner"), "inner");
    if (!makeDirectoryLink(temp.path("src/sub/loop"), src)) GTEST_SKIP() << "this system makes no directory links";
    tree = src;
  }

  EXPECT_EQ(tolvern::kCopyOk, copyBetween(tree, des));
  EXPECT_EQ(readFile(joinPath(tree, "file")), readFile(temp.path("des/file")));
  EXPECT_EQ(readFile(joinPath(tree, "sub/inner")), readFile(temp.path("des/sub/inner")));
  EXPECT_FALSE(exists(temp.path("des/sub/loop"))) << "nothing is made for the link";
  EXPECT_THAT(errors, HasSubstr("loop: directory link not followed"));
}

// Paths are built within the system's own limit and never cut: the entry
// that does not fit fails with a message, and so does the copy.
TEST_F(TreeCopyTest, PathsThatDoNotFitFailTheirEntry) {
  const std::size_t limit = platform::pathCapacity() - 1;
  const std::string tooLong = ": path longer than " + std::to_string(limit) + " characters";
  const std::string base = temp.path();
  // A directory under base whose path, followed by tail, is one too long;
  // its parent is made, in names a file system takes.
  auto oneTooLong = [&](char letter, const std::string& tail) {
    std::string dir = base;
    const std::size_t wanted = limit + 1 - joinPath("", tail).size();
    while (dir.size() + 1 + 200 + 1 < wanted) dir = joinPath(dir, std::string(200, letter));
    makeDirectories(dir);
    return joinPath(dir, std::string(wanted - dir.size() - 1, letter));
  };
  // Names no shorter than the temporary's beside them ("~tv" and five
  // digits on Windows), so that only the names themselves pass the limit.
  writeFile(temp.path("src/the-file"), "x");

  // The destination's files do not fit, though the destination does.
  const std::string longDes = oneTooLong('d', "the-file");
  EXPECT_EQ(tolvern::kCopyTargetUnopenable, copyBetween(src, longDes));
  EXPECT_THAT(errors, HasSubstr(joinPath(longDes, "the-file") + tooLong));
  EXPECT_TRUE(searchOrder(longDes).empty()) << "no file under a cut name";

  // Only a sub-directory's files, or a sub-directory itself, do not fit:
  // the rest is copied, and the copy fails.
  writeFile(temp.path("src/sub/the-file"), "y");
  const std::string shorterDes = oneTooLong('e', "sub/the-file");
  EXPECT_EQ(tolvern::kCopyTargetUnopenable, copyBetween(src, shorterDes));
  EXPECT_THAT(errors, HasSubstr(joinPath(shorterDes, "sub/the-file") + tooLong));
  EXPECT_EQ("x", readFile(joinPath(shorterDes, "the-file")));
  writeFile(temp.path("src/sub-directory/the-file"), "z");
  std::filesystem::remove_all(temp.path("src/sub"));
  const std::string dirDes = oneTooLong('f', "sub-directory");
  EXPECT_EQ(tolvern::kCopyNoSearch, copyBetween(src, dirDes));
  EXPECT_THAT(errors, HasSubstr(joinPath(dirDes, "sub-directory") + tooLong));
  EXPECT_EQ("x", readFile(joinPath(dirDes, "the-file")));

  // The source's search pattern does not fit.
  const std::string longSrc = oneTooLong('s', "");
  EXPECT_EQ(tolvern::kCopyNoSearch, copyBetween(longSrc, des));
  EXPECT_THAT(errors, HasSubstr(tooLong));
}

}  // namespace
