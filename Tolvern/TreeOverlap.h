#pragma once
// Whether a copy from one tree to another would write into its own source.
// Main thread of the updater; no state.

namespace tolvern {

// True when desDir, once links, "." and ".." are resolved (on Windows also
// the drive and the case of letters), is srcDir itself or lies inside it:
// copying would empty the source's files, or copy the copy into itself
// until paths run out. Also true when either path cannot be resolved, since
// then nothing shows the two apart. Writes one line to standard error
// naming both paths when it gives true. Opens nothing for writing.
bool treesOverlap(const char* srcDir, const char* desDir);

}  // namespace tolvern
