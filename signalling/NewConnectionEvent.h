#pragma once
#include "IEvent.h"
#include "INewConnectionHandler.h"
#include "Liveness.h"

namespace halv {

class TcpConnection;

// Carries the end of a connect attempt to the I/O thread's queue.
class NewConnectionEvent : public IEvent {
 public:
  // handlerTie: the handler's liveness (see Liveness.h).
  NewConnectionEvent(INewConnectionHandler* handler, TcpConnection* connection, Liveness::Tie handlerTie);
  // Calls handler->onNewConnection(connection), unless there is no handler
  // or the handler has gone since the event was made.
  int run() override;  // I/O thread

 private:
  INewConnectionHandler* handler;  // not owned
  TcpConnection* connection;       // not owned
  Liveness::Tie handlerTie;
};

}  // namespace halv
