/*
 * Has the Windows shell open a path or program; null does nothing.
 */
#include "platform/program_launcher.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

void openDetached(const char* path) {
  if (path == nullptr) return;
  ShellExecuteA(nullptr, "open", path, nullptr, nullptr, SW_SHOW);
}

}  // namespace platform
