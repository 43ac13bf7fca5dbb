/*
 * Builds the command for a pipe server that is a program of its own, its build path converted by
 * hostPath.
 */
#include "PipeServer.h"
#include "TestPlatform.h"

namespace tolverntest {

std::vector<std::string> pipeServerCommand(const std::string& pipeName, const std::string& recordFile) {
  return {hostPath(TOLVERN_PIPE_SERVER_PROGRAM), pipeName, recordFile};
}

bool pipeServerKeepsConnectionOrder() { return false; }

}  // namespace tolverntest
