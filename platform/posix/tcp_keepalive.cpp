/*
 * Switches TCP keep-alive on with its timing, and reads the timing back, converting between the
 * callers' milliseconds and the socket options' whole seconds.
 */
#include "platform/tcp_keepalive.h"

#include "platform/socket_errors.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace platform {

int setKeepAliveTiming(SocketHandle socket, unsigned idleMs, unsigned intervalMs) {
  int fd = static_cast<int>(socket);
  int on = 1;
  // Rounds up, so that a short time does not become 0 seconds: 1500 ms gives (1500 + 999) / 1000 =
  // 2, which reads back as 2000 ms.
  int idle = static_cast<int>((idleMs + 999) / 1000);
  int interval = static_cast<int>((intervalMs + 999) / 1000);
  // Stops at the first option that fails; those set before it stay in force.
  if (setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
      setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval) != 0)
    return lastSocketError();
  return kSocketOk;
}

bool readKeepAliveTiming(SocketHandle socket, bool* enabled, unsigned* idleMs, unsigned* intervalMs) {
  int fd = static_cast<int>(socket);
  int on = 0, idle = 0, interval = 0;
  socklen_t len = sizeof on;
  if (getsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, &len) != 0) return false;
  // getsockopt overwrites len with the size it returned, so it is set anew before each call. The
  // outputs are written only after all three reads succeed.
  len = sizeof idle;
  if (getsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, &len) != 0) return false;
  len = sizeof interval;
  if (getsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, &len) != 0) return false;
  *enabled = on != 0;
  *idleMs = static_cast<unsigned>(idle) * 1000u;
  *intervalMs = static_cast<unsigned>(interval) * 1000u;
  return true;
}

}  // namespace platform
