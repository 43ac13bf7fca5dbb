#pragma once
// A UDP port of the test's own for the media adapter's datagrams, on
// loopback.
#include "platform/udp_socket.h"

#include <cstddef>
#include <cstdint>

namespace halvtest {

class MediaPort {
 public:
  MediaPort() : socket(platform::udpOpen()) {
    bound = socket != platform::kInvalidSocket && platform::udpBind(socket, 0) == 0;
  }
  ~MediaPort() { platform::socketClose(socket); }
  MediaPort(const MediaPort&) = delete;
  MediaPort& operator=(const MediaPort&) = delete;

  std::uint16_t port() const { return bound ? platform::udpLocalPort(socket) : 0; }
  // One datagram within timeoutMs: its length, or -1.
  int receive(unsigned char* buffer, std::size_t capacity, std::uint32_t* from = nullptr, unsigned timeoutMs = 10000) {
    int error = 0;
    if (platform::udpSetReceiveTimeout(socket, timeoutMs) != 0) return -1;
    return platform::udpReceiveFrom(socket, buffer, capacity, from, &error);
  }
  // Reads what has come and is still coming, until nothing arrives for
  // quietMs or limit datagrams were read; how many were read.
  int drain(unsigned quietMs, int limit) {
    unsigned char datagram[64];
    int n = 0;
    while (n < limit && receive(datagram, sizeof datagram, nullptr, quietMs) > 0) ++n;
    return n;
  }

 private:
  platform::SocketHandle socket;
  bool bound = false;
};

}  // namespace halvtest
