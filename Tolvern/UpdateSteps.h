#pragma once
// The steps the update flow is made of, so that the flow's order can be run
// against steps other than the system's. Called on the updater's one thread.

namespace tolvern {

class UpdateSteps {
 public:
  virtual ~UpdateSteps() = default;

  // Sends one report line to the client (notifyClient).
  virtual void report(const char* line) = 0;
  // 1 while a process of that image name exists, else 0 (isProcessRunning).
  virtual int isProcessRunning(const char* imageName) = 0;
  // Pauses the thread for ms milliseconds.
  virtual void pause(unsigned ms) = 0;
  // Copies the tree; greater than 0 exactly on success (copyDir).
  virtual int copyTree(const char* srcDir, const char* desDir) = 0;
  // Opens the client's program (openProgram).
  virtual void openProgram(const char* path) = 0;
};

}  // namespace tolvern
