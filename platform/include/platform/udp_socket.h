#pragma once
// IPv4 UDP sockets for discovery and the media stand-in. Every function may be
// called on any thread; a socket is used by one receiving thread at a time.
// Addresses are IPv4 in host byte order (a.b.c.d has a in bits 24-31).
// Errors are Windows Sockets codes (platform/socket_errors.h).
#include "platform/socket_handle.h"

#include <cstddef>
#include <cstdint>

namespace platform {

// socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP); kInvalidSocket on failure.
SocketHandle udpOpen();

// Binds to the wildcard address and port. 0, or the error code
// (kWsaEAddrInUse when another socket holds the port).
int udpBind(SocketHandle socket, std::uint16_t port);

// The local port the socket is bound to, 0 when unknown.
std::uint16_t udpLocalPort(SocketHandle socket);

// SO_BROADCAST on or off. 0, or the error code.
int udpSetBroadcast(SocketHandle socket, bool on);

// Stops ICMP port-unreachable reports from failing later receives with a
// connection reset (Windows' SIO_UDP_CONNRESET). POSIX sockets never report
// them on an unconnected socket: nothing to switch, 0.
int udpDisableConnReset(SocketHandle socket);

// Sends one datagram. 0 when all bytes went, else the error code.
int udpSendTo(SocketHandle socket, std::uint32_t ip, std::uint16_t port, const void* data, std::size_t length);

// Receives one datagram into buffer. Returns the byte count, or -1 with
// *error set: kWsaEMsgSize when the datagram was longer than capacity (its
// first capacity bytes are in buffer and the rest is lost), kWsaEConnReset,
// or whatever ended the receive (a shut-down or closed socket gives an error
// other than those two). fromIp may be null.
int udpReceiveFrom(SocketHandle socket, void* buffer, std::size_t capacity, std::uint32_t* fromIp, int* error);

// Bounds every later receive on the socket to ms milliseconds; a receive
// that times out fails with kWsaEWouldBlock (POSIX) or the system's
// time-out code. 0, or the error code.
int udpSetReceiveTimeout(SocketHandle socket, unsigned ms);

// Ends the receiving on a datagram socket: a receive blocked on it (or,
// when none is, the next one) fails with kWsaEShutdown, and so does every
// receive after it. Where the system's shutdown does not wake a receive
// that is already blocked (Wine's does not), the socket is also sent an
// empty datagram from its own address, which the receive takes for that
// end. The socket stays open for its owner to close, which must not happen
// while this runs. 0, or the error code of the shutdown (an unconnected
// socket may count as not connected: the receive ends all the same).
int udpWakeReceive(SocketHandle socket);

// Closes the socket. 0, or the error code.
int socketClose(SocketHandle socket);

}  // namespace platform
