#include "DirectoryCopy.h"

#include <cstdio>
#include <string_view>

#include "BoundedPath.h"
#include "CopyResult.h"
#include "FileCopy.h"
#include "TreeOverlap.h"
#include "platform/directory_entries.h"

namespace tolvern {

namespace {

bool isSelfOrParent(const std::string& name) { return name == "." || name == ".."; }

// Copies one entry of srcDir. For a file, a negative result ends the copy of
// this level; for a sub-directory it is the first failure inside it, and the
// walk of this level goes on.
int copyEntry(const char* srcDir, const char* desDir, const platform::DirectoryEntry& entry) {
  if (entry.isDirectory && isSelfOrParent(entry.name)) return kCopyOk;

  const char separatorText[] = {platform::pathSeparator(), '\0'};
  const std::string_view separator(separatorText, 1);
  BoundedPath srcFileName;
  BoundedPath desFileName;
  if (!srcFileName.compose({srcDir, separator, entry.name})) {
    reportPathTooLong({srcDir, separator, entry.name});
    return entry.isDirectory ? kCopyNoSearch : kCopySourceUnopenable;
  }
  if (!desFileName.compose({desDir, separator, entry.name})) {
    reportPathTooLong({desDir, separator, entry.name});
    return entry.isDirectory ? kCopyNoSearch : kCopyTargetUnopenable;
  }

  if (!entry.isDirectory) return copyFile(srcFileName.c_str(), desFileName.c_str());
  if (entry.isLink) {
    // Following it could lead back up the tree without end.
    std::fprintf(stderr, "%s: directory link not followed\n", srcFileName.c_str());
    return kCopyOk;
  }
  return copyDir(srcFileName.c_str(), desFileName.c_str());
}

}  // namespace

int copyDir(const char* srcDir, const char* desDir) {
  if (srcDir == nullptr || desDir == nullptr) return kCopyMissingPath;
  // An empty path would stand for the file system's root (or the current
  // drive's) once an entry's name is joined to it.
  if (srcDir[0] == '\0' || desDir[0] == '\0') {
    std::fprintf(stderr, "copyDir: empty %s path, nothing copied\n", srcDir[0] == '\0' ? "source" : "destination");
    return kCopyMissingPath;
  }
  // Checked at every level: a destination sub-directory may be a link back
  // into the source.
  if (treesOverlap(srcDir, desDir)) return kCopyOverlappingTrees;

  // An existing destination is the normal case; one that cannot be made shows
  // up as files that cannot be opened.
  platform::makeDirectory(desDir);

  BoundedPath pattern;
  if (!pattern.compose({srcDir, platform::allEntriesPatternSuffix()})) {
    reportPathTooLong({srcDir, platform::allEntriesPatternSuffix()});
    return kCopyNoSearch;
  }
  platform::DirectorySearch search;
  platform::DirectoryEntry entry;
  if (!search.start(pattern.c_str(), entry)) return kCopyNoSearch;
  // The first failure anywhere below this level is the level's result, so
  // that a file not copied deep in the tree still fails the whole copy.
  int firstFailure = kCopyOk;
  do {
    const int result = copyEntry(srcDir, desDir, entry);
    if (result >= 0) continue;
    if (firstFailure == kCopyOk) firstFailure = result;
    if (!entry.isDirectory) break;
  } while (search.next(entry));
  return firstFailure;
}

}  // namespace tolvern
