#pragma once
// Starting the client's program again at the end of an update. Main thread of
// the updater.

namespace tolvern {

// Opens the file at path through the shell's "open" verb (on POSIX: runs it,
// detached, without a shell), with no parameters and no working directory of
// its own. Does not wait for the program. When it cannot be started, one line
// "<path>: cannot be started: <reason>" goes to standard error.
void openProgram(const char* path);

}  // namespace tolvern
