#pragma once
// Whether the client's process is still there. Main thread of the updater.

namespace tolvern {

// 1 when a process with the image name name (the executable's file name as
// the process list gives it, compared ignoring the case of ASCII letters)
// exists, whoever runs it, the calling process itself left out; else 0. Each call takes a fresh snapshot of all
// processes. When no snapshot can be taken, a line goes to standard error and
// the answer is 0, so that the update goes ahead rather than wait for ever.
int isProcessRunning(const char* name);

}  // namespace tolvern
