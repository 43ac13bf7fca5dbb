/*
 * Reports POSIX socket failures in Windows Sockets numbering. The error is taken from errno, so it
 * must be fetched before another call can overwrite it.
 */
#include "platform/socket_errors.h"

#include <cerrno>

namespace platform {

namespace {

// The one map from errno to Windows Sockets numbering.
int mapErrno(int e) {
  switch (e) {
    case 0: return kSocketOk;
    case EAGAIN: return kWsaEWouldBlock;
#if EWOULDBLOCK != EAGAIN
    // Where both names share one value, a second case label would not compile.
    case EWOULDBLOCK: return kWsaEWouldBlock;
#endif
    // Windows reports a non-blocking connect still under way as WSAEWOULDBLOCK.
    case EINPROGRESS: return kWsaEWouldBlock;
    case EBADF:
    case ENOTSOCK: return kWsaENotSock;
    case EMSGSIZE: return kWsaEMsgSize;
    case EADDRINUSE: return kWsaEAddrInUse;
    case EADDRNOTAVAIL: return kWsaEAddrNotAvail;
    case ENETUNREACH: return kWsaENetUnreach;
    case ECONNABORTED: return kWsaEConnAborted;
    case ECONNRESET:
    case EPIPE: return kWsaEConnReset;
    case ESHUTDOWN: return kWsaEShutdown;
    case ECONNREFUSED: return kWsaEConnRefused;
    case EINVAL: return kWsaEInval;
    case EACCES:
    case EPERM: return kWsaEAcces;
    case EHOSTUNREACH: return kWsaEHostUnreach;
    default: return 10000 + e;  // no Windows Sockets equivalent: keep it distinct
  }
}

}  // namespace

int lastSocketError() { return mapErrno(errno); }

// Accepts both a mapped error and a raw errno value, so callers may pass either.
bool isWouldBlock(int error) {
  return error == kWsaEWouldBlock || error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace platform
