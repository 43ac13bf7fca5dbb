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

