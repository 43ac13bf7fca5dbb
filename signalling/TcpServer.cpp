#include "TcpServer.h"

#include "IOThread.h"
#include "NewConnectionEvent.h"
#include "ResultCodes.h"
#include "Trace.h"

#include "platform/socket_errors.h"
#include "platform/tcp_keepalive.h"

#include <ace/Reactor.h>
#include <ace/os_include/netinet/os_tcp.h>

#define TCP_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\TcpServer", "halv::TcpConnection::" op, format, ##__VA_ARGS__)

namespace halv {

namespace {
int handleInt(ACE_HANDLE h) { return traceInt(h); }
// The socket as the platform layer takes it (an integer or a pointer, by system).
std::intptr_t socketOf(ACE_HANDLE h) { return (std::intptr_t)(h); }
}  // namespace

TcpConnection::TcpConnection(INewConnectionHandler* handler, IOThread* ioThread, Liveness::Tie handlerTie)
    : Base(nullptr, nullptr, ioThread ? ioThread->reactor() : nullptr),
      handler(handler),
      ioThread(ioThread),
      handlerTie(std::move(handlerTie)) {}

TcpConnection::~TcpConnection() {
  HALV_ASSERT_IN_LOOP(ioThread);
  TCP_TRACE(5, "~TcpConnection", "~TcpConnection");
  close();
}

// The user and its tie change together, because each callback checks both before it calls the
// user.
void TcpConnection::setUser(ITcpConnectionUser* newUser, Liveness::Tie newUserTie) {
  HALV_ASSERT_IN_LOOP(ioThread);
  user = newUser;
  userTie = std::move(newUserTie);
}

int TcpConnection::open(void*) {
  HALV_ASSERT_IN_LOOP(ioThread);
  if (isOpen) {
    TCP_TRACE(2, "open", "the connection obj already open!");
    return -1;
  }
  isOpen = true;

  char text[256] = {};
  if (peer().get_remote_addr(remoteAddr) == 0) remoteAddr.addr_to_string(text, sizeof text, 1);
  remote = text;
  TCP_TRACE(5, "open", "New connection from %s fd:%d", remote.c_str(), handleInt(peer().get_handle()));

  if (peer().enable(ACE_NONBLOCK) != 0) TCP_TRACE(2, "open", "can't set socket to NONBLOCK!");
  int on = 1;
  if (peer().set_option(SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0)
    TCP_TRACE(2, "open", "can't set socket SO_KEEPALIVE!");
  // Every message goes out in one write: holding a small one back for the
  // peer's delayed acknowledgement (Nagle) only delays the exchange.
  if (peer().set_option(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
    TCP_TRACE(2, "open", "can't set socket TCP_NODELAY!");
  int rc = platform::setKeepAliveTiming(socketOf(peer().get_handle()), kKeepAliveIdleMs,
                                        kKeepAliveIntervalMs);
  if (rc != 0) {
    TCP_TRACE(2, "open", "WSAIoctl failed: %d/n", rc);
    // Not open after all: the connector's handle_close then reports the
    // attempt as failed, so that the handler hears of it.
    isOpen = false;
    return -1;
  }
  if (!reactor() || reactor()->register_handler(this, ACE_Event_Handler::READ_MASK | ACE_Event_Handler::WRITE_MASK |
                                                          ACE_Event_Handler::EXCEPT_MASK) != 0) {
    TCP_TRACE(2, "open", "new connection, register handle failed.");
    isOpen = false;
    return -1;
  }
  TCP_TRACE(5, "open", "new connection from %s, obj=%x fd:%d", remote.c_str(), traceAddress(this),
            handleInt(peer().get_handle()));
  postNewConnection();
  return 0;
}

int TcpConnection::handle_input(ACE_HANDLE handle) {
  HALV_ASSERT_IN_LOOP(ioThread);
  char* buffer = ioThread->recvBuffer();
  ssize_t n = peer().recv(buffer, IOThread::kRecvBufferSize);
  int error = n < 0 ? platform::lastSocketError() : platform::kSocketOk;  // before a trace line can change it
  TCP_TRACE(6, "handle_input", "connection fd:%d recv %d byte", handleInt(handle), static_cast<int>(n));
  if (n > 0) {
    // The user may close and delete this connection inside onData: nothing
    // of this object is touched afterwards.
    Liveness::Guard alive(userTie);
    if (user && alive) user->onData(buffer, static_cast<unsigned>(n));
    return 0;
  }
  // A readiness report with nothing to read: only an error or the peer's
  // end closes the connection.
  if (n < 0 && platform::isWouldBlock(error)) return 0;
  if (n == 0) {
    TCP_TRACE(5, "handle_input", "Socket fd:%d [%s] closed by peer end .", handleInt(handle), remote.c_str());
  } else {
    TCP_TRACE(2, "handle_input", "Socket fd:%d [%s] read error, will be closed.", handleInt(handle), remote.c_str());
  }
  // -1 makes the reactor drop this handler and call handle_close, which reports the end.
  return -1;
}

int TcpConnection::handle_output(ACE_HANDLE) {
  HALV_ASSERT_IN_LOOP(ioThread);
  Liveness::Guard alive(userTie);
  if (user && alive) user->onWrite(0);
  return 0;
}

int TcpConnection::handle_exception(ACE_HANDLE) {
  HALV_ASSERT_IN_LOOP(ioThread);
  TCP_TRACE(4, "handle_exception", "Connection handle_exception, remote %s", remote.c_str());
  reportEnd();
  return 0;
}

// Replaces ACE's default, which would destroy the handler here; the owner still holds this object
// and deletes it itself.
int TcpConnection::handle_close(ACE_HANDLE handle, ACE_Reactor_Mask) {
  HALV_ASSERT_IN_LOOP(ioThread);
  TCP_TRACE(4, "handle_close", "Connection closed, remote %s fd=%d", remote.c_str(), handleInt(handle));
  reportEnd();
  return 0;
}

void TcpConnection::reportEnd() {
  bool wasOpen = isOpen;
  isOpen = false;
  if (wasOpen) {
    Liveness::Guard alive(userTie);
    if (user && alive) user->onClose(ERR_CONNECTION);  // may delete this connection
  } else if (handler) {
    postNewConnection();
  }
}

int TcpConnection::handle_signal(int, siginfo_t*, ucontext_t*) { return -1; }

int TcpConnection::close(u_long) { return handle_close(peer().get_handle(), ACE_Event_Handler::ALL_EVENTS_MASK); }

void TcpConnection::close() {
  HALV_ASSERT_IN_LOOP(ioThread);
  TCP_TRACE(4, "close", "close connection %x", traceAddress(this));
  if (reactor() && peer().get_handle() != ACE_INVALID_HANDLE)
    reactor()->remove_handler(this, ACE_Event_Handler::ALL_EVENTS_MASK | ACE_Event_Handler::DONT_CALL);
  isOpen = false;
  peer().close();
}

int TcpConnection::scheduleWrite() {
  HALV_ASSERT_IN_LOOP(ioThread);
  // ERR_NULL is negative, so it passes through SendBuffer::write to the session's onWrite, which
  // then closes the session.
  if (!reactor()) return ERR_NULL;
  reactor()->schedule_wakeup(this, ACE_Event_Handler::WRITE_MASK);
  return 0;
}

int TcpConnection::cancelWrite() {
  HALV_ASSERT_IN_LOOP(ioThread);
  if (!reactor()) return ERR_NULL;
  reactor()->cancel_wakeup(this, ACE_Event_Handler::WRITE_MASK);
  return 0;
}

// The handler is told through the I/O thread's event queue, not from inside open or handle_close.
// The event carries the handler's tie, and if it can't be posted it is still owned here and
// deleted.
void TcpConnection::postNewConnection() {
  auto* event = new NewConnectionEvent(handler, this, handlerTie);
  if (!ioThread || ioThread->postEvent(event) != 0) delete event;
}

}  // namespace halv
