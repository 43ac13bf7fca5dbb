#pragma once
// Results of the tree copy (copyDir, copyFile). Success is 1, every failure
// negative; copyDir never gives 0, so its caller tells the two apart by sign.

namespace tolvern {

enum CopyResult : int {
  kCopyOk = 1,
  kCopyMissingPath = -1,        // copyDir: a path argument is null
  kCopySourceUnopenable = -2,   // the source file cannot be opened or read
  kCopyNoSearch = -3,           // copyDir: the source directory cannot be searched
  kCopyTargetUnopenable = -3,   // the destination file cannot be opened
  kCopyShortWrite = -4,         // the destination took fewer bytes than were read
};

}  // namespace tolvern
