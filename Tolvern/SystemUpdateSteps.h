#pragma once
// The update's steps on the real system: the client's pipe, the process list,
// the file system and the shell.
#include "UpdateSteps.h"

namespace tolvern {

class SystemUpdateSteps : public UpdateSteps {
 public:
  void report(const char* line) override;
  int isProcessRunning(const char* imageName) override;
  void pause(unsigned ms) override;
  int copyTree(const char* srcDir, const char* desDir) override;
  void openProgram(const char* path) override;
};

}  // namespace tolvern
