#pragma once
// The signalling client's TCP connection: an ACE service handler on the I/O
// thread's reactor. It reports the end of its connect attempt to its handler
// through a NewConnectionEvent, then hands every received byte and event to
// its user. It keeps no message state and never deletes itself: its owner
// (the session) closes and deletes it. Every operation runs on the I/O
// thread.
#include "INewConnectionHandler.h"
#include "ITcpConnectionUser.h"
#include "Liveness.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>

#include <string>

namespace halv {

class IOThread;

class TcpConnection : public ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH> {
 public:
  typedef ACE_Svc_Handler<ACE_SOCK_Stream, ACE_NULL_SYNCH> Base;

  static constexpr unsigned kKeepAliveIdleMs = 30000;
  static constexpr unsigned kKeepAliveIntervalMs = 5000;

  // handlerTie: the handler's liveness (see Liveness.h); the end of the
  // connect attempt is told to the handler only while it lives.
  TcpConnection(INewConnectionHandler* handler, IOThread* ioThread, Liveness::Tie handlerTie = Liveness::Tie());
  // ACE's connector can make its own handlers; this library always hands it one.
  TcpConnection() : TcpConnection(nullptr, nullptr) {}
  ~TcpConnection() override;

  int handle_input(ACE_HANDLE handle) override;
  int handle_output(ACE_HANDLE handle) override;
  int handle_exception(ACE_HANDLE handle) override;
  int handle_close(ACE_HANDLE handle, ACE_Reactor_Mask mask) override;
  int handle_signal(int signum, siginfo_t* info, ucontext_t* context) override;
  // Called by the connector once the socket has connected: 0, or -1.
  int open(void* connector) override;
  // ACE's close, kept for the connector: it ends a connect that failed or
  // was cancelled through it. Reports the end like handle_close and closes
  // nothing.
  int close(u_long flags) override;

  // The owner's close: takes the connection out of the reactor for good and
  // closes the socket. Tells nobody. (ACE's close(u_long) above is the
  // connector's.)
  void close();
  // Write interest on or off: 0, or ERR_NULL without a reactor.
  int scheduleWrite();
  int cancelWrite();

  // I/O thread. From now on data, write and close events go to user, while
  // the object behind userTie lives.
  void setUser(ITcpConnectionUser* user, Liveness::Tie userTie);
  // I/O thread. Whether user is the one the connection's events go to.
  bool isUsedBy(const ITcpConnectionUser* user) const { return this->user == user; }

  const std::string& remoteText() const { return remote; }

  // I/O thread. True from a successful open until the connection ends; the
  // session reads it in onNewConnection to tell a completed connect from a
  // failed one. Written by the connection alone.
  bool isOpen = false;

 private:
  void postNewConnection();
  // The one end of the connection, for handle_close and handle_exception.
  void reportEnd();

  ITcpConnectionUser* user = nullptr;  // not owned
  INewConnectionHandler* handler;      // not owned
  IOThread* ioThread;  // not owned
  std::string remote;  // "a.b.c.d:port", set by open
  ACE_INET_Addr remoteAddr;
  Liveness::Tie handlerTie;
  Liveness::Tie userTie;
};

}  // namespace halv
