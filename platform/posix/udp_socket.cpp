#include "platform/udp_socket.h"

#include "platform/socket_errors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

namespace {
int fd(SocketHandle s) { return static_cast<int>(s); }
}  // namespace

SocketHandle udpOpen() {
  int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  return s < 0 ? kInvalidSocket : static_cast<SocketHandle>(s);
}

int udpBind(SocketHandle socket, std::uint16_t port) {
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(port);
  if (::bind(fd(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) return lastSocketError();
  return kSocketOk;
}

std::uint16_t udpLocalPort(SocketHandle socket) {
  sockaddr_in local{};
  socklen_t len = sizeof local;
  if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&local), &len) != 0) return 0;
  return ntohs(local.sin_port);
}

int udpSetBroadcast(SocketHandle socket, bool on) {
  int value = on ? 1 : 0;
  if (::setsockopt(fd(socket), SOL_SOCKET, SO_BROADCAST, &value, sizeof value) != 0) return lastSocketError();
  return kSocketOk;
}

int udpDisableConnReset(SocketHandle socket) {
  if (socket == kInvalidSocket) return kWsaENotSock;
  return kSocketOk;
}

int udpSendTo(SocketHandle socket, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t length) {
  if (socket == kInvalidSocket) return kWsaENotSock;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(ip);
  to.sin_port = htons(port);
  ssize_t n = ::sendto(fd(socket), data, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), sizeof to);
  if (n < 0) return lastSocketError();
  return kSocketOk;
}

int udpReceiveFrom(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* fromIp, int* error) {
  if (socket == kInvalidSocket) {
    *error = kWsaENotSock;
    return -1;
  }
  sockaddr_in from{};
  socklen_t fromLen = sizeof from;
  ssize_t n;
  do {
    // MSG_TRUNC makes the result the datagram's real length, so that an
    // over-long datagram is told apart as Windows does (WSAEMSGSIZE).
    n = ::recvfrom(fd(socket), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLen);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    *error = lastSocketError();
    return -1;
  }
  if (fromIp) *fromIp = ntohl(from.sin_addr.s_addr);
  if (static_cast<std::size_t>(n) > capacity) {
    *error = kWsaEMsgSize;
    return -1;
  }
  // A shut-down socket wakes the receive with a zero-length result and no
  // sender; Windows fails the receive instead.
  if (n == 0 && fromLen == 0) {
    *error = kWsaEShutdown;
    return -1;
  }
  *error = kSocketOk;
  return static_cast<int>(n);
}

int udpSetReceiveTimeout(SocketHandle socket, unsigned ms) {
  timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
  if (::setsockopt(fd(socket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return lastSocketError();
  return kSocketOk;
}

// Linux wakes a blocked receive at the shutdown, and every receive after it
// returns at once (see udpReceiveFrom), even when the shutdown reports an
// unconnected socket as not connected.
int udpWakeReceive(SocketHandle socket) {
  if (::shutdown(fd(socket), SHUT_RDWR) != 0) return lastSocketError();
  return kSocketOk;
}

int socketClose(SocketHandle socket) {
  if (::close(fd(socket)) != 0) return lastSocketError();
  return kSocketOk;
}

}  // namespace platform
