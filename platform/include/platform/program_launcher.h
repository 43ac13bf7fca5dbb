#pragma once
// Starting another program and leaving it to run on its own (the updater
// starts the client again at its end).

namespace platform {

// Opens the file at path (narrow, in the ANSI code page) the way the shell's
// "open" verb does, without parameters or a working directory of its own.
// Does not wait for the program and does not learn whether it started.
// Windows: ShellExecuteA(NULL, "open", path, NULL, NULL, SW_SHOW).
// POSIX: executes the file itself (no shell, no PATH search) with its path as
// its only argument, in a session of its own, detached: it is not left as a
// child of the caller. It inherits the caller's working directory,
// environment and standard streams.
// Any thread.
void openDetached(const char* path);

}  // namespace platform
