#pragma once
// Starting another program and leaving it to run on its own (the updater
// starts the client again at its end).

#include <string>

namespace platform {

// Opens the file at path (narrow, in the ANSI code page) the way the shell's
// "open" verb does, without parameters or a working directory of its own.
// Does not wait for the program to run or end, only for it to be started.
// False, with the reason in *why, when it could not be started.
// Windows: ShellExecuteA(NULL, "open", path, NULL, NULL, SW_SHOW); a result of
// 32 or less is a failure.
// POSIX: executes the file itself (no shell, no PATH search) with its path as
// its only argument, in a session of its own, detached: it is not left as a
// child of the caller. It inherits the caller's working directory,
// environment and standard streams. A failed exec is a failure, with the
// system's text for its error.
// Any thread.
bool openDetached(const char* path, std::string* why);

}  // namespace platform
