#pragma once

namespace halv {

// Receives a connection's data and events, on the I/O thread.
class ITcpConnectionUser {
 public:
  // One successful read; the data lives only during the call.
  virtual void onData(const char* data, unsigned length) = 0;
  // The socket can take more data.
  virtual int onWrite(int unused) = 0;
  // The connection ended (peer close, read error, exception): ERR_CONNECTION.
  virtual int onClose(int reason) = 0;
  // Never called by the connection; the user reports its own failures here.
  virtual int onError(int reason) = 0;
  virtual ~ITcpConnectionUser() {}
};

}  // namespace halv
