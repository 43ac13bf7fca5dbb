#include "NewConnectionEvent.h"

namespace halv {

NewConnectionEvent::NewConnectionEvent(INewConnectionHandler* handler, TcpConnection* connection,
                                       HandlerLiveness liveness)
    : handler(handler), connection(connection), liveness(liveness) {}

int NewConnectionEvent::run() {
  if (handler && (!liveness || liveness->load())) handler->onNewConnection(connection);
  return 0;
}

}  // namespace halv
