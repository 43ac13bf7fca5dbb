/*
 * Delivers a connect result while holding the handler's guard, so the handler's close() on another
 * thread waits until the callback returns.
 */
#include "NewConnectionEvent.h"

namespace halv {

NewConnectionEvent::NewConnectionEvent(INewConnectionHandler* handler, TcpConnection* connection,
                                       Liveness::Tie handlerTie)
    : handler(handler), connection(connection), handlerTie(std::move(handlerTie)) {}

int NewConnectionEvent::run() {
  Liveness::Guard alive(handlerTie);
  if (handler && alive) handler->onNewConnection(connection);
  return 0;
}

}  // namespace halv
