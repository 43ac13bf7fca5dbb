/*
 * Gives the temporary directory as NUL-terminated UTF-16 ending in a slash, from TMPDIR or, when
 * that is unset or empty, "/tmp/".
 */
#include "platform/temp_dir.h"

#include <cstdlib>
#include <string>

#include "utf16_convert.h"

namespace platform {

std::size_t tempDirectoryPath(char16_t* buffer, std::size_t capacity) {
  const char* fromEnvironment = std::getenv("TMPDIR");
  std::string path = (fromEnvironment != nullptr && *fromEnvironment != '\0') ? fromEnvironment : "/tmp/";
  if (path.back() != '/') path += '/';
  const std::u16string wide = utf16FromUtf8(path);
  // Capacity counts the terminator, the result does not: "/tmp/" needs 6 units and returns 5. If
  // it does not fit, the buffer stays untouched.
  if (wide.size() + 1 > capacity) return 0;
  wide.copy(buffer, wide.size());
  buffer[wide.size()] = 0;
  return wide.size();
}

}  // namespace platform
