#pragma once
// A program the test starts, with its standard output and error in files.
// Owned by the test's thread. A child still running when the object goes is
// killed and waited for, so that no test leaves processes behind.
#include <string>
#include <utility>
#include <vector>

namespace tolverntest {

struct ChildOptions {
  std::vector<std::string> args;  // args[0] is the program's path
  std::vector<std::pair<std::string, std::string>> environment;  // set (or replaced) for the child
  std::string stdoutPath;  // empty: the null device
  std::string stderrPath;  // empty: the null device
  // Empty: as the test. Else the local user the child runs as, with that
  // user's own group and no others (POSIX, through setpriv; needs root).
  std::string user;
};

class ChildProcess {
 public:
  explicit ChildProcess(const ChildOptions& options);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return started_; }

  // Waits at most timeoutMs for the child to end. True, with its exit code in
  // *exitCode when given, once it has ended.
  bool waitForExit(unsigned timeoutMs, int* exitCode = nullptr);

  // True once the child has ended (does not wait).
  bool hasExited();

  // Ends the child at once and waits for it (bounded).
  void kill();

 private:
  bool started_ = false;
  bool exited_ = false;
  int exitCode_ = -1;
  long long id_ = 0;        // pid on POSIX
  void* process_ = nullptr;  // process handle on Windows
};

// Runs a program to its end (at most timeoutMs) and gives its standard output;
// *exitCode is -1 when it did not end in time.
std::string runAndCapture(const std::vector<std::string>& args, const std::string& scratchFile, unsigned timeoutMs,
                          int* exitCode);

}  // namespace tolverntest
