#pragma once
// Keep-alive timing of a connected TCP socket.
#include <cstdint>

namespace platform {

// Turns keep-alive probing on with idleMs of silence before the first probe
// and intervalMs between probes (Windows: WSAIoctl SIO_KEEPALIVE_VALS with
// its 12-byte record; POSIX: SO_KEEPALIVE, TCP_KEEPIDLE and TCP_KEEPINTVL in
// whole seconds). 0, or the Windows Sockets error code.
int setKeepAliveTiming(std::intptr_t socket, unsigned idleMs, unsigned intervalMs);

// Reads the timing back where the OS can tell (POSIX); false elsewhere.
bool readKeepAliveTiming(std::intptr_t socket, bool* enabled, unsigned* idleMs, unsigned* intervalMs);

}  // namespace platform
