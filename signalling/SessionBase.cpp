#include "SessionBase.h"

#include "ICallUser.h"
#include "ReactorThread.h"
#include "ResultCodes.h"
#include "SessionTrace.h"
#include "TcpServer.h"

#include <cstring>
#include <vector>

namespace halv {

SessionBase::SessionBase(ICallUser* callUser, ReactorThread* loopThread) : callUser(callUser), loopThread(loopThread) {}

SessionBase::~SessionBase() {
  closeLiveness();
  HALV_ASSERT_IN_LOOP(loopThread);
  cancelIdleTimer();
  if (connection) {
    connection->close();
    delete connection;
    connection = nullptr;
  }
  sending.clear();
  calls.clear();
}

// ---- receiving ----

// How the framer hands its results to the session.
class SessionBase::FramerSink : public MessageFramer::Sink {
 public:
  explicit FramerSink(SessionBase& session) : session(session) {}
  bool takesMessages() const override { return !session.closed; }
  void onMessage(const char* data, unsigned length) override { session.onMessage(data, length); }
  void onOversized(std::uint32_t length) override { session.protocolError(length); }

 private:
  SessionBase& session;
};

void SessionBase::protocolError(std::uint32_t length) {
  SB_TRACE(2, "onData", "session recv message (length=%u) longer than %u bytes, closing.", length, kPartBufferSize);
  framer.reset();
  onError(ERR_DECODE);
}

void SessionBase::onData(const char* data, unsigned length) {
  HALV_ASSERT_IN_LOOP(loopThread);
  SB_TRACE(5, "onData", "session recv %d bytes", static_cast<int>(length));
  FramerSink sink(*this);
  framer.feed(data, length, sink);
}

// ---- the stream ----

void SessionBase::startStream(TcpConnection* newConnection) {
  HALV_ASSERT_IN_LOOP(loopThread);
  connection = newConnection;
  framer.reset();
  sending.clear();
  closed = false;
  newConnection->setUser(this, tie());
}

bool SessionBase::hasStream() const {
  return connection && connection->isUsedBy(this);
}

// ---- sending ----

int SessionBase::send(const char* data, unsigned length) {
  HALV_ASSERT_IN_LOOP(loopThread);
  // A connection still connecting is not the session's yet: the login
  // request goes first on it.
  if (!hasStream()) {
    SB_TRACE(2, "send", "session send, no connection!");
    return ERR_NULL;
  }
  // A close under way (a callback of it sends): the socket is broken, and a
  // write would only start the close again.
  if (closed) return ERR_CONNECTION;
  if (sending.accept(data, length) != 0) return ERR_FAILED;
  onWrite(0);
  return 0;
}

int SessionBase::onWrite(int) {
  HALV_ASSERT_IN_LOOP(loopThread);
  if (closed) return ERR_CONNECTION;
  int result = doSend();
  if (result < 0) return onError(ERR_CONNECTION);
  return result;
}

int SessionBase::doSend() { return sending.doSend(*connection); }

// ---- closing ----

int SessionBase::onClose(int reason) {
  HALV_ASSERT_IN_LOOP(loopThread);
  // Once closing has begun, a close from inside it (a callback whose send
  // met the broken socket) returns at once: each call ends once and the
  // session reports its close once.
  if (closed) return 0;
  closed = true;
  SB_TRACE(4, "onClose", "session onClose for reason %d.", reason);
  // From copies, in key order: a callback may destroy any call meanwhile.
  std::vector<boost::shared_ptr<Call>> ending = calls.snapshot();
  if (callUser)
    for (const auto& call : ending) callUser->onCallEnd(call, reason);
  calls.clear();
  ending.clear();
  cancelIdleTimer();
  if (connection) {
    connection->close();
    delete connection;
    connection = nullptr;
  }
  onSessionClose(reason);
  return 0;
}

int SessionBase::onError(int reason) {
  HALV_ASSERT_IN_LOOP(loopThread);
  SB_TRACE(2, "onError", "session onError for reason %d.", reason);
  return onClose(reason);
}

void SessionBase::cancelIdleTimer() {
  if (m_tidIdle1 == -1) return;
  if (loopThread) loopThread->cancelTimer(m_tidIdle1);
  m_tidIdle1 = -1;
}

int SessionBase::handle_timeout(const ACE_Time_Value&, const void* act) {
  HALV_ASSERT_IN_LOOP(loopThread);
  if (act && *static_cast<const long*>(act) == m_tidIdle1) {
    SB_TRACE(4, "handle_timeout", "session idle timeout %d m_tidIdle1.", traceInt(sessionId.load()));
    m_tidIdle1 = -1;
  }
  return 0;
}

int SessionBase::handle_signal(int, siginfo_t*, ucontext_t*) { return -1; }

int SessionBase::run() { return 0; }

// ---- call table ----

void SessionBase::addCall(const CallBase& id, boost::shared_ptr<Call> call) { calls.add(id, std::move(call)); }

void SessionBase::removeCall(const CallBase& id) { calls.remove(id); }

boost::shared_ptr<Call> SessionBase::findCall(const CallBase& id) { return calls.find(id); }

std::size_t SessionBase::callCount() { return calls.size(); }

}  // namespace halv
