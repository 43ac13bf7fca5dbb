/*
 * Builds the command that runs the pipe server script under Node, passing the pipe name and record
 * file.
 */
#include "PipeServer.h"

namespace tolverntest {

std::vector<std::string> pipeServerCommand(const std::string& pipeName, const std::string& recordFile) {
  return {TOLVERN_NODE_PROGRAM, TOLVERN_PIPE_SERVER_SCRIPT, pipeName, recordFile};
}

bool pipeServerKeepsConnectionOrder() { return true; }

}  // namespace tolverntest
