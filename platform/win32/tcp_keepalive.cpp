#include "platform/tcp_keepalive.h"

#include "platform/socket_errors.h"

#include <winsock2.h>
#include <mstcpip.h>

namespace platform {

int setKeepAliveTiming(SocketHandle socket, unsigned idleMs, unsigned intervalMs) {
  tcp_keepalive timing{};
  timing.onoff = 1;
  timing.keepalivetime = idleMs;
  timing.keepaliveinterval = intervalMs;
  tcp_keepalive unused{};  // the call takes an output buffer of the record's size; nothing comes back in it
  DWORD returned = 0;
  if (WSAIoctl(static_cast<SOCKET>(socket), SIO_KEEPALIVE_VALS, &timing, sizeof timing, &unused, sizeof unused,
               &returned, nullptr, nullptr) == SOCKET_ERROR)
    return lastSocketError();
  return kSocketOk;
}

// SIO_KEEPALIVE_VALS has no reading counterpart, and the per-socket
// TCP_KEEPIDLE/TCP_KEEPINTVL options of newer Windows are missing under Wine.
bool readKeepAliveTiming(SocketHandle, bool*, unsigned*, unsigned*) { return false; }

}  // namespace platform
