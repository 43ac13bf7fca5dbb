#pragma once
// One login session with one signalling server: connects with a 3-second
// time-out, sends the login request, takes the login response, keeps the
// session's calls and hands the server's call messages to the call user.
//
// Threads: login may be called on any thread (off the I/O thread it posts
// itself); createCall and destroyCall run on the calling thread; everything
// else, the callbacks included, runs on the I/O thread. The session is
// deleted on the I/O thread (destroySession).
#include "ClientSession.h"
#include "INewConnectionHandler.h"
#include "ServerAddr.h"
#include "SessionBase.h"

#include <ace/Connector.h>
#include <ace/SOCK_Connector.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <string>

namespace halv {

class IClientSessionUser;
class IOThread;
class TcpConnection;
class ThreadProxy;

class ClientSessionImp : public ClientSession, public INewConnectionHandler, public SessionBase {
 public:
  typedef ACE_Connector<TcpConnection, ACE_SOCK_Connector> Connector;

  static constexpr int kConnectTimeoutSeconds = 3;

  ClientSessionImp(boost::shared_ptr<IClientSessionUser> user, ICallUser* callUser, IOThread* ioThread,
                   const ServerAddr* auxAddr, const ServerAddr* serverAddr);
  // I/O thread. A connect in progress is cancelled; no callback follows.
  ~ClientSessionImp() override;

  // A user name of more than 255 bytes or a password of more than 127 does
  // not fit its field: ERR_FAILED at once, on any thread, nothing sent.
  int login(const std::string& userName, const std::string& password) override;
  void reserved() override;
  boost::shared_ptr<Call> createCall(ICallUser* callUser) override;
  void destroyCall(boost::shared_ptr<Call> call) override;

  void onNewConnection(TcpConnection* connection) override;
  void onMessage(const char* data, unsigned length) override;
  void onSessionClose(int reason) override;

  int handleLoginRsp(const char* body, unsigned length);
  int handleSetupCallRsp(const char* body, unsigned length);
  int handleHangupCallRqst(const char* body, unsigned length);
  int handleModifyCallRqst(const char* body, unsigned length);
  int handleRequestIFrameRqst(const char* body, unsigned length);

  // Diagnostics and tests.
  bool isLoggedIn() const { return loggedIn.load(); }
  std::uint32_t currentSessionId() const { return sessionId.load(); }
  void setNextCallSeq(std::uint32_t seq) { nextCallSeq.store(seq); }
  bool isConnecting() const { return connector != nullptr; }

 private:
  // The body of a call message: its CallBase, once the body is at least
  // minimum bytes. 0 or the failure's code.
  static int decodeCallBody(const char* body, unsigned length, unsigned minimum, CallBase& id);
  // The common end of the call-message handlers: reports a failed decode or
  // an unknown call to the session user, else hands the call to deliver.
  template <typename Deliver>
  int deliverToCall(int decoded, const CallBase& id, Deliver deliver);
  void sendLoginRequest();
  // login's work, on the I/O thread.
  int loginInLoop(const std::string& userName, const std::string& password);

  boost::shared_ptr<IClientSessionUser> sessionUser;
  IOThread* ioThread;  // not owned
  boost::shared_ptr<ThreadProxy> threadProxy;
  std::string userName;
  std::string password;
  std::uint32_t extraId = 0;
  ServerAddr auxAddr;
  ServerAddr serverAddr;
  Connector* connector = nullptr;  // owned while a connect is in progress
  std::atomic<std::uint32_t> nextCallSeq{1};
};

}  // namespace halv
