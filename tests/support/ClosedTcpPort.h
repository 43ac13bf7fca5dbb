#pragma once
// A loopback TCP port that refuses connections for as long as the object
// lives: a socket holds it bound without listening, so that no other socket
// of this machine can take it meanwhile (a port merely bound and let go may
// be given to the next one that asks).
#include <ace/SOCK_Stream.h>

#include <cstdint>

namespace halvtest {

class ClosedTcpPort {
 public:
  ClosedTcpPort();  // port() is 0 when no socket could be bound
  ~ClosedTcpPort();
  ClosedTcpPort(const ClosedTcpPort&) = delete;
  ClosedTcpPort& operator=(const ClosedTcpPort&) = delete;

  std::uint16_t port() const { return boundPort; }

 private:
  ACE_SOCK_Stream holder;
  std::uint16_t boundPort = 0;
};

}  // namespace halvtest
