#include "platform/program_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdint>

namespace platform {

bool openDetached(const char* path, std::string* why) {
  if (path == nullptr) {
    *why = "no path";
    return false;
  }
  const HINSTANCE result = ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW);
  const std::intptr_t code = reinterpret_cast<std::intptr_t>(result);
  if (code > 32) return true;
  *why = "ShellExecute error " + std::to_string(code);
  return false;
}

}  // namespace platform
