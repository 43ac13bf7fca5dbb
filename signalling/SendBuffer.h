#pragma once
// The send side of a session: whole messages accepted for sending wait in a
// 64 KiB send block, and, when the block lacks room or messages already
// wait, in a bounded queue behind it; they are written through the
// connection as its socket takes them, with write interest on while bytes
// remain. Bytes leave in the order they were accepted. A message may carry
// a secret (the login's password): the block's bytes are wiped once all of
// them are written, and whenever they are dropped.
//
// Threads: the I/O thread only (it belongs to the session).
#include <ace/Message_Block.h>
#include <ace/Message_Queue.h>
#include <ace/Null_Condition.h>
#include <ace/Null_Mutex.h>
#include <ace/Synch_Traits.h>

#include <cstddef>

namespace halv {

class TcpConnection;

class SendBuffer {
 public:
  static constexpr std::size_t kSendBlockSize = 65536;
  static constexpr std::size_t kSendQueueLimit = 16384;  // bytes the queue may hold before it refuses

  SendBuffer();
  ~SendBuffer();
  SendBuffer(const SendBuffer&) = delete;
  SendBuffer& operator=(const SendBuffer&) = delete;

  // Copies one whole message in: 0, or ERR_FAILED when the queue already
  // holds kSendQueueLimit bytes (the message is dropped).
  int accept(const char* data, unsigned length);
  // Writes what the socket takes: the block, then queued messages, one send
  // each. 0 (or what the connection's write-interest call gives) while all
  // is well; -1 when a write took nothing or failed, or a message could not
  // be put back: the stream is then broken. (Named, like its second half,
  // as the session's traces name them.)
  int doSend(TcpConnection& connection);
  // Drops everything unsent, for a new stream.
  void clear();

  unsigned pendingBlockBytes() const { return static_cast<unsigned>(sendBlock->length()); }
  // Diagnostic: whether the block's storage, written or not, holds these
  // bytes anywhere.
  bool blockHolds(const char* bytes, std::size_t length) const;
  std::size_t queuedBytes() { return sendQueue.message_bytes(); }

 private:
  // doSend's second half, once the block is empty: the queued messages.
  int sendQueuedMsg(TcpConnection& connection);
  // Puts a message that was already accepted back at the head of the queue,
  // whatever the queue holds: an accepted message is never dropped for want of room.
  int requeueHead(ACE_Message_Block* message);
  // Wipes every byte the block has held since it was last wiped and empties it.
  void wipeBlock();

  ACE_Message_Block* sendBlock;  // owned; unsent bytes from the block's start
  // How far from the block's start bytes have been copied in since the last
  // wipe: a partial write moves what is left to the start and leaves copies
  // behind it.
  std::size_t blockUsed = 0;
  ACE_Message_Queue<ACE_NULL_SYNCH> sendQueue;
};

}  // namespace halv
