#include "platform/socket_errors.h"

#include <winsock2.h>

#include <cerrno>

namespace platform {

// Windows Sockets already numbers its errors the way the header does.
int lastSocketError() { return WSAGetLastError(); }

// ACE hands the Windows Sockets code over in errno, but a caller may also
// hold the runtime's own EAGAIN or EWOULDBLOCK (140 in MinGW's numbering).
bool isWouldBlock(int error) { return error == kWsaEWouldBlock || error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace platform
