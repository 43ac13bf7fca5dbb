/*
 * Measures all parts before copying the first, so a path is built whole or left empty.
 */
#include "BoundedPath.h"

#include <cstdio>
#include <cstring>

namespace tolvern {

bool BoundedPath::compose(std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  text_[0] = '\0';
  // Equality fails too: 260 characters would leave no room for the NUL, 259 just fit.
  if (length >= kCapacity) return false;
  char* end = text_;
  for (std::string_view part : parts) {
    // Goes by size because a string_view need not end in a NUL.
    std::memcpy(end, part.data(), part.size());
    end += part.size();
  }
  *end = '\0';
  return true;
}

void reportPathTooLong(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
  std::fprintf(stderr, ": path longer than %u characters\n", static_cast<unsigned>(BoundedPath::kCapacity - 1));
}

}  // namespace tolvern
