#pragma once

namespace halv {

class TcpConnection;

// Told, on the I/O thread, that a connect attempt has ended: the connection
// is open (success) or not (failure or time-out).
class INewConnectionHandler {
 public:
  virtual void onNewConnection(TcpConnection* connection) = 0;

 protected:
  ~INewConnectionHandler() = default;  // never deleted through this interface
};

}  // namespace halv

#include <boost/shared_ptr.hpp>

#include <atomic>

namespace halv {

// A handler's liveness, shared with every event that will call it: the
// handler clears it as it goes, so that an event that runs later does
// nothing. Read and cleared on the I/O thread.
typedef boost::shared_ptr<std::atomic<bool>> HandlerLiveness;

}  // namespace halv
