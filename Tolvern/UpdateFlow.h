#pragma once
// One run of the updater: report that the update has begun, wait for the
// client's process to go, copy the update over the installation, report the
// outcome, open the client again.
#include "UpdateArguments.h"
#include "UpdateSteps.h"

namespace tolvern {

class UpdateFlow {
 public:
  // The pause after every process check, the updater's only timing.
  static constexpr unsigned kPollIntervalMs = 500;

  // steps is not owned and must outlive the flow.
  explicit UpdateFlow(UpdateSteps& steps) : steps_(steps) {}

  // One pass, on the calling thread, in this order:
  //  1. report "updateInit", whatever the arguments;
  //  2. without srcDir and desDir, nothing more;
  //  3. with programPath and processName both given: check for the process
  //     at once and after each pause, pausing kPollIntervalMs after every
  //     check (the last included), until none is found; copy; report
  //     "updateComplete" when the copy's result is greater than 0, else
  //     "updateError"; open programPath whatever the copy gave;
  //  4. otherwise: copy and report at once, no wait and nothing opened.
  void run(const UpdateArguments& args);

 private:
  void waitUntilGone(const char* processName);

  UpdateSteps& steps_;
};

}  // namespace tolvern
