#include "platform/program_launcher.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// In a child, after fork: tells the caller why the program did not start.
// Async-signal-safe.
void reportStartError(int reportFd) {
  const int error = errno;
  ssize_t ignored = ::write(reportFd, &error, sizeof(error));
  (void)ignored;
}

void waitForChild(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

// Two forks: the intermediate child starts a session and the program, then
// ends at once, so the program is adopted by init and never lingers as the
// caller's zombie. Between fork and exec only async-signal-safe calls are
// made, since the caller may have other threads. A close-on-exec pipe tells
// the caller how the exec went: it closes without a byte when the exec
// succeeds, and carries the error number when it fails.
bool openDetached(const char* path, std::string* why) {
  if (path == nullptr) {
    *why = "no path";
    return false;
  }
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) {
    *why = std::strerror(errno);
    return false;
  }
  char* const argv[] = {const_cast<char*>(path), nullptr};
  const pid_t intermediate = ::fork();
  if (intermediate == 0) {
    ::close(report[0]);
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
      ::execv(path, argv);
      reportStartError(report[1]);
      ::_exit(127);
    }
    if (program < 0) reportStartError(report[1]);
    ::_exit(program < 0 ? 1 : 0);
  }
  const int forkError = errno;
  ::close(report[1]);
  if (intermediate < 0) {
    ::close(report[0]);
    *why = std::strerror(forkError);
    return false;
  }
  int error = 0;
  ssize_t got;
  do {
    got = ::read(report[0], &error, sizeof(error));
  } while (got < 0 && errno == EINTR);
  ::close(report[0]);
  waitForChild(intermediate);
  if (got == static_cast<ssize_t>(sizeof(error))) {
    *why = std::strerror(error);
    return false;
  }
  return true;
}

}  // namespace platform
