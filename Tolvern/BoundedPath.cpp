#include "BoundedPath.h"

#include <cstdio>

#include "platform/directory_entries.h"

namespace tolvern {

std::size_t BoundedPath::capacity() { return platform::pathCapacity(); }

bool BoundedPath::compose(std::initializer_list<std::string_view> parts) {
  std::size_t length = 0;
  for (std::string_view part : parts) length += part.size();
  text_.clear();
  if (length >= capacity()) return false;
  text_.reserve(length);
  for (std::string_view part : parts) text_.append(part);
  return true;
}

void reportPathTooLong(std::initializer_list<std::string_view> parts) {
  for (std::string_view part : parts) std::fwrite(part.data(), 1, part.size(), stderr);
  std::fprintf(stderr, ": path longer than %lu characters\n", static_cast<unsigned long>(BoundedPath::capacity() - 1));
}

}  // namespace tolvern
