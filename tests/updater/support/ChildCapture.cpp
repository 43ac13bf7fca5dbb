/*
 * Reads the scratch file only after the child object is gone, whose destructor kills a program
 * that overran its time; the captured text then no longer grows.
 */
#include "ChildProcess.h"
#include "TestFiles.h"

namespace tolverntest {

std::string runAndCapture(const std::vector<std::string>& args, const std::string& scratchFile, unsigned timeoutMs,
                          int* exitCode) {
  ChildOptions options;
  options.args = args;
  options.stdoutPath = scratchFile;
  int code = -1;
  {
    ChildProcess child(options);
    if (!child.started() || !child.waitForExit(timeoutMs, &code)) code = -1;
  }
  if (exitCode != nullptr) *exitCode = code;
  return readFile(scratchFile);
}

}  // namespace tolverntest
