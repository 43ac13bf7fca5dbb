// The updater program itself, started as the client starts it, with a real
// server on the client's pipe recording each connection: what is reported
// for each shape of command line, the wait for the client's process, the
// copy, and the launch of the client's program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "PipeServer.h"
#include "StandInClient.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"
#include "TreeDiff.h"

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

  // Starts the updater with args as its command line.
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args) {
    ChildOptions options;
    options.args = {hostPath(TOLVERN_PROGRAM)};
    options.args.insert(options.args.end(), args.begin(), args.end());
    options.environment = {{tempDirectoryVariable(), clientTemp}};
    options.stdoutPath = temp.path("stdout");
    options.stderrPath = temp.path("stderr");
    return std::make_unique<ChildProcess>(options);
  }

  // Runs the updater to its end; its exit code.
  int run(const std::vector<std::string>& args) {
    auto updater = start(args);
    int exitCode = -1;
    EXPECT_TRUE(updater->waitForExit(kGenerousMs, &exitCode)) << "the updater did not end";
    return exitCode;
  }

  std::vector<std::string> connections(std::size_t expected) { return server->connections(expected, kGenerousMs); }

  // The updater's standard output, line ends as LF.
  std::string output() {
    std::string text = readFile(temp.path("stdout"));
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
  }

  // What the client's program wrote when it ran (the number of arguments it
  // got), waiting up to waitMs for it; empty when it did not run.
  std::string clientRan(unsigned waitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
      const std::string text = readFile(clientProgram + ".ran");
      if (!text.empty()) return text;
      // A file the client's program writes has no notification to wait on.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return readFile(clientProgram + ".ran");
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
      {"a destination file that is a hard link to its source",
       [&] {
         makeDirectories(des);
         return makeHardLink(joinPath(des, "client.bin"), clientBin) ? std::vector<std::string>{src, des}
                                                                     : std::vector<std::string>{};
       },
       kError, "is the source file"},
      {"a destination file that is a link to its source",
       [&] {
         makeDirectories(des);
         return makeFileLink(joinPath(des, "client.bin"), clientBin) ? std::vector<std::string>{src, des}
                                                                     : std::vector<std::string>{};
       },
       kError, "is the source file"},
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
       kComplete, "pipe: not a regular file, not copied",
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

}  // namespace
