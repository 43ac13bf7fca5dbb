#pragma once
// The receive state machine of a session: cuts a byte stream into whole
// signalling messages by the length word of each 28-byte header. A message
// that arrives whole in one read is handed over in place; one split across
// reads is gathered in partBuffer and handed over from there. A message too
// long for partBuffer is refused whether or not it arrived whole: the feed
// stops and reports it, and the stream is then unusable.
//
// Threads: one at a time (a session's framer runs on the I/O thread).
#include <cstdint>

namespace halv {

class MessageFramer {
 public:
  enum BufferState { BS_IDLE = 0, BS_PART_HEADER = 1, BS_PART_BODY = 2 };

  static constexpr unsigned kPartBufferSize = 8192;

  // Receives what the framer cuts out of the stream.
  class Sink {
   public:
    // Asked before each step: false stops the feed (the stream has ended
    // under a message's handling).
    virtual bool takesMessages() const = 0;
    // One whole message, header included; valid only during the call.
    virtual void onMessage(const char* data, unsigned length) = 0;
    // A header names a message longer than kPartBufferSize (bodyLength is
    // its length word). The feed has stopped; the framer holds the header
    // until reset.
    virtual void onOversized(std::uint32_t bodyLength) = 0;

   protected:
    ~Sink() = default;
  };

  // Feeds one read's bytes. Each change of state is traced.
  void feed(const char* data, unsigned length, Sink& sink);
  // Back to idle with nothing held, for a new stream.
  void reset();

  int state() const { return bufferState; }
  unsigned heldBytes() const { return partLength; }

 private:
  void setBufferState(int state);
  void appendPart(const char* data, unsigned length);
  int bufferState = BS_IDLE;
  char partBuffer[kPartBufferSize];  // a message received in pieces, from its first byte
  unsigned partLength = 0;           // bytes held in partBuffer
};

}  // namespace halv
