#pragma once
// Results of the tree copy (copyDir, copyFile). Success is 1, every failure
// negative; copyDir never gives 0, so its caller tells the two apart by sign.

namespace tolvern {

enum CopyResult : int {
  kCopyOk = 1,
  kCopyMissingPath = -1,        // copyDir: a path argument is null or empty
  kCopyOverlappingTrees = -1,   // copyDir: the destination is the source tree or lies inside it
  kCopySourceUnopenable = -2,   // the source file is no regular file, or cannot be opened or read
  kCopyNoSearch = -3,           // copyDir: the source directory cannot be searched
  kCopyTargetUnopenable = -3,   // the destination file is the source itself or no regular file,
                                // or cannot be opened
  kCopyShortWrite = -4,         // the destination took fewer bytes than were read
};

}  // namespace tolvern
