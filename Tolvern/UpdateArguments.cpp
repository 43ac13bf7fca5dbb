#include "UpdateArguments.h"

namespace tolvern {

UpdateArguments UpdateArguments::fromArgv(const char* const* argv) {
  UpdateArguments args;
  const char** slots[] = {&args.srcDir, &args.desDir, &args.programPath, &args.processName};
  if (argv == nullptr || argv[0] == nullptr) return args;
  // Nothing past the list's null end is read.
  const char* const* next = argv + 1;
  for (const char** slot : slots) {
    if (*next == nullptr) break;
    *slot = *next++;
  }
  return args;
}

}  // namespace tolvern
