#pragma once
// The datagram sockets that socketShutdownBoth has shut down and socketClose
// has not closed yet (private to the Windows backend).
//
// A receive already blocked on a datagram socket is not woken by shutdown()
// on every implementation: Wine completes it only once a datagram arrives.
// The shutdown therefore sends the socket an empty datagram of its own, and
// the receive looks here to tell that wake-up (or anything it returns after
// the shutdown) from a sender's datagram. A socket that was shut down is
// therefore closed through socketClose, which takes it out again before its
// handle value can be given to a new socket.
#include "platform/udp_socket.h"

#include <mutex>
#include <set>

namespace platform {

// One per process. Any thread.
class ShutDownSockets {
 public:
  static ShutDownSockets& instance();

  void add(SocketHandle socket);
  void remove(SocketHandle socket);
  bool contains(SocketHandle socket) const;

 private:
  ShutDownSockets() = default;

  mutable std::mutex lock;
  std::set<SocketHandle> sockets;
};

}  // namespace platform
