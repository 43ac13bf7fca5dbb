/*
 * Turns discovery requests and lists of reply datagrams into length-prefixed byte frames and back.
 * The writers build the body first and let framed() prepend its size; the readers take a body
 * whose length has already been stripped and walk it with a BodyReader. Reader and writer of each
 * kind must keep the same field order, because nothing in the bytes names a field.
 */
#include "RelayFrames.h"

namespace halvtest {
namespace relay {

namespace {

// Low byte first: 8089 (0x1F99) becomes 99 1F 00 00.
void put32(Datagram& d, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putBytes(Datagram& d, const Datagram& bytes) {
  put32(d, static_cast<std::uint32_t>(bytes.size()));
  d.insert(d.end(), bytes.begin(), bytes.end());
}

// Reads from a body, refusing to run past its end.
class BodyReader {
 public:
  explicit BodyReader(const Datagram& body) : body(body) {}
  bool get32(std::uint32_t* v) {
    if (body.size() - at < 4) return false;
    *v = frameLength(&body[at]);
    at += 4;
    return true;
  }
  bool getBytes(Datagram* out) {
    std::uint32_t n = 0;
    // Compares with what is left rather than testing at + n, which could wrap; at never passes
    // body.size(), so the subtraction cannot.
    if (!get32(&n) || body.size() - at < n) return false;
    out->assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    return true;
  }
  bool atEnd() const { return at == body.size(); }

 private:
  const Datagram& body;
  std::size_t at = 0;
};

Datagram framed(const Datagram& body) {
  Datagram frame;
  put32(frame, static_cast<std::uint32_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

}  // namespace

std::uint32_t frameLength(const std::uint8_t* b) {
  return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
         (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

Datagram requestFrame(const DiscoveryRequestSeen& r) {
  Datagram body;
  put32(body, r.fromIp);
  put32(body, r.fromPort);
  put32(body, r.magic);
  put32(body, r.sequence);
  putBytes(body, r.bytes);
  return framed(body);
}

// One reply of 3 bytes gives an 11-byte body (count 1, size 3, the bytes) in a 15-byte frame; no
// replies still give a frame, with count 0.
Datagram repliesFrame(const std::vector<Datagram>& replies) {
  Datagram body;
  put32(body, static_cast<std::uint32_t>(replies.size()));
  for (const Datagram& d : replies) putBytes(body, d);
  return framed(body);
}

// On false, r may already be partly filled. Trailing bytes also count as malformed.
bool readRequest(const Datagram& body, DiscoveryRequestSeen* r) {
  BodyReader in(body);
  std::uint32_t port = 0;
  if (!in.get32(&r->fromIp) || !in.get32(&port) || port > 0xFFFF || !in.get32(&r->magic) ||
      !in.get32(&r->sequence) || !in.getBytes(&r->bytes))
    return false;
  r->fromPort = static_cast<std::uint16_t>(port);
  return in.atEnd();
}

bool readReplies(const Datagram& body, std::vector<Datagram>* replies) {
  BodyReader in(body);
  std::uint32_t count = 0;
  if (!in.get32(&count)) return false;
  replies->clear();
  // The count reserves nothing, so one larger than the body holds fails at the first missing
  // datagram, leaving the earlier ones in replies.
  for (std::uint32_t i = 0; i < count; ++i) {
    Datagram d;
    if (!in.getBytes(&d)) return false;
    replies->push_back(std::move(d));
  }
  return in.atEnd();
}

}  // namespace relay
}  // namespace halvtest
