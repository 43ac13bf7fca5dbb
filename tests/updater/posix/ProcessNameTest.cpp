// Where the process check finds a process's image name on Linux: in what
// every user may read, so that the client of another user keeps the updater
// waiting; comm wins over argv[0], which completes comm only where the
// kernel cut it at 15 bytes.
#include <gtest/gtest.h>

#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ProcessCheck.h"
#include "StandInClient.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"

using namespace tolverntest;

namespace {

constexpr uid_t kClientUser = 65534;   // nobody: the other user, who runs the client
constexpr uid_t kUpdaterUser = 65533;  // the user who checks for it, neither root nor the client's

// Turns the forked child into user, giving up every other identity.
bool becomeUser(uid_t user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user) == 0 && ::setuid(user) == 0;
}

// A forked child: runs body and ends with its result; 127 when it cannot
// become user.
template <typename Body>
pid_t forkAs(uid_t user, Body body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (user != ::geteuid() && !becomeUser(user)) ::_exit(127);
    ::_exit(body());
  }
  return pid;
}

// Waits at most 20 s for the child; its exit code, or -1.
int exitCodeOf(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// settledProcessAnswer(name, wanted), asked as user.
int answerAs(uid_t user, const std::string& name, int wanted) {
  return exitCodeOf(forkAs(user, [&] { return settledProcessAnswer(name, wanted); }));
}

// A copy of the stand-in client at dir/image, run as user with argv0 as its
// argv[0]; killed and reaped at the end.
class StandInAs {
 public:
  StandInAs(uid_t user, const std::string& dir, const std::string& image, const std::string& argv0)
      : path_(joinPath(dir, image)) {
    std::filesystem::copy_file(TOLVERN_STAND_IN_CLIENT, path_);
    ::chmod(path_.c_str(), 0755);
    pid_ = forkAs(user, [&] {
      const char* argv[] = {argv0.c_str(), "60000", nullptr};
      ::execv(path_.c_str(), const_cast<char* const*>(argv));
      return 126;
    });
  }
  ~StandInAs() { stop(); }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  std::string path_;
  pid_t pid_ = -1;
};

TEST(ProcessName, TheClientOfAnotherUserIsSeen) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to start processes under other user ids";
  TempDir temp;
  ::chmod(temp.path().c_str(), 0755);  // the other user runs the client from here
  // Longer than comm's 15 bytes: the full name comes from argv[0].
  const std::string image = "TolvernOtherUser" + std::to_string(currentProcessId());
  StandInAs client(kClientUser, temp.path(), image, joinPath(temp.path(), image));

  EXPECT_EQ(1, answerAs(kUpdaterUser, image, 1)) << "another user's client keeps the updater waiting";
  EXPECT_EQ(1, answerAs(kUpdaterUser, swapAsciiCase(image), 1)) << "the name ignores the case of ASCII letters";
  EXPECT_EQ(0, answerAs(kUpdaterUser, image.substr(0, 15), 0)) << "comm's cut name is not the image name";

  client.stop();
  EXPECT_EQ(0, answerAs(kUpdaterUser, image, 0));
}

TEST(ProcessName, AnArgvZeroThatNamesSomethingElseDoesNotReplaceTheImageName) {
  TempDir temp;
  const std::string image = "tvn" + std::to_string(currentProcessId() % 100000);  // fits comm whole
  const std::string decoy = "decoy" + std::to_string(currentProcessId());
  StandInAs client(::geteuid(), temp.path(), image, "/usr/bin/" + decoy);

  EXPECT_EQ(1, answerAs(::geteuid(), image, 1));
  EXPECT_EQ(0, tolvern::isProcessRunning(decoy.c_str()));
}

}  // namespace
