/*
 * Passes the path straight to the platform's detached launcher, reporting nothing back.
 */
#include "ProgramOpen.h"

#include "platform/program_launcher.h"

namespace tolvern {

void openProgram(const char* path) { platform::openDetached(path); }

}  // namespace tolvern
