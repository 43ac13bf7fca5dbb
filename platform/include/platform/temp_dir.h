#pragma once
// The user's temporary directory: the updater names the client's pipe after it.
#include <cstddef>

namespace platform {

// Writes the temporary-directory path, NUL-terminated UTF-16 and ending in the
// path separator, into buffer (capacity wide characters) and gives its length
// without the NUL. Gives 0 when the path cannot be obtained or does not fit;
// the buffer's content is then unspecified.
// Windows: GetTempPathW, exactly as it gives the path (with its trailing
// backslash). POSIX: TMPDIR when set and not empty, else "/tmp/", with a '/'
// appended when missing; the bytes are taken as UTF-8.
// Any thread.
std::size_t tempDirectoryPath(char16_t* buffer, std::size_t capacity);

}  // namespace platform
