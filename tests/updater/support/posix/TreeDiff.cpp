/*
 * Compares two trees by running diff -r on them.
 */
#include "TreeDiff.h"

#include "ChildProcess.h"

namespace tolverntest {

std::string treeDiff(const std::string& a, const std::string& b) {
  int exitCode = -1;
  const std::string out = runAndCapture({TOLVERN_DIFF_PROGRAM, "-r", a, b}, a + ".diff-output", 60000, &exitCode);
  // diff exits with 1 when it finds differences, so only other codes count as failures.
  if (exitCode == 0 || exitCode == 1) return out;
  return "diff failed (exit " + std::to_string(exitCode) + "): " + out;
}

}  // namespace tolverntest
