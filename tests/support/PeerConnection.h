#pragma once
// One connection accepted by the SignallingPeer: its socket, every byte the
// client sent with the framing of that byte stream into whole messages, and
// the queue of what the peer still has to write (bytes, an orderly close, a
// reset), each item with the pause to keep before it.
//
// Not thread-safe by itself: the owning SignallingPeer holds its lock around
// every call. Only the peer's thread does socket I/O (readAvailable,
// writeDue, closeSocket); other threads only queue work and read state.
#include "WireBuilder.h"

#include <ace/SOCK_Stream.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace halvtest {

class PeerConnection {
 public:
  using Clock = std::chrono::steady_clock;
  using Ticket = std::uint64_t;

  // Takes over the accepted stream; switches it to non-blocking mode with
  // Nagle off, so that separately queued pieces leave as separate segments.
  PeerConnection(std::size_t index, const ACE_SOCK_Stream& accepted);
  ~PeerConnection();
  PeerConnection(const PeerConnection&) = delete;
  PeerConnection& operator=(const PeerConnection&) = delete;

  std::size_t index() const { return connectionIndex; }
  ACE_HANDLE handle() const { return stream.get_handle(); }
  bool hasSocket() const { return state != State::kClosed; }
  // The peer may still queue output (not closed or half-closed by us, and
  // the client has not gone).
  bool acceptsOutput() const { return state == State::kOpen; }
  // The client closed its end or the connection failed under it.
  bool clientGone() const { return clientClosed; }
  const Bytes& received() const { return bytesIn; }

  // Queues work behind what is already queued; pauseBefore counts from the
  // moment the item reaches the head of the queue. Returns the item's ticket.
  Ticket queueBytes(Bytes bytes, std::chrono::milliseconds pauseBefore);
  Ticket queueClose(std::chrono::milliseconds pauseBefore);
  Ticket queueReset(std::chrono::milliseconds pauseBefore);
  Ticket lastTicket() const { return queuedTickets; }
  // The item with this ticket has been carried out, or dropped because the
  // connection ended first (then done() is true but executed() false).
  bool done(Ticket ticket) const { return finishedTickets >= ticket; }
  bool executed(Ticket ticket) const { return executedTickets >= ticket; }

  // Peer thread only. Reads whatever the socket holds (bounded per call, so
  // that one busy client cannot starve the others) and returns the messages
  // it completed, raw, in order. EOF or an error ends the connection.
  std::vector<Bytes> readAvailable();
  // Peer thread only. Writes due output until the socket would block;
  // carries out a due close or reset.
  void writeDue(Clock::time_point now);
  // The head item is due and is bytes: worth waiting for writability.
  bool wantsWrite(Clock::time_point now) const;
  // When the head item falls due, if it is not due yet.
  bool nextDue(Clock::time_point now, Clock::time_point& due) const;
  // Peer thread only. Closes the socket at once (unread input turns it into
  // a reset); queued work is dropped.
  void closeSocket();

 private:
  enum class State { kOpen, kWriteClosed, kClosed };
  enum class Action { kBytes, kClose, kReset };
  struct Outgoing {
    Action action;
    Bytes bytes;
    std::size_t written = 0;
    std::chrono::milliseconds pauseBefore;
    Clock::time_point due;  // set when the item reaches the head
    Ticket ticket;
  };

  Ticket queue(Action action, Bytes bytes, std::chrono::milliseconds pauseBefore);
  void finishHead(Clock::time_point now);
  void dropQueue();
  void clientEnded();
  std::vector<Bytes> frameNewMessages();

  const std::size_t connectionIndex;
  ACE_SOCK_Stream stream;
  State state = State::kOpen;
  bool clientClosed = false;
  Bytes bytesIn;
  std::size_t framedUpTo = 0;  // start of the first message not yet complete
  std::deque<Outgoing> outgoing;
  Ticket queuedTickets = 0;
  Ticket finishedTickets = 0;
  Ticket executedTickets = 0;
};

}  // namespace halvtest
