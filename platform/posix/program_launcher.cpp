#include "platform/program_launcher.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

// Two forks: the intermediate child starts a session and the program, then
// ends at once, so the program is adopted by init and never lingers as the
// caller's zombie. Between fork and exec only async-signal-safe calls are
// made, since the caller may have other threads.
void openDetached(const char* path) {
  if (path == nullptr) return;
  char* const argv[] = {const_cast<char*>(path), nullptr};
  const pid_t intermediate = ::fork();
  if (intermediate < 0) return;
  if (intermediate == 0) {
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0) {
      ::execv(path, argv);
      ::_exit(127);
    }
    ::_exit(program < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace platform
