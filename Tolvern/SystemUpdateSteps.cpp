/*
 * Forwards each step UpdateFlow asks for to a free function or platform call, and keeps no state
 * between them.
 */
#include "SystemUpdateSteps.h"

#include "ClientReport.h"
#include "DirectoryCopy.h"
#include "ProcessCheck.h"
#include "ProgramOpen.h"
#include "platform/clock.h"

namespace tolvern {

void SystemUpdateSteps::report(const char* line) { notifyClient(line); }

// The tolvern:: qualifier is needed: unqualified, the name would find this member and recurse
// without end.
int SystemUpdateSteps::isProcessRunning(const char* imageName) { return tolvern::isProcessRunning(imageName); }

void SystemUpdateSteps::pause(unsigned ms) { platform::sleepMs(ms); }

int SystemUpdateSteps::copyTree(const char* srcDir, const char* desDir) { return copyDir(srcDir, desDir); }

void SystemUpdateSteps::openProgram(const char* path) { tolvern::openProgram(path); }

}  // namespace tolvern
