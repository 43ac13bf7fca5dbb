/*
 * Returns the computer's NetBIOS name, or an empty text when the system call fails.
 */
#include "platform/computer_name.h"

#include <windows.h>

namespace platform {

std::string computerName() {
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD length = sizeof name;
  if (!GetComputerNameA(name, &length)) return std::string();
  return std::string(name, length);
}

}  // namespace platform
