#pragma once
// The byte-stream layer of a signalling session: cuts the received stream
// into whole messages by the header's length word, keeps outgoing messages
// in a 64 KiB send block with a bounded queue behind it, writes them as the
// socket takes them, and ends every call when the connection ends.
//
// Everything here runs on the I/O thread, except the call table, which
// createCall and destroyCall also change on host threads (it has a lock of
// its own, never held while a callback runs), and sessionId and loggedIn,
// which createCall reads on a host thread (atomics).
#include "Call.h"
#include "IEvent.h"
#include "ITcpConnectionUser.h"
#include "Liveness.h"
#include "WendrowPdu.h"

#include <ace/Event_Handler.h>
#include <ace/Message_Block.h>
#include <ace/Message_Queue.h>
#include <ace/Null_Condition.h>
#include <ace/Null_Mutex.h>
#include <ace/Synch_Traits.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace halv {

class ICallUser;
class ReactorThread;
class TcpConnection;

class SessionBase : public ITcpConnectionUser, public ACE_Event_Handler, public IEvent {
 public:
  enum BufferState { BS_IDLE = 0, BS_PART_HEADER = 1, BS_PART_BODY = 2 };

  static constexpr unsigned kPartBufferSize = 8192;
  static constexpr std::size_t kSendBlockSize = 65536;
  static constexpr std::size_t kSendQueueLimit = 16384;  // bytes the queue may hold before it refuses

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
  int currentBufferState() const { return bufferState; }
  unsigned pendingBlockBytes() const { return static_cast<unsigned>(sendBlock->length()); }
  std::size_t queuedBytes() { return sendQueue.message_bytes(); }
  std::size_t callCount();

 protected:
  typedef std::map<CallBase, boost::shared_ptr<Call>> CallTable;

  // Call table access for the session's own code; each takes callsLock for
  // the table access alone.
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
  ReactorThread* loop() const { return loopThread; }

  int bufferState = BS_IDLE;
  ICallUser* callUser;                 // not owned
  TcpConnection* connection = nullptr;  // owned
  long m_tidIdle1 = -1;                // the idle timer; nothing arms it
  char partBuffer[kPartBufferSize];
  unsigned partLength = 0;
  std::atomic<std::uint32_t> sessionId{0};
  std::atomic<bool> loggedIn{false};
  ACE_Message_Block* sendBlock;        // owned; unsent bytes from the block's start
  ACE_Message_Queue<ACE_NULL_SYNCH> sendQueue;

 private:
  void setBufferState(int state);
  void appendPart(const char* data, unsigned length);
  // A message the session cannot hold closes the session.
  void protocolError(std::uint32_t length);
  int doSend();
  int sendQueuedMsg();
  // Puts a message that was already accepted back at the head of the queue,
  // whatever the queue holds: an accepted message is never dropped for want of room.
  int requeueHead(ACE_Message_Block* message);
  void cancelIdleTimer();

  std::mutex callsLock;  // guards calls; held for table access only
  CallTable calls;
  ReactorThread* loopThread;  // not owned
  // Closing has begun (or is over) on the current connection: no further
  // message is handed over, nothing is written, a nested close returns.
  bool closed = false;
  Liveness liveness;
};

}  // namespace halv
