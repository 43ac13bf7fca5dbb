#pragma once
// A running process with an image name of the test's choosing: a copy of the
// stand-in client program under that name, started for a bounded time.
// Owned by the test's thread; killed at the end.
#include <memory>
#include <string>

#include "ChildProcess.h"

namespace tolverntest {

class StandInClient {
 public:
  // Copies the stand-in program into dir as imageName (with the platform's
  // program suffix already in imageName) and starts it for at most lifetimeMs.
  StandInClient(const std::string& dir, const std::string& imageName, unsigned lifetimeMs = 60000);

  bool started() const { return process_ && process_->started(); }
  ChildProcess& process() { return *process_; }

 private:
  std::unique_ptr<ChildProcess> process_;
};

// isProcessRunning(name) once it gives wanted, polling at most 10 s for the
// process list to catch up with a process that was just started or ended.
int settledProcessAnswer(const std::string& name, int wanted);

// name with the case of every ASCII letter swapped.
std::string swapAsciiCase(const std::string& name);

}  // namespace tolverntest
