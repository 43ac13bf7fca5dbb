#include "MessageFramer.h"

#include "Trace.h"
#include "WendrowPdu.h"

#include <cstring>

namespace halv {

namespace {
// A message is its header and the body length the header names; computed
// wide, so that no length overflows.
std::uint64_t messageSize(const char* header) { return PDU_HEADER_SIZE + std::uint64_t{readU32(header + PDU_LENGTH_OFFSET)}; }
}  // namespace

void MessageFramer::setBufferState(int state) {
  if (state == bufferState) return;
  // The session's line: the framer is the session's receive side.
  HALV_TRACE(4, "..\\..\\..\\SessionBase", "halv::SessionBase::setBufferState", "BufferState from %d to %d", bufferState,
             state);
  bufferState = state;
}

void MessageFramer::appendPart(const char* data, unsigned length) {
  std::memcpy(partBuffer + partLength, data, length);
  partLength += length;
}

void MessageFramer::reset() {
  partLength = 0;
  setBufferState(BS_IDLE);
}

void MessageFramer::feed(const char* data, unsigned length, Sink& sink) {
  while (sink.takesMessages()) {
    if (bufferState == BS_IDLE) {
      if (length == 0) return;
      if (length < PDU_HEADER_SIZE) {
        appendPart(data, length);
        setBufferState(BS_PART_HEADER);
        return;
      }
      std::uint64_t size = messageSize(data);
      if (size > kPartBufferSize) return sink.onOversized(readU32(data + PDU_LENGTH_OFFSET));
      if (length < size) {
        appendPart(data, length);
        setBufferState(BS_PART_BODY);
        return;
      }
      sink.onMessage(data, static_cast<unsigned>(size));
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
      if (messageSize(partBuffer) > kPartBufferSize) return sink.onOversized(readU32(partBuffer + PDU_LENGTH_OFFSET));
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
      sink.onMessage(partBuffer, partLength);
      partLength = 0;
      setBufferState(BS_IDLE);
    }
  }
}

}  // namespace halv
