#pragma once
// The one type in which every platform header passes a socket: wide enough
// for a Windows SOCKET and for a POSIX file descriptor, so that callers
// holding an ACE_HANDLE or a handle of the UDP functions pass it unchanged.
#include <cstdint>

namespace platform {

using SocketHandle = std::intptr_t;
constexpr SocketHandle kInvalidSocket = -1;

}  // namespace platform
