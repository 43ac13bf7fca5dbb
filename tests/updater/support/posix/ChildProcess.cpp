#include "ChildProcess.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace tolverntest {

namespace {

std::vector<std::string> childEnvironment(const ChildOptions& options) {
  std::vector<std::string> result;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    bool replaced = false;
    for (const auto& [name, value] : options.environment) {
      // The "=" is part of the comparison, so setting TMP does not drop an inherited TMPDIR.
      if (text.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) result.push_back(text);
  }
  for (const auto& [name, value] : options.environment) result.push_back(name + "=" + value);
  return result;
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  // The pointers lead into texts, which must stay alive and unchanged until the spawn call
  // returns. The null added at the end marks the end of the list for posix_spawn.
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
  if (options.args.empty()) return;
  std::vector<std::string> args = options.args;
  if (!options.user.empty()) {
    const passwd* account = ::getpwnam(options.user.c_str());
    if (account == nullptr) return;
    args.insert(args.begin(), {TOLVERN_SETPRIV_PROGRAM, "--reuid=" + std::to_string(account->pw_uid),
                               "--regid=" + std::to_string(account->pw_gid), "--clear-groups", "--"});
  }
  std::vector<std::string> environment = childEnvironment(options);
  std::vector<char*> argv = pointersTo(args);
  std::vector<char*> envp = pointersTo(environment);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  const int writeFlags = O_WRONLY | O_CREAT | O_TRUNC;
  posix_spawn_file_actions_addopen(&actions, 1, options.stdoutPath.empty() ? "/dev/null" : options.stdoutPath.c_str(),
                                   writeFlags, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.empty() ? "/dev/null" : options.stderrPath.c_str(),
                                   writeFlags, 0644);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return;
  id_ = pid;
  started_ = true;
}

ChildProcess::~ChildProcess() {
  if (started_ && !hasExited()) kill();
}

bool ChildProcess::hasExited() {
  if (!started_ || exited_) return exited_;
  int status = 0;
  const pid_t done = ::waitpid(static_cast<pid_t>(id_), &status, WNOHANG);
  if (done == static_cast<pid_t>(id_)) {
    exited_ = true;
    // An end by signal is given as 128 plus its number, as shells do: SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  } else if (done < 0 && errno == ECHILD) {
    // The child was already reaped elsewhere, so its status is lost and exitCode_ stays -1.
    exited_ = true;
  }
  return exited_;
}

bool ChildProcess::waitForExit(unsigned timeoutMs, int* exitCode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The child is checked before the deadline, so a timeout of 0 still notices one that has ended.
  // On a timeout *exitCode is left untouched.
  while (!hasExited()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (exitCode != nullptr) *exitCode = exitCode_;
  return true;
}

void ChildProcess::kill() {
  if (!started_ || hasExited()) return;
  ::kill(static_cast<pid_t>(id_), SIGKILL);
  // Reaps the killed child, so that it does not stay behind as a zombie.
  waitForExit(10000);
}

}  // namespace tolverntest
