#pragma once
#include "IEvent.h"
#include "INewConnectionHandler.h"

namespace halv {

class TcpConnection;

// Carries the end of a connect attempt to the I/O thread's queue.
class NewConnectionEvent : public IEvent {
 public:
  NewConnectionEvent(INewConnectionHandler* handler, TcpConnection* connection, HandlerLiveness liveness);
  // Calls handler->onNewConnection(connection), unless there is no handler
  // or the handler has gone since the event was made.
  int run() override;  // I/O thread

 private:
  INewConnectionHandler* handler;  // not owned
  TcpConnection* connection;       // not owned
  HandlerLiveness liveness;        // empty: the handler's life is not tracked
};

}  // namespace halv
