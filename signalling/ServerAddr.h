#pragma once
#include <cstdint>

namespace halv {

// The server a session connects to. Only in memory, never on the wire.
struct ServerAddr {
  std::uint32_t reserved1;  // not read by the signalling client
  std::uint32_t ip;         // IPv4, host byte order: a.b.c.d has a in bits 24-31
  std::uint32_t port;       // TCP port in the low 16 bits
  std::uint32_t reserved2;  // not read by the signalling client
};
static_assert(sizeof(ServerAddr) == 16, "ServerAddr");

}  // namespace halv
