/*
 * Gives the host name, or an empty string when gethostname fails.
 */
#include "platform/computer_name.h"

#include <unistd.h>

namespace platform {

std::string computerName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return std::string();
  return name;
}

}  // namespace platform
