#include "platform/temp_dir.h"

#include <windows.h>

namespace platform {

std::size_t tempDirectoryPath(char16_t* buffer, std::size_t capacity) {
  if (capacity == 0 || capacity > MAXDWORD) return 0;
  // A result of capacity or more is the size the path would need: it does not fit.
  const DWORD length = GetTempPathW(static_cast<DWORD>(capacity), reinterpret_cast<wchar_t*>(buffer));
  if (length == 0 || length >= capacity) return 0;
  return length;
}

}  // namespace platform
