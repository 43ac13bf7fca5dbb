#include "ProgramOpen.h"

#include <cstdio>
#include <string>

#include "platform/program_launcher.h"

namespace tolvern {

void openProgram(const char* path) {
  std::string why;
  if (!platform::openDetached(path, &why)) std::fprintf(stderr, "%s: cannot be started: %s\n", path, why.c_str());
}

}  // namespace tolvern
