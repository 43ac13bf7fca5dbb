/*
 * Binds a TCP socket to loopback port 0, so that the system picks a free port, and reads the
 * number back; any failed step leaves boundPort at 0.
 */
#include "ClosedTcpPort.h"

#include "AceRuntime.h"

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_socket.h>

namespace halvtest {

ClosedTcpPort::ClosedTcpPort() {
  ensureAceStarted();  // starts Windows Sockets on Windows
  if (holder.open(SOCK_STREAM, PF_INET, 0, 0) != 0) return;
  ACE_INET_Addr any(static_cast<u_short>(0), "127.0.0.1");
  if (ACE_OS::bind(holder.get_handle(), static_cast<sockaddr*>(any.get_addr()), any.get_size()) != 0) return;
  ACE_INET_Addr bound;
  if (holder.get_local_addr(bound) == 0) boundPort = bound.get_port_number();
}

ClosedTcpPort::~ClosedTcpPort() { holder.close(); }

}  // namespace halvtest
