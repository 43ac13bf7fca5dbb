#include "SendBuffer.h"

#include "ResultCodes.h"
#include "SecretWipe.h"
#include "SessionTrace.h"
#include "TcpServer.h"

#include "platform/socket_errors.h"
#include "platform/stream_send_flags.h"

#include <algorithm>
#include <limits>

namespace halv {

namespace {

// kWouldBlock and kPart keep the unsent bytes for later, while kNothing and kFailed end in -1. If
// the socket takes 3000 of 8000 bytes, the result is kPart.
enum class Written { kAll, kPart, kWouldBlock, kNothing, kFailed };

// The one write path: one non-blocking send of a block's unsent bytes. A
// partial write advances the block's read position. error: the socket
// error of a failed send.
Written writeOnce(TcpConnection& connection, ACE_Message_Block& block, int& error) {
  std::size_t unsent = block.length();
  ssize_t n = connection.peer().send(block.rd_ptr(), unsent, platform::streamSendFlags());
  if (n == 0) return Written::kNothing;
  if (n < 0) {
    error = platform::lastSocketError();
    return platform::isWouldBlock(error) ? Written::kWouldBlock : Written::kFailed;
  }
  block.rd_ptr(static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n) < unsent ? Written::kPart : Written::kAll;
}

}  // namespace

SendBuffer::SendBuffer() : sendBlock(new ACE_Message_Block(kSendBlockSize)) {
  sendQueue.high_water_mark(kSendQueueLimit);
  sendQueue.low_water_mark(kSendQueueLimit);
}

SendBuffer::~SendBuffer() {
  wipeBlock();
  sendBlock->release();
  sendBlock = nullptr;
  sendQueue.flush();
}

int SendBuffer::accept(const char* data, unsigned length) {
  if (sendBlock->space() >= length && sendQueue.is_empty()) {
    sendBlock->copy(data, length);
    blockUsed = std::max(blockUsed, static_cast<std::size_t>(sendBlock->wr_ptr() - sendBlock->base()));
    return 0;
  }
  auto* message = new ACE_Message_Block(length);
  message->copy(data, length);
  ACE_Time_Value noWait(0);
  if (sendQueue.enqueue_tail(message, &noWait) == -1) {
    message->release();
    return ERR_FAILED;
  }
  return 0;
}

void SendBuffer::clear() {
  wipeBlock();
  sendQueue.flush();
}

void SendBuffer::wipeBlock() {
  wipeSecret(sendBlock->base(), blockUsed);
  blockUsed = 0;
  sendBlock->reset();
}

bool SendBuffer::blockHolds(const char* bytes, std::size_t length) const {
  const char* begin = sendBlock->base();
  const char* end = begin + sendBlock->size();
  return length != 0 && std::search(begin, end, bytes, bytes + length) != end;
}

int SendBuffer::doSend(TcpConnection& connection) {
  unsigned unsent = static_cast<unsigned>(sendBlock->length());
  SB_TRACE(5, "doSend", "session, doSend buf:%d.\n", static_cast<int>(unsent));
  if (unsent == 0) return sendQueuedMsg(connection);
  int error = 0;
  switch (writeOnce(connection, *sendBlock, error)) {
    case Written::kNothing:
      SB_TRACE(5, "doSend", "session, doSend buf len:%d n:%d.\n", static_cast<int>(unsent), 0);
      return -1;
    case Written::kFailed:
      SB_TRACE(5, "doSend", "session, doSend buf len:%d n:%d errno:%d.\n", static_cast<int>(unsent), -1, error);
      return -1;
    case Written::kWouldBlock:
      return connection.scheduleWrite();
    case Written::kPart:
      sendBlock->crunch();
      return connection.scheduleWrite();
    case Written::kAll:
      break;
  }
  wipeBlock();
  return sendQueuedMsg(connection);
}

int SendBuffer::requeueHead(ACE_Message_Block* message) {
  ACE_Time_Value noWait(0);
  // The rest of the queue can exceed the limit by itself: after accepting 100, 15000 and 20000
  // bytes, taking the head leaves 35000, and putting it back would be refused under the normal
  // mark.
  sendQueue.high_water_mark(std::numeric_limits<std::size_t>::max());
  int rc = sendQueue.enqueue_head(message, &noWait);
  sendQueue.high_water_mark(kSendQueueLimit);
  if (rc == -1) {
    message->release();
    return -1;
  }
  return 0;
}

int SendBuffer::sendQueuedMsg(TcpConnection& connection) {
  SB_TRACE(5, "sendQueuedMsg", "session, sendQueuedMsg.");
  if (sendQueue.is_empty()) return connection.cancelWrite();
  ACE_Message_Block* message = nullptr;
  ACE_Time_Value noWait(0);
  if (sendQueue.dequeue_head(message, &noWait) == -1) return -1;
  int error = 0;
  switch (writeOnce(connection, *message, error)) {
    case Written::kNothing:
    case Written::kFailed:
      message->release();
      return -1;
    case Written::kWouldBlock:
    case Written::kPart:
      if (requeueHead(message) != 0) return -1;
      return connection.scheduleWrite();
    case Written::kAll:
      break;
  }
  message->release();
  if (sendQueue.is_empty()) return connection.cancelWrite();
  // Messages still wait, so write interest stays as it is and a later call sends the next one.
  return 0;
}

}  // namespace halv
