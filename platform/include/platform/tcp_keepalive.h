#pragma once
// Keep-alive timing of a connected TCP socket.
#include "platform/socket_handle.h"

namespace platform {

// Turns keep-alive probing on with idleMs of silence before the first probe
// and intervalMs between probes (Windows: WSAIoctl SIO_KEEPALIVE_VALS with
// its 12-byte record; POSIX: SO_KEEPALIVE, TCP_KEEPIDLE and TCP_KEEPINTVL in
// whole seconds). 0, or the Windows Sockets error code.
int setKeepAliveTiming(SocketHandle socket, unsigned idleMs, unsigned intervalMs);

// Reads the timing back where the OS can tell (POSIX); false elsewhere.
bool readKeepAliveTiming(SocketHandle socket, bool* enabled, unsigned* idleMs, unsigned* intervalMs);

}  // namespace platform
