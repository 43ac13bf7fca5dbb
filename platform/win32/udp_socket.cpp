#include "platform/udp_socket.h"

#include "platform/socket_errors.h"
#include "shut_down_sockets.h"

#include <winsock2.h>
#include <mswsock.h>

#include <climits>

namespace platform {

namespace {

SOCKET native(SocketHandle s) { return static_cast<SOCKET>(s); }

sockaddr_in addressOf(std::uint32_t ip, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(ip);
  a.sin_port = htons(port);
  return a;
}

bool isDatagramSocket(SOCKET s) {
  int type = 0;
  int length = sizeof type;
  return getsockopt(s, SOL_SOCKET, SO_TYPE, reinterpret_cast<char*>(&type), &length) == 0 && type == SOCK_DGRAM;
}

// Sends the socket an empty datagram from a socket of its own, so that a
// receive blocked on it returns (see shut_down_sockets.h). It goes to the
// address the socket is bound to, or to loopback for a wildcard binding; an
// unbound socket has no receive to wake.
void wakeBlockedReceive(SOCKET s) {
  sockaddr_in local{};
  int length = sizeof local;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) != 0 || local.sin_port == 0) return;
  if (local.sin_addr.s_addr == htonl(INADDR_ANY)) local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  SOCKET waker = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (waker == INVALID_SOCKET) return;
  char none = 0;
  sendto(waker, &none, 0, 0, reinterpret_cast<sockaddr*>(&local), sizeof local);
  closesocket(waker);
}

}  // namespace

SocketHandle udpOpen() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
  // A new socket is never shut down, whatever an earlier socket of the same
  // handle value left behind.
  ShutDownSockets::instance().remove(static_cast<SocketHandle>(s));
  return static_cast<SocketHandle>(s);
}

int udpBind(SocketHandle socket, std::uint16_t port) {
  sockaddr_in local = addressOf(INADDR_ANY, port);
  if (bind(native(socket), reinterpret_cast<sockaddr*>(&local), sizeof local) == SOCKET_ERROR) return lastSocketError();
  return kSocketOk;
}

std::uint16_t udpLocalPort(SocketHandle socket) {
  sockaddr_in local{};
  int length = sizeof local;
  if (getsockname(native(socket), reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
  return ntohs(local.sin_port);
}

int udpSetBroadcast(SocketHandle socket, bool on) {
  BOOL value = on ? TRUE : FALSE;
  if (setsockopt(native(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&value), sizeof value) ==
      SOCKET_ERROR)
    return lastSocketError();
  return kSocketOk;
}

int udpDisableConnReset(SocketHandle socket) {
  BOOL report = FALSE;
  DWORD returned = 0;
  if (WSAIoctl(native(socket), SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr, nullptr) ==
      SOCKET_ERROR)
    return lastSocketError();
  return kSocketOk;
}

int udpSendTo(SocketHandle socket, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t length) {
  if (length > INT_MAX) return kWsaEMsgSize;
  sockaddr_in to = addressOf(ip, port);
  if (sendto(native(socket), static_cast<const char*>(data), static_cast<int>(length), 0,
             reinterpret_cast<sockaddr*>(&to), sizeof to) == SOCKET_ERROR)
    return lastSocketError();
  return kSocketOk;
}

int udpReceiveFrom(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* fromIp, int* error) {
  sockaddr_in from{};
  int fromLength = sizeof from;
  int size = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
  // An over-long datagram fails with WSAEMSGSIZE, its first bytes and its
  // sender filled in, as the header documents.
  int n = recvfrom(native(socket), static_cast<char*>(buffer), size, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
  int failure = n == SOCKET_ERROR ? lastSocketError() : kSocketOk;
  if (ShutDownSockets::instance().contains(socket)) {
    *error = kWsaEShutdown;
    return -1;
  }
  if (fromIp && fromLength >= static_cast<int>(sizeof from) && (failure == kSocketOk || failure == kWsaEMsgSize))
    *fromIp = ntohl(from.sin_addr.s_addr);
  if (failure != kSocketOk) {
    *error = failure;
    return -1;
  }
  *error = kSocketOk;
  return n;
}

// A receive that runs out of time fails with WSAETIMEDOUT (10060).
int udpSetReceiveTimeout(SocketHandle socket, unsigned ms) {
  DWORD timeout = ms;
  if (setsockopt(native(socket), SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout) ==
      SOCKET_ERROR)
    return lastSocketError();
  return kSocketOk;
}

int socketShutdownBoth(SocketHandle socket) {
  // Marked before the shutdown: a receive that the shutdown itself ends (and
  // whose thread may close the socket at once) must already see the mark,
  // or the mark would outlive the socket.
  bool datagram = isDatagramSocket(native(socket));
  if (datagram) ShutDownSockets::instance().add(socket);
  int result = shutdown(native(socket), SD_BOTH) == SOCKET_ERROR ? lastSocketError() : kSocketOk;
  // Woken even when shutdown() objects (an unconnected datagram socket may
  // count as not connected): the blocked receive must end all the same.
  if (datagram) wakeBlockedReceive(native(socket));
  return result;
}

int socketClose(SocketHandle socket) {
  ShutDownSockets::instance().remove(socket);
  if (closesocket(native(socket)) == SOCKET_ERROR) return lastSocketError();
  return kSocketOk;
}

}  // namespace platform
