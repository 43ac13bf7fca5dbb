#include "UpdateFlow.h"

#include "ClientReport.h"

namespace tolvern {

void UpdateFlow::run(const UpdateArguments& args) {
  steps_.report(kReportUpdateInit);
  if (args.srcDir == nullptr || args.desDir == nullptr) return;

  const bool relaunch = args.programPath != nullptr && args.processName != nullptr;
  if (relaunch) waitUntilGone(args.processName);
  const int result = steps_.copyTree(args.srcDir, args.desDir);
  steps_.report(result > 0 ? kReportUpdateComplete : kReportUpdateError);
  if (relaunch) steps_.openProgram(args.programPath);
}

// No time-out: the client is expected to exit once it has started the update.
void UpdateFlow::waitUntilGone(const char* processName) {
  int running = 1;
  while (running == 1) {
    running = steps_.isProcessRunning(processName);
    steps_.pause(kPollIntervalMs);
  }
}

}  // namespace tolvern
