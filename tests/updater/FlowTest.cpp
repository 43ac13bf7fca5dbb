// The updater program itself, started as the client starts it, with a real
// server on the client's pipe recording each connection: what is reported
// for each shape of command line, the wait for the client's process, the
// copy, and the launch of the client's program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AccessBlocker.h"
#include "ChildProcess.h"
#include "NeverAcceptingPipe.h"
#include "PipeServer.h"
#include "SmallFileSystem.h"
#include "StandInClient.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "TreeDiff.h"
#include "platform/directory_entries.h"

using namespace tolverntest;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

const std::string kInit = "{\"action\":\"updateInit\"}\n";
const std::string kComplete = "{\"action\":\"updateComplete\"}\n";
const std::string kError = "{\"action\":\"updateError\"}\n";

constexpr unsigned kGenerousMs = 30000;

class UpdaterRun : public testing::Test {
 protected:
  void SetUp() override {
    makeDirectories(clientTemp);
    writeSource();
    std::filesystem::copy_file(hostPath(TOLVERN_MARKER_PROGRAM), clientProgram);
  }

  // The update's tree, made anew.
  void writeSource() {
    std::filesystem::remove_all(src);
    writeFile(temp.path("src/client.bin"), patternBytes(3000, 1));
    writeFile(temp.path("src/resources/.hidden"), "hidden");
    writeFile(temp.path("src/resources/empty"), "");
  }

  // Serves the client's pipe in the updater's temporary directory.
  void servePipe() {
    const std::string record = temp.path("connections-" + std::to_string(++servers));
    server = std::make_unique<PipeServer>(clientPipeNameFor(clientTemp), record);
    ASSERT_TRUE(server->waitUntilListening(kGenerousMs)) << readFile(record + ".stderr");
  }

  // Starts the updater (program, as user when given) with args as its
  // command line.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                      const std::string& program = hostPath(TOLVERN_PROGRAM),
                                      const std::string& user = std::string()) {
    ChildOptions options;
    options.user = user;
    options.args = {program};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.environment = {{tempDirectoryVariable(), clientTemp}};
    options.stdoutPath = temp.path("stdout");
    options.stderrPath = temp.path("stderr");
    return std::make_unique<ChildProcess>(options);
  }

  // Runs the updater to its end; its exit code.
  int run(const std::vector<std::string>& args, const std::string& program = hostPath(TOLVERN_PROGRAM),
          const std::string& user = std::string()) {
    auto updater = start(args, program, user);
    int exitCode = -1;
    EXPECT_TRUE(updater->waitForExit(kGenerousMs, &exitCode)) << "the updater did not end";
    return exitCode;
  }

  std::vector<std::string> connections(std::size_t expected) { return server->connections(expected, kGenerousMs); }

  // The updater's standard output and error, line ends as LF.
  std::string output() { return textOf(temp.path("stdout")); }
  std::string errorOutput() { return textOf(temp.path("stderr")); }
  static std::string textOf(const std::string& path) {
    std::string text = readFile(path);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

  // What the client's program wrote when it ran (the number of arguments it
  // got), waiting up to waitMs for it; empty when it did not run.
  std::string clientRan(unsigned waitMs) { return programRan(clientProgram, waitMs); }
  static std::string programRan(const std::string& program, unsigned waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = readFile(program + ".ran");
      if (!text.empty()) return text;
      // A file the client's program writes has no notification to wait on.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return readFile(program + ".ran");
  }

  TempDir temp;
  const std::string clientTemp = temp.path("client-temp");
  const std::string src = temp.path("src");
  const std::string des = temp.path("des");
  const std::string clientProgram = temp.path(std::string("client") + programSuffix());
  std::unique_ptr<PipeServer> server;
  int servers = 0;
};

TEST_F(UpdaterRun, ReportsOnlyTheStartWithoutSourceAndDestination) {
  const std::vector<std::vector<std::string>> commandLines = {{}, {src}};
  for (const auto& args : commandLines) {
    SCOPED_TRACE(std::to_string(args.size()) + " arguments");
    servePipe();
    EXPECT_EQ(0, run(args));
    EXPECT_THAT(connections(1), ElementsAre(kInit));
    EXPECT_FALSE(exists(des));
    server.reset();
  }
}

TEST_F(UpdaterRun, EachReportIsAConnectionCarryingExactlyItsLine) {
  servePipe();
  EXPECT_EQ(0, run({src, des}));
  const std::vector<std::string> received = connections(2);
  ASSERT_EQ(2u, received.size());
  EXPECT_EQ(24u, received[0].size());
  EXPECT_EQ(28u, received[1].size());
  EXPECT_EQ(std::string::npos, received[0].find('\0'));
  EXPECT_EQ(kInit, received[0]);
  EXPECT_EQ(kComplete, received[1]);
}

// The updater runs elevated, and whoever made a pipe of the client's name
// serves it: the server may learn who the updater is, never act as it.
TEST_F(UpdaterRun, ThePipesServerCannotActAsTheUpdater) {
  if (!isWindowsBuild()) GTEST_SKIP() << "a Unix-domain socket's server cannot act as its client";
  constexpr int kIdentification = 1;  // SecurityIdentification
  servePipe();
  EXPECT_EQ(0, run({}));
  EXPECT_THAT(connections(1), ElementsAre(kInit));
  const std::vector<int> levels = server->impersonationLevels();
  ASSERT_EQ(1u, levels.size());
  if (!wineVersion().empty() && levels[0] != kIdentification) {
    GTEST_SKIP() << "Wine " << wineVersion() << " gives the pipe's server the level " << levels[0]
                 << " whatever the client's open asked for: it cannot show the level here";
  }
  EXPECT_EQ(kIdentification, levels[0]);
}

// Without both the program and the process name: the copy at once, no wait
// and nothing opened.
TEST_F(UpdaterRun, CopiesAtOnceWithTwoOrThreeArguments) {
  struct Case {
    std::vector<std::string> args;
    std::string outcome;
  } cases[] = {{{src, des}, kComplete},
               {{src, des, clientProgram}, kComplete},
               {{temp.path("no-such-source"), des, clientProgram}, kError}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " with " + std::to_string(c.args.size()) + " arguments");
    servePipe();
    EXPECT_EQ(0, run(c.args));
    EXPECT_THAT(connections(2), ElementsAre(kInit, c.outcome));
    if (c.outcome == kComplete) {
      EXPECT_EQ("", treeDiff(src, des));
    }
    EXPECT_EQ("", readFile(temp.path("stderr")));
    server.reset();
  }
  EXPECT_EQ("", clientRan(1000)) << "nothing is opened without a process name";
}

TEST_F(UpdaterRun, WithAllFourAndNoSuchProcessCopiesReportsAndLaunches) {
  servePipe();
  EXPECT_EQ(0, run({src, des, clientProgram, "NoSuchClient" + std::to_string(currentProcessId())}));
  EXPECT_THAT(connections(2), ElementsAre(kInit, kComplete));
  EXPECT_EQ("", treeDiff(src, des));
  EXPECT_EQ("0\n", clientRan(kGenerousMs)) << "opened once, without parameters";
}

TEST_F(UpdaterRun, WaitsUntilTheClientsProcessHasGone) {
  const std::string image = "TolvernClient" + std::to_string(currentProcessId()) + programSuffix();
  StandInClient client(temp.path(), image);
  ASSERT_TRUE(client.started());
  servePipe();

  // The name as the client passes it may differ in the case of its letters.
  auto updater = start({src, des, clientProgram, swapAsciiCase(image)});
  ASSERT_THAT(server->connections(1, kGenerousMs, 0), ElementsAre(kInit));
  // The 500 ms poll is the subject: three of its checks at least.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_FALSE(updater->hasExited()) << "the updater must wait while the process runs";
  EXPECT_FALSE(exists(des)) << "no copy before the process has gone";
  EXPECT_EQ("", clientRan(0));

  client.process().kill();
  int exitCode = -1;
  ASSERT_TRUE(updater->waitForExit(kGenerousMs, &exitCode));
  EXPECT_EQ(0, exitCode);
  EXPECT_THAT(connections(2), ElementsAre(kInit, kComplete));
  EXPECT_EQ("", treeDiff(src, des));
  EXPECT_EQ("0\n", clientRan(kGenerousMs));
}

TEST_F(UpdaterRun, FailedCopyIsReportedAndTheProgramOpenedAllTheSame) {
  servePipe();
  EXPECT_EQ(0, run({temp.path("no-such-source"), des, clientProgram, "NoSuchClient"}));
  EXPECT_THAT(connections(2), ElementsAre(kInit, kError));
  EXPECT_EQ("0\n", clientRan(kGenerousMs));
}

TEST_F(UpdaterRun, WithoutAServedPipeEachReportWritesOneLineAndTheFlowGoesOn) {
  EXPECT_EQ(0, run({}));
  EXPECT_EQ("Open NamedPipe error!\n", output());

  EXPECT_EQ(0, run({src, des, clientProgram, "NoSuchClient"}));
  EXPECT_EQ("Open NamedPipe error!\nOpen NamedPipe error!\n", output());
  EXPECT_EQ("", treeDiff(src, des));
  EXPECT_EQ("0\n", clientRan(kGenerousMs));
}

// Command lines and trees on which a copy would destroy its own source, hang,
// or copy what has no end. Each case reports its outcome, writes its line to
// standard error, and leaves every byte of the source tree as it was.
TEST_F(UpdaterRun, NeverWritesOverItsSourceNorReadsWithoutEnd) {
  struct Case {
    const char* what;
    // The command line, after making what the case needs; empty when this
    // system cannot make it.
    std::function<std::vector<std::string>()> prepare;
    std::string report;
    std::string message;
    std::function<void()> check = [] {};
  };
  const std::string clientBin = joinPath(src, "client.bin");
  const std::string rootProbe = "tolvern-root-probe-" + std::to_string(currentProcessId());
  const Case cases[] = {
      {"the same tree", [&] { return std::vector<std::string>{src, src}; }, kError,
       "the destination is the source tree"},
      {"the same tree through . and ..",
       [&] { return std::vector<std::string>{src, joinPath(src, "resources/../.")}; }, kError,
       "the destination is the source tree"},
      {"the same tree through a directory link",
       [&] {
         const std::string alias = temp.path("alias");
         return makeDirectoryLink(alias, src) ? std::vector<std::string>{src, alias} : std::vector<std::string>{};
       },
       kError, "the destination is the source tree"},
      {"the same tree in the other case, without the drive",
       [&] {
         const std::string spelling = otherCaseSpelling(src);
         return spelling.empty() ? std::vector<std::string>{} : std::vector<std::string>{spelling, src};
       },
       kError, "the destination is the source tree"},
      {"a destination inside the source",
       [&] { return std::vector<std::string>{src, joinPath(src, "resources/x")}; }, kError,
       "the destination lies inside the source tree",
       [&] { EXPECT_FALSE(exists(joinPath(src, "resources/x"))) << "nothing is made inside the source"; }},
      // It holds the source's bytes already and is left as it is.
      {"a destination file that is a link to its source",
       [&] {
         makeDirectories(des);
         return makeFileLink(joinPath(des, "client.bin"), clientBin) ? std::vector<std::string>{src, des}
                                                                     : std::vector<std::string>{};
       },
       kComplete, ""},
      {"an empty source", [&] { return std::vector<std::string>{"", des}; }, kError, "empty source path",
       [&] { EXPECT_FALSE(exists(des)); }},
      // Where an empty destination would lead, the root, the source holds
      // only one empty directory of a name of its own.
      {"an empty destination",
       [&] {
         makeDirectories(joinPath(temp.path("lone"), rootProbe));
         return std::vector<std::string>{temp.path("lone"), ""};
       },
       kError, "empty destination path",
       [&] {
         EXPECT_FALSE(exists(joinPath("", rootProbe))) << "nothing is made in the root";
         std::filesystem::remove(joinPath("", rootProbe));
       }},
      {"a FIFO inside a sub-directory of the source",
       [&] {
         return makeFifo(joinPath(src, "resources/pipe")) ? std::vector<std::string>{src, des}
                                                          : std::vector<std::string>{};
       },
       kError, "pipe: not a regular file, not copied",
       [&] {
         EXPECT_EQ(readFile(clientBin), readFile(joinPath(des, "client.bin"))) << "the walk goes on";
         EXPECT_FALSE(exists(joinPath(des, "resources/pipe")));
       }},
      {"a FIFO in the destination where the source has a file",
       [&] {
         makeDirectories(des);
         return makeFifo(joinPath(des, "client.bin")) ? std::vector<std::string>{src, des}
                                                      : std::vector<std::string>{};
       },
       kError, "client.bin: not a regular file, left untouched"},
      {"a link to a device at the top of the source",
       [&] {
         const std::string device = endlessDevice();
         return !device.empty() && makeFileLink(joinPath(src, "zero"), device) ? std::vector<std::string>{src, des}
                                                                               : std::vector<std::string>{};
       },
       kError, "zero: not a regular file, not copied",
       [&] { EXPECT_FALSE(exists(joinPath(des, "zero"))); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    writeSource();
    std::filesystem::remove_all(des);
    const std::string before = treeBytes(src);
    const std::vector<std::string> args = c.prepare();
    if (args.empty()) {
      std::printf("[  NOTE    ] %s: not made on this system, case left out\n", c.what);
      continue;
    }
    servePipe();
    EXPECT_EQ(0, run(args));
    EXPECT_THAT(connections(2), ElementsAre(kInit, c.report));
    EXPECT_THAT(readFile(temp.path("stderr")), HasSubstr(c.message));
    EXPECT_EQ(before, treeBytes(src)) << "the source's bytes afterwards";
    c.check();
    server.reset();
    std::filesystem::remove_all(temp.path("alias"));
  }
}

// What a user of the updater meets when an update cannot be laid whole, and
// on the trees and hosts that used to break it. Each failure anywhere in the
// tree reaches the client as "updateError"; afterwards every destination file
// holds its old content or its new one, never a part, and no temporary is
// left; copies keep their source's permission bits less the umask (POSIX);
// and the run ends whatever the client's pipe does. Per row: the reports, the
// standard error text, and every file of both trees (size, hash, mode).
class UpdateOutcome : public UpdaterRun {
 protected:
  // What a row makes before its run.
  struct Prepared {
    std::vector<std::string> args;
    std::string skip;  // why the row cannot run here
    std::string user;  // the updater runs as this user
    std::string program = hostPath(TOLVERN_PROGRAM);
    unsigned mask = 022;  // the umask of the run
    bool servePipe = true;
  };
  static Prepared commandLine(std::vector<std::string> args) {
    Prepared p;
    p.args = std::move(args);
    return p;
  }
  static Prepared skipped(const std::string& why) {
    Prepared p;
    p.skip = why;
    return p;
  }

  struct Row {
    const char* what;
    std::function<Prepared()> prepare;
    std::vector<std::string> reports;
    std::function<std::string()> errors;  // standard error, exactly
    // The destination expected from both trees as they were before the run.
    std::function<TreeFiles(const TreeFiles& srcBefore, const TreeFiles& desBefore)> desAfter;
    std::string output;  // standard output, exactly
    std::function<void()> check = [] {};
  };

  bool hasModes() const { return permissionBits(temp.path()) >= 0; }

  // desBefore with the source's files at paths laid over it, each with the
  // source's mode less the run's umask.
  TreeFiles laid(const TreeFiles& srcBefore, TreeFiles desBefore, const std::vector<std::string>& paths) const {
    for (const std::string& path : paths) {
      FileSummary file = srcBefore.at(path);
      if (file.mode >= 0) file.mode &= ~static_cast<int>(mask) & 0777;
      desBefore[path] = file;
    }
    return desBefore;
  }
  static std::vector<std::string> allOf(const TreeFiles& files) {
    std::vector<std::string> paths;
    for (const auto& entry : files) paths.push_back(entry.first);
    return paths;
  }
  // The file the client's program writes when it runs without arguments.
  FileSummary ranMarker() const { return summarize("0\n", hasModes() ? static_cast<int>(0666 & ~mask) : -1); }

  // The names of dir's entries that the walk meets before name.
  static std::vector<std::string> namesBefore(const std::string& dir, const std::string& name) {
    std::vector<std::string> names;
    for (const std::string& entry : searchOrder(dir)) {
      if (entry == name) break;
      names.push_back(entry);
    }
    return names;
  }
  static std::string perrorLine(const std::string& path, int posixError, int windowsError) {
    return path + ": " + std::strerror(isWindowsBuild() ? windowsError : posixError) + "\n";
  }
  static std::string tooLongLine(const std::string& path) {
    return path + ": path longer than " + std::to_string(platform::pathCapacity() - 1) + " characters\n";
  }

  void runRow(const Row& row) {
    SCOPED_TRACE(row.what);
    const Prepared prepared = row.prepare();
    if (!prepared.skip.empty()) {
      std::printf("[  SKIPPED ] %s: %s\n", row.what, prepared.skip.c_str());
      RecordProperty(row.what, "skipped: " + prepared.skip);
      return;
    }
    mask = prepared.mask;
    const TreeFiles srcBefore = treeFiles(src);
    const TreeFiles desBefore = treeFiles(des);
    if (prepared.servePipe) {
      servePipe();
      // The updater may run as another user, who must be able to connect.
      if (!prepared.user.empty()) {
        std::filesystem::permissions(clientPipeNameFor(clientTemp), std::filesystem::perms::all);
      }
    }
    const unsigned before = setCreationMask(prepared.mask);
    const int exitCode = run(prepared.args, prepared.program, prepared.user);
    setCreationMask(before);
    EXPECT_EQ(0, exitCode);
    if (prepared.servePipe) {
      EXPECT_THAT(connections(row.reports.size()), testing::ElementsAreArray(row.reports));
    }
    row.check();
    EXPECT_EQ(row.errors(), errorOutput());
    EXPECT_EQ(row.output, output());
    EXPECT_EQ(describe(srcBefore), describe(treeFiles(src))) << "the source afterwards";
    EXPECT_EQ(describe(row.desAfter(srcBefore, desBefore)), describe(treeFiles(des))) << "the destination afterwards";
  }

  // Clears what a row left, for the next.
  void endRow() {
    server.reset();
    blocker.reset();
    smallFileSystem.reset();
    for (const std::string& dir : {src, des, temp.path("outside")}) {
      // Windows removes no read-only file.
      std::error_code ignored;
      for (std::filesystem::recursive_directory_iterator it(dir, ignored), end; !ignored && it != end;
           it.increment(ignored)) {
        std::error_code unchanged;
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                     unchanged);
      }
      std::filesystem::remove_all(dir);
    }
  }

  unsigned mask = 022;
  std::unique_ptr<AccessBlocker> blocker;
  std::unique_ptr<SmallFileSystem> smallFileSystem;
  std::shared_ptr<NeverAcceptingPipe> neverAccepting;
};

TEST_F(UpdateOutcome, EveryFailureIsReportedAndNoFileIsLeftHalfWritten) {
  const std::string unprivileged = runsAsRoot() ? "nobody" : "";
  const std::string none = "NoSuchClient" + std::to_string(currentProcessId());
  const std::string program = std::string("bin/client") + programSuffix();
  auto noErrors = [] { return std::string(); };
  auto everything = [&](const TreeFiles& s, const TreeFiles& d) { return laid(s, d, allOf(s)); };
  // A destination at most this long leaves exactly room for "/" and name.
  auto nearTheLimit = [&](std::size_t room) {
    const std::size_t wanted = platform::pathCapacity() - 1 - room;
    std::string dir = temp.path("long");
    while (dir.size() + 1 + 200 + 1 < wanted) dir = joinPath(dir, std::string(200, 'l'));
    makeDirectories(dir);
    return joinPath(dir, std::string(wanted - dir.size() - 1, 'd'));
  };
  std::string longDes;
  // A source tree of levels directories, each named by name(level), with a
  // file at its top and one at its bottom whose destination path is at least
  // atLeast bytes long and fits this system's paths.
  auto deepTree = [&](int levels, const std::function<std::string(int)>& name, std::size_t atLeast) {
    std::string relative;
    for (int level = 0; level < levels; ++level) relative += (level ? "/" : "") + name(level);
    relative += "/index.js";
    const std::size_t length = joinPath(des, relative).size();
    if (length < atLeast) return skipped("the path came out shorter than meant");
    if (length >= platform::pathCapacity()) return skipped("longer than this system's paths");
    writeFile(joinPath(src, relative), "deepest " + std::to_string(levels));
    writeFile(joinPath(src, "top.js"), "top");
    return commandLine({src, des});
  };

  const Row rows[] = {
      {"a read-only file inside a sub-directory, the updater unprivileged",
       [&] {
         writeFile(joinPath(src, "top.txt"), "new top");
         for (const char* name : {"a.txt", "b.txt", "c.txt"}) writeFile(joinPath(src, std::string("sub/") + name), name);
         writeFile(joinPath(src, "other/x.txt"), "new x");
         writeFile(joinPath(des, "sub/b.txt"), "old b");
         if (!unprivileged.empty() && !handOver(des, unprivileged)) return skipped("cannot hand the tree over");
         makeReadOnly(joinPath(des, "sub/b.txt"));
         Prepared p;
         p.args = {src, des};
         p.user = unprivileged;
         return p;
       },
       {kInit, kError}, [&] { return perrorLine(joinPath(des, "sub/b.txt"), EACCES, EACCES); },
       [&](const TreeFiles& s, const TreeFiles& d) {
         std::vector<std::string> copied = {"top.txt", "other/x.txt"};
         for (const std::string& name : namesBefore(joinPath(src, "sub"), "b.txt")) copied.push_back("sub/" + name);
         return laid(s, d, copied);
       }},

      {"the destination on a full file system",
       [&] {
         if (!runsAsRoot()) return skipped("mounting a small file system needs root");
         writeFile(joinPath(src, program), patternBytes(3000000, 5));
         std::filesystem::permissions(joinPath(src, program), std::filesystem::perms(0755));
         writeFile(joinPath(src, "readme.txt"), "new readme");
         makeDirectories(des);
         smallFileSystem = std::make_unique<SmallFileSystem>(des, 1 << 20);
         if (!smallFileSystem->mounted()) return skipped(smallFileSystem->reason());
         makeDirectories(joinPath(des, "bin"));
         std::filesystem::copy_file(hostPath(TOLVERN_MARKER_PROGRAM), joinPath(des, program));
         writeFile(joinPath(des, "keep.txt"), "kept");
         return commandLine({src, des, joinPath(des, program), none});
       },
       {kInit, kError}, noErrors,
       [&](const TreeFiles& s, const TreeFiles& d) {
         TreeFiles expected = laid(s, d, {"readme.txt"});
         expected[program + ".ran"] = ranMarker();
         return expected;
       },
       "", [&] { EXPECT_EQ("0\n", programRan(joinPath(des, program), kGenerousMs)) << "the old client runs"; }},

      {"a file where the update has a directory",
       [&] {
         writeFile(joinPath(src, "top.txt"), "new top");
         writeFile(joinPath(src, "sub/a.txt"), "a");
         writeFile(joinPath(src, "sub/b.txt"), "b");
         writeFile(joinPath(des, "sub"), "a file named sub");
         return commandLine({src, des});
       },
       {kInit, kError},
       [&] { return perrorLine(joinPath(des, "sub/" + searchOrder(joinPath(src, "sub")).front()), ENOTDIR, ENOENT); },
       [&](const TreeFiles& s, const TreeFiles& d) { return laid(s, d, {"top.txt"}); }},

      {"a destination file that is a link to a file outside the installation",
       [&] {
         writeFile(joinPath(src, "lib.txt"), "new lib");
         writeFile(temp.path("outside/target.txt"), "outside");
         makeDirectories(des);
         if (!makeFileLink(joinPath(des, "lib.txt"), temp.path("outside/target.txt"))) {
           return skipped("this system makes no file links");
         }
         return commandLine({src, des});
       },
       {kInit, kComplete}, noErrors, everything, "",
       [&] { EXPECT_EQ("outside", readFile(temp.path("outside/target.txt"))) << "the link's target is not written"; }},

      {"a destination file that is a hard link to its source",
       [&] {
         writeFile(joinPath(src, "client.bin"), patternBytes(3000, 1));
         writeFile(joinPath(src, "other.txt"), "other");
         makeDirectories(des);
         if (!makeHardLink(joinPath(des, "client.bin"), joinPath(src, "client.bin"))) {
           return skipped("this file system makes no hard links");
         }
         return commandLine({src, des});
       },
       {kInit, kComplete}, noErrors,
       [&](const TreeFiles& s, const TreeFiles& d) {
         TreeFiles expected = laid(s, d, {"other.txt"});
         expected["client.bin"] = s.at("client.bin");  // the same file, left as it is
         return expected;
       }},

      {"a destination file that cannot be replaced",
       [&] {
         if (!isWindowsBuild() && unprivileged.empty()) return skipped("needs root to run the updater as another user");
         writeFile(joinPath(src, "top.txt"), "new top");
         writeFile(joinPath(src, "sub/app.txt"), "new app");
         makeDirectories(des);
         if (!unprivileged.empty() && !handOver(des, unprivileged)) return skipped("cannot hand the tree over");
         writeFile(joinPath(des, "sub/app.txt"), "old app");
         blocker = std::make_unique<AccessBlocker>();
         std::string why;
         if (!blocker->denyReplace(joinPath(des, "sub/app.txt"), &why)) return skipped(why);
         Prepared p;
         p.args = {src, des};
         p.user = unprivileged;
         return p;
       },
       {kInit, kError}, [&] { return perrorLine(joinPath(des, "sub/app.txt"), EPERM, EACCES); },
       [&](const TreeFiles& s, const TreeFiles& d) { return laid(s, d, {"top.txt"}); }},

      {"the program and its files keep their permission bits",
       [&] {
         makeDirectories(joinPath(src, "bin"));
         std::filesystem::copy_file(hostPath(TOLVERN_MARKER_PROGRAM), joinPath(src, program));
         std::filesystem::permissions(joinPath(src, program), std::filesystem::perms(0755));
         writeFile(joinPath(src, "secret.txt"), "secret");
         std::filesystem::permissions(joinPath(src, "secret.txt"), std::filesystem::perms(0600));
         writeFile(joinPath(src, "notes.txt"), "notes");
         std::filesystem::permissions(joinPath(src, "notes.txt"), std::filesystem::perms(0644));
         Prepared p;
         p.args = {src, des, joinPath(des, program), none};
         p.mask = 027;
         return p;
       },
       {kInit, kComplete}, noErrors,
       [&](const TreeFiles& s, const TreeFiles& d) {
         TreeFiles expected = laid(s, d, allOf(s));
         expected[program + ".ran"] = ranMarker();
         return expected;
       },
       "", [&] { EXPECT_EQ("0\n", programRan(joinPath(des, program), kGenerousMs)) << "the new client runs"; }},

      {"a program that cannot be started",
       [&] {
         if (!hasModes()) return skipped("no execute bit here");
         writeFile(joinPath(src, program), "not a program");
         std::filesystem::permissions(joinPath(src, program), std::filesystem::perms(0644));
         return commandLine({src, des, joinPath(des, program), none});
       },
       {kInit, kComplete},
       [&] { return joinPath(des, program) + ": cannot be started: " + std::strerror(EACCES) + "\n"; }, everything},

      {"a 30-level node_modules path of over 400 bytes",
       [&] {
         return deepTree(
             30,
             [](int level) { return level == 0 ? "app" : level % 2 ? "node_modules" : "package-" + std::to_string(level) + "-core"; },
             400);
       },
       {kInit, kComplete}, noErrors, everything},

      {"a 200-level tree", [&] { return deepTree(200, [](int) { return std::string("d"); }, 0); }, {kInit, kComplete},
       noErrors, everything},

      {"a file and a directory whose paths do not fit",
       [&] {
         // The destination leaves room for "the-file" (and the temporary
         // beside it, no longer), not for "sub/the-file" nor "sub-directory".
         longDes = nearTheLimit(1 + std::string("the-file").size() + 1);
         writeFile(joinPath(src, "the-file"), "fits");
         writeFile(joinPath(src, "sub/the-file"), "does not fit");
         writeFile(joinPath(src, "sub-directory/the-file"), "nor does this");
         return commandLine({src, longDes});
       },
       {kInit, kError},
       [&] {
         std::string lines;
         for (const std::string& name : searchOrder(src)) {
           if (name == "sub") lines += tooLongLine(joinPath(longDes, "sub/the-file"));
           if (name == "sub-directory") lines += tooLongLine(joinPath(longDes, "sub-directory"));
         }
         return lines;
       },
       [&](const TreeFiles& s, const TreeFiles&) {
         const TreeFiles copied = laid(s, TreeFiles(), {"the-file"});
         EXPECT_EQ(describe(copied), describe(treeFiles(longDes)));
         return TreeFiles();  // des itself is not used
       }},

      {"the updater's own image name as the process to wait for",
       [&] {
         writeSource();
         const std::string self = temp.path("Tlv" + std::to_string(currentProcessId()) + programSuffix());
         std::filesystem::copy_file(hostPath(TOLVERN_PROGRAM), self);
         Prepared p;
         p.args = {src, des, clientProgram, "Tlv" + std::to_string(currentProcessId()) + programSuffix()};
         p.program = self;
         return p;
       },
       {kInit, kComplete}, noErrors,
       [&](const TreeFiles& s, const TreeFiles& d) { return laid(s, d, allOf(s)); }, "",
       [&] { EXPECT_EQ("0\n", clientRan(kGenerousMs)); }},

      {"a pipe server that listens but never accepts",
       [&] {
         auto parked = std::make_shared<NeverAcceptingPipe>(clientPipeNameFor(clientTemp));
         if (!parked->listening()) return skipped(parked->reason());
         neverAccepting = parked;
         writeSource();
         Prepared p;
         p.args = {src, des, clientProgram, none};
         p.servePipe = false;
         return p;
       },
       {}, noErrors, everything, "Open NamedPipe error!\nOpen NamedPipe error!\n",
       [&] {
         EXPECT_EQ("0\n", clientRan(kGenerousMs)) << "the flow goes on";
         neverAccepting.reset();
       }},
  };
  endRow();  // each row makes its own trees
  for (const Row& row : rows) {
    runRow(row);
    std::filesystem::remove(clientProgram + ".ran");
    endRow();
  }
}

}  // namespace
