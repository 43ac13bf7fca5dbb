#pragma once
// The byte-stream layer of a signalling session: cuts the received stream
// into whole messages (MessageFramer), keeps outgoing messages in a 64 KiB
// send block with a bounded queue behind it and writes them as the socket
// takes them (SendBuffer), holds the calls (CallTable), and ends every call
// when the connection ends.
//
// Everything here runs on the I/O thread, except the call table, which
// createCall and destroyCall also change on host threads (it has a lock of
// its own, never held while a callback runs), and sessionId and loggedIn,
// which createCall reads on a host thread (atomics).
#include "Call.h"
#include "CallTable.h"
#include "IEvent.h"
#include "ITcpConnectionUser.h"
#include "Liveness.h"
#include "MessageFramer.h"
#include "SendBuffer.h"
#include "WendrowPdu.h"

#include <ace/Event_Handler.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>

namespace halv {

class ICallUser;
class ReactorThread;
class TcpConnection;

class SessionBase : public ITcpConnectionUser, public ACE_Event_Handler, public IEvent {
 public:
  // The receive states of the session's framer (bufferState).
  enum BufferState {
    BS_IDLE = MessageFramer::BS_IDLE,
    BS_PART_HEADER = MessageFramer::BS_PART_HEADER,
    BS_PART_BODY = MessageFramer::BS_PART_BODY
  };

  static constexpr unsigned kPartBufferSize = MessageFramer::kPartBufferSize;
  static constexpr std::size_t kSendBlockSize = SendBuffer::kSendBlockSize;
  static constexpr std::size_t kSendQueueLimit = SendBuffer::kSendQueueLimit;

  // loopThread: the I/O thread the session runs on and its idle timer lives
  // on (may be null: a session not bound to a thread, as in tests).
  explicit SessionBase(ICallUser* callUser, ReactorThread* loopThread = nullptr);
  // Closes the session's liveness, then closes and deletes the connection;
  // no call is told (no onCallEnd, no onSessionClose).
  ~SessionBase() override;

  SessionBase(const SessionBase&) = delete;
  SessionBase& operator=(const SessionBase&) = delete;

  void onData(const char* data, unsigned length) override;
  int onWrite(int unused) override;
  int onClose(int reason) override;
  int onError(int reason) override;
  // One whole message, header included; valid only during the call.
  virtual void onMessage(const char* data, unsigned length) = 0;
  virtual void onSessionClose(int reason) = 0;

  // Accepts one whole message (header and body) and writes what the socket
  // takes at once. The bytes are copied. 0; ERR_NULL without a connection;
  // ERR_CONNECTION, silently, while the session closes (from a callback of
  // the close); ERR_FAILED when the queue already holds kSendQueueLimit
  // bytes (the message is dropped). A write failure closes the session
  // before send returns 0.
  int send(const char* data, unsigned length);

  int handle_timeout(const ACE_Time_Value& time, const void* act) override;
  int handle_signal(int signum, siginfo_t* info, ucontext_t* context) override;

  int run() override;  // nothing: posting the session and releasing it deletes it

  // Any thread. What connections, calls and posted jobs keep to reach this
  // session (see Liveness.h).
  Liveness::Tie tie() const { return liveness.tie(); }

  // Diagnostics for tests.
  int currentBufferState() const { return framer.state(); }
  unsigned heldPartBytes() const { return framer.heldBytes(); }
  unsigned pendingBlockBytes() const { return sending.pendingBlockBytes(); }
  bool sendBlockHolds(const char* bytes, std::size_t length) const { return sending.blockHolds(bytes, length); }
  std::size_t queuedBytes() { return sending.queuedBytes(); }
  std::size_t callCount();

 protected:
  // Call table access for the session's own code (see CallTable).
  void addCall(const CallBase& id, boost::shared_ptr<Call> call);
  void removeCall(const CallBase& id);
  boost::shared_ptr<Call> findCall(const CallBase& id);
  // I/O thread. Makes newConnection the session's stream: a fresh receive
  // state, an empty send block and queue, closing cleared, and the
  // connection's events coming here. Nothing of an earlier stream reaches it.
  void startStream(TcpConnection* newConnection);
  // A connection that is the session's stream (not one still connecting).
  bool hasStream() const;
  // First thing in the most derived destructor: nothing reaches the session
  // from then on. Idempotent.
  void closeLiveness() { liveness.close(); }

  // The receive state machine: bufferState, partBuffer and partLength.
  MessageFramer framer;
  ICallUser* callUser;                 // not owned
  TcpConnection* connection = nullptr;  // owned
  long m_tidIdle1 = -1;                // the idle timer; nothing arms it
  std::atomic<std::uint32_t> sessionId{0};
  std::atomic<bool> loggedIn{false};
  // sendBlock and sendQueue: the messages accepted and not yet written.
  SendBuffer sending;

 private:
  class FramerSink;
  // A message the session cannot hold closes the session.
  void protocolError(std::uint32_t length);
  // Writes what is pending: 0, or negative once the stream is broken.
  int doSend();
  void cancelIdleTimer();

  CallTable calls;  // locked on its own; any thread
  ReactorThread* loopThread;  // not owned
  // Closing has begun (or is over) on the current connection: no further
  // message is handed over, nothing is written, a nested close returns.
  bool closed = false;
  Liveness liveness;
};

}  // namespace halv
