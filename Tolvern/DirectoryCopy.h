#pragma once
// Lays one directory tree over another. Main thread of the updater; no state
// outlives a call.

namespace tolvern {

// Copies every file of the tree under srcDir to the same relative path under
// desDir (narrow paths), creating destination directories as the walk reaches
// them and deleting nothing. Gives 1 on success, or
//   -1 a path is null, or empty (a line on standard error), or desDir is
//      srcDir itself or lies inside it once links, "." and ".." are resolved
//      (treesOverlap; a line on standard error); nothing is created then;
//   -3 srcDir cannot be searched (desDir has been created where it could);
//   -2, -3, -4 from copyFile for a file at this level, which ends the copy of
//      this level at once (the remaining entries are not copied).
// A sub-directory's own result is not examined: a failure inside it skips the
// rest of that sub-directory only. Never 0.
// A path that does not fit its 260-byte buffer is reported on standard error
// and fails its entry: the search with -3, a file with -2 (its source path)
// or -3 (its destination path), a sub-directory by being skipped.
// A directory link (a symbolic link to a directory, or a Windows junction;
// any other Windows reparse point is a directory like others) is not descended into and nothing is created for
// it: a line on standard error names it, and the walk goes on. A link to a
// file is copied as the file it points to.
int copyDir(const char* srcDir, const char* desDir);

}  // namespace tolvern
