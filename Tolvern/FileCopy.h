#pragma once
// Copies one file byte for byte. Main thread of the updater; no state.
#include <cstddef>

namespace tolvern {

// Size of the stream buffers beneath the copy's 256-byte reads and writes,
// so that the file system sees few, large transfers.
constexpr std::size_t kStreamBufferBytes = 128 * 1024;

// Copies srcFile to desFile (narrow paths; "wb" creates or empties the
// destination), reading 256 bytes at a time. Only a regular file is opened,
// and a destination that is the source file itself (a hard link, a bind
// mount, a link to it) is never opened for writing. Gives
//    1 success;
//   -2 the source (links followed) is no regular file but a FIFO, socket,
//      device or directory, which is not opened (a line on standard error);
//      or it cannot be opened, or a read fails (a perror line with its path);
//   -3 the destination is the source itself, or an existing one (links
//      followed) is a FIFO, socket or device; it is left untouched (a line on
//      standard error); or it cannot be opened (a perror line with its path);
//   -4 the destination took fewer bytes than were read, including the last
//      buffered bytes that reach it only when it is closed (no message).
// Nothing is rolled back: a failed destination keeps what was written.
int copyFile(const char* srcFile, const char* desFile);

}  // namespace tolvern
