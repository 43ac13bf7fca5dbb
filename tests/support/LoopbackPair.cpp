/*
 * Connects two loopback TCP sockets to each other through a short-lived acceptor on a port the
 * system picks, then lets a test read what arrives at one end. A failure in the constructor
 * returns early with connected still false. readServerExactly repeats readServer in slices of at
 * most 100 ms and returns what it has when time runs out.
 */
#include "LoopbackPair.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/Time_Value.h>

#include <chrono>

namespace halvtest {

LoopbackPair::LoopbackPair() {
  ACE_INET_Addr any(static_cast<u_short>(0), "127.0.0.1");
  ACE_SOCK_Acceptor acceptor;
  if (acceptor.open(any, 1) != 0) return;
  ACE_INET_Addr bound;
  acceptor.get_local_addr(bound);
  ACE_SOCK_Connector connector;
  ACE_Time_Value timeout(5);
  if (connector.connect(clientEnd, bound, &timeout) != 0) return;
  // accept can follow connect on one thread because the backlog lets the system finish the
  // handshake first.
  if (acceptor.accept(serverEnd, nullptr, &timeout) != 0) return;
  acceptor.close();
  connected = true;
}

LoopbackPair::~LoopbackPair() {
  clientEnd.close();
  serverEnd.close();
}

ACE_HANDLE LoopbackPair::releaseClient() {
  ACE_HANDLE h = clientEnd.get_handle();
  // Leaves the destructor's close without a descriptor; the caller now owns the handle.
  clientEnd.set_handle(ACE_INVALID_HANDLE);
  return h;
}

void LoopbackPair::shrinkBuffers(int clientSendBytes, int serverReceiveBytes) {
  clientEnd.set_option(SOL_SOCKET, SO_SNDBUF, &clientSendBytes, sizeof clientSendBytes);
  serverEnd.set_option(SOL_SOCKET, SO_RCVBUF, &serverReceiveBytes, sizeof serverReceiveBytes);
}

std::string LoopbackPair::readServer(std::size_t max, int timeoutMs) {
  std::string out(max, '\0');
  ACE_Time_Value timeout(0, timeoutMs * 1000);
  ssize_t n = serverEnd.recv(&out[0], max, &timeout);
  // A time-out, an error and a closed peer all give an empty string.
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

std::string LoopbackPair::readServerExactly(std::size_t n, int timeoutMs) {
  std::string out;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (out.size() < n && std::chrono::steady_clock::now() < deadline) out += readServer(n - out.size(), 100);
  return out;
}

}  // namespace halvtest
