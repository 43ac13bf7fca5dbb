#pragma once
// Socket error codes in Windows Sockets numbering, whatever the OS: the host
// sees these numbers from the library, and the POSIX backend maps errno onto
// them in one place.

namespace platform {

enum SocketError : int {
  kSocketOk = 0,
  kWsaEWouldBlock = 10035,
  kWsaENotSock = 10038,
  kWsaEMsgSize = 10040,
  kWsaEAddrInUse = 10048,
  kWsaEAddrNotAvail = 10049,
  kWsaENetUnreach = 10051,
  kWsaEConnAborted = 10053,
  kWsaEConnReset = 10054,
  kWsaEShutdown = 10058,
  kWsaEConnRefused = 10061,
  kWsaEInval = 10022,
  kWsaEAcces = 10013,
  kWsaEHostUnreach = 10065,
};

// The calling thread's last socket error, in Windows Sockets numbering.
int lastSocketError();

// True for the would-block code of either numbering (10035, or the OS's own
// EAGAIN/EWOULDBLOCK), so that callers holding a raw errno still match.
bool isWouldBlock(int error);

}  // namespace platform
