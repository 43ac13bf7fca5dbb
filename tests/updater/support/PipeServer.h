#pragma once
// The client application's side of the pipe, for the flow tests: a server
// the test starts that records the bytes of each connection (POSIX: a Node
// net server, fixtures/pipe_server.js; Windows: fixtures/win32/pipe_server.cpp,
// a named-pipe server). Owned by the test's thread; killed at the end.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace tolverntest {

// The name under which the updater opens the client's pipe when its
// temporary directory is tempDir (a path without a trailing separator).
std::string clientPipeNameFor(const std::string& tempDir);

class PipeServer {
 public:
  // Starts serving pipeName, recording into recordFile (a new file for each
  // server).
  PipeServer(const std::string& pipeName, const std::string& recordFile);

  // Waits at most timeoutMs for the server to listen.
  bool waitUntilListening(unsigned timeoutMs);

  // The bytes of every connection recorded so far, in the order the server
  // accepted them (where the server cannot tell that order, the updater's
  // own: "updateInit" before the outcome, which the POSIX run and the flow
  // order test check for real), once at least count are recorded or
  // timeoutMs has passed,
  // whichever comes first; then a further settleMs to let any extra
  // connection show.
  std::vector<std::string> connections(std::size_t count, unsigned timeoutMs, unsigned settleMs = 300);

  // Per connection so far, how far the server could act as its client
  // (Windows: the SECURITY_IMPERSONATION_LEVEL that ImpersonateNamedPipeClient
  // gave, -1 none); empty where the server records none (POSIX).
  std::vector<int> impersonationLevels() const;

 private:
  std::vector<std::string> recorded() const;

  std::string recordFile_;
  std::unique_ptr<ChildProcess> server_;
};

// The server's command line (per backend).
std::vector<std::string> pipeServerCommand(const std::string& pipeName, const std::string& recordFile);

// Whether the backend's server sees connections in the order the client
// made them (per backend). A Unix-domain socket's accept queue does; a
// named-pipe server with several instances listening cannot always tell
// which of two quick connections came first.
bool pipeServerKeepsConnectionOrder();

}  // namespace tolverntest
