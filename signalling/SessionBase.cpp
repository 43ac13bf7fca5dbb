#include "SessionBase.h"

#include "ICallUser.h"
#include "ReactorThread.h"
#include "ResultCodes.h"
#include "TcpServer.h"
#include "Trace.h"

#include "platform/socket_errors.h"
#include "platform/stream_send_flags.h"

#include <cstring>
#include <limits>

#define SB_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\SessionBase", "halv::SessionBase::" op, format, ##__VA_ARGS__)

namespace halv {

namespace {
// A message is its header and the body length the header names; computed
// wide, so that no length overflows.
std::uint64_t messageSize(const char* header) { return PDU_HEADER_SIZE + std::uint64_t{readU32(header + PDU_LENGTH_OFFSET)}; }
}  // namespace

SessionBase::SessionBase(ICallUser* callUser, ReactorThread* loopThread)
    : callUser(callUser), sendBlock(new ACE_Message_Block(kSendBlockSize)), loopThread(loopThread) {
  sendQueue.high_water_mark(kSendQueueLimit);
  sendQueue.low_water_mark(kSendQueueLimit);
}

SessionBase::~SessionBase() {
  closeLiveness();
  HALV_ASSERT_IN_LOOP(loopThread);
  cancelIdleTimer();
  if (connection) {
    connection->closeSocket();
    delete connection;
    connection = nullptr;
  }
  sendBlock->release();
  sendBlock = nullptr;
  sendQueue.flush();
  CallTable dropped;
  {
    std::lock_guard<std::mutex> guard(callsLock);
    dropped.swap(calls);
  }
}

// ---- receiving ----

void SessionBase::setBufferState(int state) {
  if (state == bufferState) return;
  SB_TRACE(4, "setBufferState", "BufferState from %d to %d", bufferState, state);
  bufferState = state;
}

void SessionBase::appendPart(const char* data, unsigned length) {
  std::memcpy(partBuffer + partLength, data, length);
  partLength += length;
}

void SessionBase::protocolError(std::uint32_t length) {
  SB_TRACE(2, "onData", "session recv message (length=%u) longer than %u bytes, closing.", length, kPartBufferSize);
  partLength = 0;
  setBufferState(BS_IDLE);
  onError(ERR_DECODE);
}

void SessionBase::onData(const char* data, unsigned length) {
  HALV_ASSERT_IN_LOOP(loopThread);
  SB_TRACE(5, "onData", "session recv %d bytes", static_cast<int>(length));
  while (!closed) {
    if (bufferState == BS_IDLE) {
      if (length == 0) return;
      if (length < PDU_HEADER_SIZE) {
        appendPart(data, length);
        setBufferState(BS_PART_HEADER);
        return;
      }
      std::uint64_t size = messageSize(data);
      // Longer than the session could ever reassemble: refused whether or
      // not it happened to arrive whole.
      if (size > kPartBufferSize) return protocolError(readU32(data + PDU_LENGTH_OFFSET));
      if (length < size) {
        appendPart(data, length);
        setBufferState(BS_PART_BODY);
        return;
      }
      onMessage(data, static_cast<unsigned>(size));
      data += size;
      length -= static_cast<unsigned>(size);
    } else if (bufferState == BS_PART_HEADER) {
      if (length == 0) return;
      if (partLength + length < PDU_HEADER_SIZE) {
        appendPart(data, length);
        return;
      }
      unsigned rest = PDU_HEADER_SIZE - partLength;
      appendPart(data, rest);
      data += rest;
      length -= rest;
      if (messageSize(partBuffer) > kPartBufferSize) return protocolError(readU32(partBuffer + PDU_LENGTH_OFFSET));
      setBufferState(BS_PART_BODY);
    } else {
      // A header with an empty body is whole as soon as the header is.
      unsigned missing = static_cast<unsigned>(messageSize(partBuffer)) - partLength;
      if (length < missing) {
        if (length == 0) return;
        appendPart(data, length);
        return;
      }
      appendPart(data, missing);
      data += missing;
      length -= missing;
      unsigned size = partLength;
      onMessage(partBuffer, size);
      partLength = 0;
      setBufferState(BS_IDLE);
    }
  }
}

// ---- the stream ----

void SessionBase::startStream(TcpConnection* newConnection) {
  HALV_ASSERT_IN_LOOP(loopThread);
  connection = newConnection;
  partLength = 0;
  setBufferState(BS_IDLE);
  sendBlock->reset();
  sendQueue.flush();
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
  if (sendBlock->space() >= length && sendQueue.is_empty()) {
    sendBlock->copy(data, length);
  } else {
    auto* message = new ACE_Message_Block(length);
    message->copy(data, length);
    ACE_Time_Value noWait = ACE_Time_Value::zero;
    if (sendQueue.enqueue_tail(message, &noWait) == -1) {
      message->release();
      return ERR_FAILED;
    }
  }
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

int SessionBase::doSend() {
  unsigned unsent = static_cast<unsigned>(sendBlock->length());
  SB_TRACE(5, "doSend", "session, doSend buf:%d.\n", static_cast<int>(unsent));
  if (unsent == 0) return sendQueuedMsg();
  ssize_t n = connection->peer().send(sendBlock->rd_ptr(), unsent, platform::streamSendFlags());
  if (n == 0) {
    SB_TRACE(5, "doSend", "session, doSend buf len:%d n:%d.\n", static_cast<int>(unsent), 0);
    return -1;
  }
  if (n < 0) {
    int error = platform::lastSocketError();
    if (platform::isWouldBlock(error)) return connection->scheduleWrite();
    SB_TRACE(5, "doSend", "session, doSend buf len:%d n:%d errno:%d.\n", static_cast<int>(unsent), -1, error);
    return -1;
  }
  if (static_cast<unsigned>(n) < unsent) {
    sendBlock->rd_ptr(static_cast<std::size_t>(n));
    sendBlock->crunch();
    return connection->scheduleWrite();
  }
  sendBlock->reset();
  return sendQueuedMsg();
}

int SessionBase::requeueHead(ACE_Message_Block* message) {
  ACE_Time_Value noWait = ACE_Time_Value::zero;
  sendQueue.high_water_mark(std::numeric_limits<std::size_t>::max());
  int rc = sendQueue.enqueue_head(message, &noWait);
  sendQueue.high_water_mark(kSendQueueLimit);
  if (rc == -1) {
    message->release();
    return -1;
  }
  return 0;
}

int SessionBase::sendQueuedMsg() {
  SB_TRACE(5, "sendQueuedMsg", "session, sendQueuedMsg.");
  if (sendQueue.is_empty()) return connection->cancelWrite();
  ACE_Message_Block* message = nullptr;
  ACE_Time_Value noWait = ACE_Time_Value::zero;
  if (sendQueue.dequeue_head(message, &noWait) == -1) return -1;
  ssize_t n = connection->peer().send(message->rd_ptr(), message->length(), platform::streamSendFlags());
  if (n == 0) {
    message->release();
    return -1;
  }
  if (n < 0) {
    if (platform::isWouldBlock(platform::lastSocketError())) {
      if (requeueHead(message) != 0) return -1;
      return connection->scheduleWrite();
    }
    message->release();
    return -1;
  }
  if (static_cast<std::size_t>(n) < message->length()) {
    message->rd_ptr(static_cast<std::size_t>(n));
    if (requeueHead(message) != 0) return -1;
    return connection->scheduleWrite();
  }
  message->release();
  if (sendQueue.is_empty()) return connection->cancelWrite();
  return 0;
}

// ---- closing ----

int SessionBase::onClose(int reason) {
  HALV_ASSERT_IN_LOOP(loopThread);
  // Once closing has begun, a close from inside it (a callback whose send
  // met the broken socket) returns at once: each call ends once and the
  // session reports its close once.
  if (closed) return 0;
  closed = true;
  SB_TRACE(4, "onClose", "session onClose for reason %d.", reason);
  std::vector<boost::shared_ptr<Call>> ending;
  {
    std::lock_guard<std::mutex> guard(callsLock);
    for (const auto& entry : calls) ending.push_back(entry.second);
  }
  // From copies, in key order: a callback may destroy any call meanwhile.
  if (callUser)
    for (const auto& call : ending) callUser->onCallEnd(call, reason);
  {
    std::lock_guard<std::mutex> guard(callsLock);
    calls.clear();
  }
  ending.clear();
  cancelIdleTimer();
  if (connection) {
    connection->closeSocket();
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

void SessionBase::addCall(const CallBase& id, boost::shared_ptr<Call> call) {
  std::lock_guard<std::mutex> guard(callsLock);
  calls[id] = call;
}

void SessionBase::removeCall(const CallBase& id) {
  boost::shared_ptr<Call> dropped;  // released outside the lock
  std::lock_guard<std::mutex> guard(callsLock);
  auto it = calls.find(id);
  if (it == calls.end()) return;
  dropped = it->second;
  calls.erase(it);
}

boost::shared_ptr<Call> SessionBase::findCall(const CallBase& id) {
  std::lock_guard<std::mutex> guard(callsLock);
  auto it = calls.find(id);
  return it == calls.end() ? boost::shared_ptr<Call>() : it->second;
}

std::size_t SessionBase::callCount() {
  std::lock_guard<std::mutex> guard(callsLock);
  return calls.size();
}

}  // namespace halv
