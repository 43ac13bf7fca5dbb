#pragma once

namespace halv {

// The session's callbacks, implemented by the controller. Called on the I/O
// thread only.
class IClientSessionUser {
 public:
  virtual ~IClientSessionUser() {}
  // A LoginRsp arrived (the server's ids and result), or the connect failed
  // or timed out (0, 0, ERR_CONNECTION).
  virtual void onLogin(unsigned sessionId, unsigned extraId, const int& result) = 0;
  // A message failed to decode (ERR_DECODE), named an unknown call
  // (ERR_UNKNOWN_CALL), the login request could not be sent, or the
  // connection closed (the close reason).
  virtual void onError(const int& reason) = 0;
};

}  // namespace halv
