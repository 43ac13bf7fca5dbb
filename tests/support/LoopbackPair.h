#pragma once
// Two ends of one TCP connection on loopback, made with ACE's portable
// sockets: the "client" end goes to the code under test, the "server" end
// stays with the test.
#include <ace/SOCK_Stream.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace halvtest {

class LoopbackPair {
 public:
  LoopbackPair();  // connected, or ok() false
  ~LoopbackPair();
  LoopbackPair(const LoopbackPair&) = delete;
  LoopbackPair& operator=(const LoopbackPair&) = delete;

  bool ok() const { return connected; }
  // Hands the client end over (the pair no longer closes it).
  ACE_HANDLE releaseClient();
  ACE_SOCK_Stream& server() { return serverEnd; }

  // Shrinks the client's send buffer and the server's receive buffer, so
  // that a writer meets would-block after some kilobytes. Call it before
  // the client end is released.
  void shrinkBuffers(int clientSendBytes, int serverReceiveBytes);
  // Reads what the server end has within the time-out, up to max bytes.
  std::string readServer(std::size_t max, int timeoutMs);
  // Reads exactly n bytes or gives up after the time-out.
  std::string readServerExactly(std::size_t n, int timeoutMs);

 private:
  ACE_SOCK_Stream clientEnd;
  ACE_SOCK_Stream serverEnd;
  bool connected = false;
};

}  // namespace halvtest
