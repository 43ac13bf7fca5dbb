#include "platform/udp_socket.h"

#include "platform/socket_errors.h"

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

// Where the socket's own wake-up (udpWakeReceive) comes from and goes to:
// its bound address, or loopback for a wildcard binding. False for an
// unbound socket, which has no receive to wake.
bool ownAddress(SOCKET s, sockaddr_in* address) {
  int length = sizeof *address;
  if (getsockname(s, reinterpret_cast<sockaddr*>(address), &length) != 0 || address->sin_port == 0) return false;
  if (address->sin_addr.s_addr == htonl(INADDR_ANY)) address->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return true;
}

// A receive already blocked on a datagram socket is not woken by shutdown()
// on every implementation: Wine completes it only once a datagram arrives.
// The socket therefore sends itself an empty datagram, which nobody else
// can send: it comes from the socket's own address and port.
void sendOwnWakeUp(SOCKET s) {
  sockaddr_in self{};
  if (!ownAddress(s, &self)) return;
  char none = 0;
  sendto(s, &none, 0, 0, reinterpret_cast<sockaddr*>(&self), sizeof self);
}

bool isOwnWakeUp(SOCKET s, int length, const sockaddr_in& from) {
  sockaddr_in self{};
  return length == 0 && ownAddress(s, &self) && from.sin_port == self.sin_port &&
         from.sin_addr.s_addr == self.sin_addr.s_addr;
}

}  // namespace

SocketHandle udpOpen() {
  SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return kInvalidSocket;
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
  if (failure == WSAESHUTDOWN || (failure == kSocketOk && isOwnWakeUp(native(socket), n, from))) {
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

int udpWakeReceive(SocketHandle socket) {
  // The wake-up goes before the shutdown, which may stop the socket's
  // sending.
  sendOwnWakeUp(native(socket));
  if (shutdown(native(socket), SD_BOTH) == SOCKET_ERROR) return lastSocketError();
  return kSocketOk;
}

int socketClose(SocketHandle socket) {
  if (closesocket(native(socket)) == SOCKET_ERROR) return lastSocketError();
  return kSocketOk;
}

}  // namespace platform
