#pragma once
// Lays one directory tree over another. Main thread of the updater; no state
// outlives a call.

namespace tolvern {

// Copies every file of the tree under srcDir to the same relative path under
// desDir (narrow paths), creating destination directories as the walk reaches
// them and deleting nothing. Each file is written beside its destination and
// put in its place only once whole (copyFile), so every destination file
// holds its old content or its new one. Gives 1 when every file of the tree
// was copied, or
//   -1 a path is null, or empty (a line on standard error), or desDir is
//      srcDir itself or lies inside it once links, "." and ".." are resolved
//      (treesOverlap; a line on standard error); nothing is created then;
//   -3 srcDir cannot be searched (desDir has been created where it could);
//   -2, -3, -4 the first failure met anywhere in the tree, in the order of
//      the walk.
// A file that fails ends the copy of its own level at once (the remaining
// entries of that directory are not copied); the walk of every level above
// goes on with its next entry, and every other entry of the tree is copied.
// Never 0.
// A path that does not fit platform::pathCapacity() is reported on standard
// error and fails its entry: the search with -3, a file with -2 (its source
// path) or -3 (its destination path), a sub-directory with -3.
// A directory link (a symbolic link to a directory, or a Windows junction;
// any other Windows reparse point is a directory like others) is not
// descended into and nothing is created for it: a line on standard error
// names it, and the walk goes on. A link to a file is copied as the file it
// points to.
int copyDir(const char* srcDir, const char* desDir);

}  // namespace tolvern
