#include "ClientSessionImp.h"

#include "CallAgent.h"
#include "IClientSessionUser.h"
#include "ICallUser.h"
#include "IOThread.h"
#include "ResultCodes.h"
#include "SecretText.h"
#include "SecretWipe.h"
#include "TcpServer.h"
#include "ThreadProxy.h"
#include "Trace.h"
#include "WendrowPdu.h"

#include <ace/INET_Addr.h>
#include <ace/Log_Msg.h>
#include <ace/Synch_Options.h>

#include <boost/make_shared.hpp>

#include <cstring>
#include <memory>

// op is joined to the class prefix as adjacent string literals, so it must be a literal itself.
// The ## drops the comma when a trace has no arguments.
#define CS_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\ClientSessionImp", "halv::ClientSessionImp::" op, format, ##__VA_ARGS__)

namespace halv {

// Both addresses are copied, so the caller's structures may go once this returns. A null aux
// becomes all zeros.
ClientSessionImp::ClientSessionImp(boost::shared_ptr<IClientSessionUser> user, ICallUser* callUser, IOThread* ioThread,
                                   const ServerAddr* aux, const ServerAddr* server)
    : SessionBase(callUser, ioThread),
      sessionUser(user),
      ioThread(ioThread),
      threadProxy(boost::make_shared<ThreadProxy>(ioThread)),
      auxAddr(aux ? *aux : ServerAddr{0, 0, 0, 0}),
      serverAddr(*server) {
  CS_TRACE(4, "ClientSessionImp", "ClientSessionImp server addr %d:%d.", traceInt(serverAddr.ip),
           traceInt(serverAddr.port));
}

ClientSessionImp::~ClientSessionImp() {
  // Has to come first: jobs that login queued carry this tie, and closing the connector below can
  // still report an end through it.
  closeLiveness();
  HALV_ASSERT_IN_LOOP(ioThread);
  CS_TRACE(4, "~ClientSessionImp", "ClientSessionImp destroyed.");
  if (connector) {
    // The connect in progress ends here; the end it reports finds the
    // session's liveness closed and is told to nobody.
    connector->close();
    delete connector;
    connector = nullptr;
  }
  // The string's own destructor would free the bytes without overwriting them.
  wipeSecret(password);
}

int ClientSessionImp::login(const std::string& name, const std::string& secret) {
  if (name.size() >= sizeof(LoginRqst{}.userName) || secret.size() >= sizeof(LoginRqst{}.password)) {
    CS_TRACE(2, "login", "session login, user name (%u bytes) or password (%u bytes) too long.",
             static_cast<unsigned>(name.size()), static_cast<unsigned>(secret.size()));
    return ERR_FAILED;
  }
  auto held = std::make_shared<SecretText>(secret);
  return threadProxy->runInLoop(Liveness::guarded(tie(),
                                                  [this, name, held] {
                                                    int rc = loginInLoop(name, held->value());
                                                    held->wipe();
                                                    return rc;
                                                  }),
                                [] { CS_TRACE(4, "login", "session login, to proxy."); });
}

int ClientSessionImp::loginInLoop(const std::string& name, const std::string& secret) {
  HALV_ASSERT_IN_LOOP(ioThread);
  CS_TRACE(4, "login", "session login, in io thread.");
  if (loggedIn) {
    CS_TRACE(3, "login", "already login.");
    return 0;
  }
  wipeSecret(password);
  userName = name;
  password = secret;
  if (connector) return 0;  // the request sent when that connect succeeds carries the new name
  if (connection) {
    // Connected but refused: this login starts over on a connection of its own.
    connection->close();
    delete connection;
    connection = nullptr;
  }
  connection = new TcpConnection(this, ioThread, tie());
  connector = new Connector(ioThread->reactor(), ACE_NONBLOCK);
  ACE_INET_Addr remote(static_cast<u_short>(serverAddr.port & 0xFFFF), static_cast<ACE_UINT32>(serverAddr.ip));
  char dotted[32] = {};
  remote.get_host_addr(dotted, sizeof dotted);
  CS_TRACE(5, "login", "start connecting [%s:%d]...", dotted, static_cast<int>(serverAddr.port & 0xFFFF));
  ACE_Synch_Options options(ACE_Synch_Options::USE_REACTOR, ACE_Time_Value(kConnectTimeoutSeconds, 0));
  TcpConnection* handler = connection;
  int rc = connector->connect(handler, remote, options, ACE_sap_any_cast(const ACE_INET_Addr&), 1, O_RDWR, 0);
  CS_TRACE(5, "login", " connect return: %d", rc);
  return rc != 0 ? ERR_FAILED : 0;
}

void ClientSessionImp::reserved() {}

void ClientSessionImp::onNewConnection(TcpConnection* newConnection) {
  HALV_ASSERT_IN_LOOP(ioThread);
  CS_TRACE(4, "onNewConnection", "ClientSession new connection");
  if (connector) {
    connector->close();
    delete connector;
    connector = nullptr;
  }
  if (newConnection != connection) return;  // not this session's current attempt
  if (!newConnection->isOpen) {
    CS_TRACE(2, "onNewConnection", "connect failed.");
    // Gone before the user hears of it, so that a login from inside the
    // callback starts cleanly.
    delete connection;
    connection = nullptr;
    if (sessionUser) sessionUser->onLogin(0, 0, ERR_CONNECTION);
    return;
  }
  startStream(newConnection);
  sendLoginRequest();
}

void ClientSessionImp::sendLoginRequest() {
  char message[PDU_HEADER_SIZE + LOGIN_RQST_SIZE];
  // Zeroed, like the request below, so that unused field bytes go out as zeros and not as old
  // stack contents.
  std::memset(message, 0, sizeof message);
  writePduHeader(message, PDU_LOGIN_RQST, LOGIN_RQST_SIZE);
  LoginRqst request;
  std::memset(&request, 0, sizeof request);
  // The + 1 copies the terminator too: "pc-client" is 9 bytes and 10 are copied.
  std::memcpy(request.userName, userName.c_str(), userName.size() + 1);
  std::memcpy(request.password, password.c_str(), password.size() + 1);
  encodeLoginRqst(message + PDU_HEADER_SIZE, request);
  int rt = send(message, sizeof message);
  // Both stack copies hold the password, so they are wiped whatever send returned, and before the
  // user's callback runs.
  wipeSecret(&request, sizeof request);
  wipeSecret(message, sizeof message);
  if (rt != 0 && sessionUser) sessionUser->onError(rt);
  CS_TRACE(4, "onNewConnection", "session, sending login rqst, rt=%d\n", rt);
}

void ClientSessionImp::onMessage(const char* data, unsigned length) {
  HALV_ASSERT_IN_LOOP(ioThread);
  PduHeader header;
  if (decodePduHeader(data, length, header) != 0) {
    CS_TRACE(2, "onMessage", "session recv message (len=%d), decode base failed.", static_cast<int>(length));
    return;
  }
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("session recv message: %d\n"), traceInt(header.type)));
  const char* body = data + PDU_HEADER_SIZE;
  // The subtraction is unsigned and would wrap for a length below the header size, so the return
  // on a failed header decode must stay ahead of it.
  unsigned bodyLength = length - PDU_HEADER_SIZE;
  // The handlers' return codes are dropped here; the session user learns of failures through
  // onError, called inside them.
  switch (header.type) {
    case PDU_LOGIN_RSP: handleLoginRsp(body, bodyLength); break;
    case PDU_SETUP_CALL_RSP: handleSetupCallRsp(body, bodyLength); break;
    case PDU_MODIFY_CALL_RQST: handleModifyCallRqst(body, bodyLength); break;
    case PDU_HANGUP_CALL_RQST: handleHangupCallRqst(body, bodyLength); break;
    case PDU_REQUEST_IFRAME_RQST: handleRequestIFrameRqst(body, bodyLength); break;
    default: break;  // not for the client
  }
}

int ClientSessionImp::handleLoginRsp(const char* body, unsigned length) {
  HALV_ASSERT_IN_LOOP(ioThread);
  LoginRsp response;
  int rc = decodeLoginRsp(body, length, response);
  if (rc != 0) {
    if (sessionUser) sessionUser->onError(ERR_DECODE);
    return rc;
  }
  // Without a session user the response is dropped before any state changes, so the session does
  // not become logged in.
  if (!sessionUser) return 0;
  // A refusal with a text carries no ids.
  bool withIds = response.result != ERR_LOGIN_WITH_TEXT;
  std::uint32_t newSessionId = withIds ? response.ids.sessionId : 0;
  extraId = withIds ? response.ids.extraId : 0;
  // The id is stored before the flag because createCall, on another thread, tests loggedIn first
  // and then reads sessionId. Both are set before onLogin, so the callback may create calls at
  // once.
  sessionId = newSessionId;
  loggedIn = response.result == 0;
  sessionUser->onLogin(newSessionId, extraId, response.result);
  return 0;
}

void ClientSessionImp::onSessionClose(int reason) {
  HALV_ASSERT_IN_LOOP(ioThread);
  CS_TRACE(4, "onSessionClose", "session close for reason %d.", reason);
  if (sessionUser) sessionUser->onError(reason);
}

// ---- calls ----

boost::shared_ptr<Call> ClientSessionImp::createCall(ICallUser* user) {
  CS_TRACE(4, "createCall", "session create call.");
  if (!loggedIn) {
    CS_TRACE(2, "createCall", "not login!");
    return boost::shared_ptr<Call>();
  }
  // fetch_add returns the value before the increment, so racing callers get different numbers.
  // After 4294967295 the counter gives 0, and the second fetch below then takes the next number, 1
  // if no other thread got there first.
  std::uint32_t seq = nextCallSeq.fetch_add(1);
  if (seq == 0) seq = nextCallSeq.fetch_add(1);  // the counter wrapped: 0 is never a call
  CallBase id{sessionId.load(), seq};
  boost::shared_ptr<Call> call =
      CallAgent::create(user, id.sessionId, id.callSeq, static_cast<SessionBase*>(this), tie(), ioThread, threadProxy);
  // Added before the caller gets the call and can send its setup, so the response will find it in
  // the table.
  addCall(id, call);
  return call;
}

void ClientSessionImp::destroyCall(boost::shared_ptr<Call> call) {
  if (!call) return;
  // Only the table's share is dropped, and no hang-up is sent. Other holders keep the call alive,
  // but a later server message with this id is reported as ERR_UNKNOWN_CALL.
  const CallBase id = call->callId();
  CS_TRACE(4, "destroyCall", "session destroy call [%d:%d]", traceInt(id.sessionId), traceInt(id.callSeq));
  removeCall(id);
}

// minimum must cover what the caller reads at fixed offsets afterwards, since those reads make no
// length check of their own.
int ClientSessionImp::decodeCallBody(const char* body, unsigned length, unsigned minimum, CallBase& id) {
  if (!body) return ERR_NULL;
  if (length < minimum) return ERR_TOO_SHORT;
  return decodeCallBase(body, length, id);
}

// The session user is told ERR_DECODE for whatever decoding failure occurred, while the return
// value keeps the specific code.
template <typename Deliver>
int ClientSessionImp::deliverToCall(int decoded, const CallBase& id, Deliver deliver) {
  HALV_ASSERT_IN_LOOP(ioThread);
  if (decoded != 0) {
    if (sessionUser) sessionUser->onError(ERR_DECODE);
    return decoded;
  }
  // Tested before the lookup, so without a call user even an unknown id goes unreported.
  if (!callUser) return 0;
  boost::shared_ptr<Call> call = findCall(id);  // held for the whole callback
  if (!call) {
    if (sessionUser) sessionUser->onError(ERR_UNKNOWN_CALL);
    return ERR_UNKNOWN_CALL;
  }
  deliver(call);
  return 0;
}

int ClientSessionImp::handleSetupCallRsp(const char* body, unsigned length) {
  CallBase id{};
  _MediaDesp media;
  int status = 0;
  int rc = decodeCallBody(body, length, SETUP_CALL_RSP_MIN_SIZE, id);
  if (rc == 0) {
    // Read as unsigned and turned signed, so 0xFFFFFFFF on the wire becomes a status of -1.
    status = static_cast<std::int32_t>(readU32(body + SETUP_CALL_RSP_STATUS_OFFSET));
    // The description is decoded whatever the status is, so a rejection whose description fails to
    // decode arrives as onError and not as onCallRejected.
    rc = decodeMediaDesp(body + SETUP_CALL_RSP_MEDIA_OFFSET, length - SETUP_CALL_RSP_MEDIA_OFFSET, media);
  }
  // Capturing locals by reference works because deliverToCall runs the lambda before it returns;
  // it must not be stored or posted.
  return deliverToCall(rc, id, [&](const boost::shared_ptr<Call>& call) {
    if (status == 0)
      callUser->onCallAccepted(call, media);
    else
      callUser->onCallRejected(call, status);
  });
}

int ClientSessionImp::handleHangupCallRqst(const char* body, unsigned length) {
  CallBase id{};
  int rc = decodeCallBody(body, length, CALL_BASE_SIZE, id);
  return deliverToCall(rc, id, [&](const boost::shared_ptr<Call>& call) {
    CS_TRACE(4, "handleHangupCallRqst", "handleHangupCallRqst callid:%d", traceInt(id.sessionId));
    // The handler leaves the call in the table; taking it out is destroyCall's work.
    callUser->onCallEnd(call, REASON_HANGUP);
  });
}

int ClientSessionImp::handleModifyCallRqst(const char* body, unsigned length) {
  CallBase id{};
  _MediaDesp media;
  int rc = decodeCallBody(body, length, CALL_MEDIA_BODY_SIZE, id);
  // Runs only once the body has reached CALL_MEDIA_BODY_SIZE; a shorter one keeps its earlier
  // error code.
  if (rc == 0) rc = decodeMediaDesp(body + CALL_MEDIA_OFFSET, length - CALL_MEDIA_OFFSET, media);
  return deliverToCall(rc, id, [&](const boost::shared_ptr<Call>& call) {
    CS_TRACE(4, "handleModifyCallRqst", "handleModifyCallRqst callid:%d type:%d (w,h):(%d,%d)", traceInt(id.sessionId),
             traceInt(media.type), traceInt(media.params2.width), traceInt(media.params2.height));
    callUser->onCallUpdate(call, media);
  });
}

int ClientSessionImp::handleRequestIFrameRqst(const char* body, unsigned length) {
  CallBase id{};
  int rc = decodeCallBody(body, length, CALL_BASE_SIZE, id);
  // This message carries nothing beyond the CallBase, so CALL_BASE_SIZE is the whole minimum.
  return deliverToCall(rc, id, [&](const boost::shared_ptr<Call>& call) { callUser->onRequestIFrame(call); });
}

}  // namespace halv
