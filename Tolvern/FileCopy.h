#pragma once
// Copies one file byte for byte. Main thread of the updater; no state.
#include <cstddef>

namespace tolvern {

// Size of the stream buffers beneath the copy's 256-byte reads and writes,
// so that the file system sees few, large transfers.
constexpr std::size_t kStreamBufferBytes = 128 * 1024;

// Copies srcFile to desFile (narrow paths), reading 256 bytes at a time into
// a new file beside desFile that takes desFile's place only once it is whole
// (platform::FileReplacement): on any failure the temporary is removed and
// desFile is as it was. A destination that is a link is replaced itself; what
// it pointed to is not written. On POSIX the copy takes the source's
// permission bits, less the umask. Only a regular file is opened. Gives
//    1 success, also when the destination is the source file itself (a hard
//      link, a bind mount, a link to it), which is left as it is;
//   -2 the source (links followed) is no regular file but a FIFO, socket,
//      device or directory, which is not opened (a line on standard error);
//      or it cannot be opened, or a read fails (a perror line with its path);
//   -3 an existing destination (links followed) is a FIFO, socket or device;
//      it is left untouched (a line on standard error); or the destination
//      cannot be written (read-only, held, a directory), or the temporary
//      cannot be made or put in its place (a perror line with the
//      destination's path);
//   -4 the temporary took fewer bytes than were read, including the last
//      buffered bytes that reach it only when it is closed (no message).
int copyFile(const char* srcFile, const char* desFile);

}  // namespace tolvern
