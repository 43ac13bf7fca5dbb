// The responder's portable part; run(), which owns the socket, is in
// DiscoveryResponderSocket.cpp (the Windows build's tests bring their own).
#include "DiscoveryResponder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace halvtest {

namespace {

// Least significant byte first: 0x01EFCDAB is laid down as AB CD EF 01. The shift is narrowed to
// one byte by the cast.
void putLE32(Datagram& d, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) d[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}
void putBE16(Datagram& d, std::size_t at, std::uint16_t v) {
  d[at] = static_cast<std::uint8_t>(v >> 8);
  d[at + 1] = static_cast<std::uint8_t>(v);
}

}  // namespace

// Each field is written into a full 380-byte buffer before the length is applied, so the offsets
// stay in bounds even for a reply meant to be short. Text is cut to its slot, 64 or 296 bytes, and
// one that fills it has no terminating zero.
Datagram reply(const ReplyFields& f) {
  Datagram d(380, 0);
  putLE32(d, 0, f.magic);
  putLE32(d, 8, f.sequence);
  std::memcpy(&d[12], f.serverId.data(), std::min<std::size_t>(f.serverId.size(), 64));
  std::memcpy(&d[76], f.name.data(), std::min<std::size_t>(f.name.size(), 296));
  // From here on the numbers are big-endian, unlike the two above: port 8000 goes out as 1F 40.
  putBE16(d, 372, f.port);
  putBE16(d, 374, f.major);
  putBE16(d, 376, f.minor);
  putBE16(d, 378, f.build);
  d.resize(f.length, 0);
  return d;
}

DiscoveryResponder::DiscoveryResponder(const std::string& netns) {
  script = [](const DiscoveryRequestSeen& r) {
    ReplyFields f;
    f.sequence = r.sequence;
    return std::vector<Datagram>{reply(f)};
  };
  // The script is already set, as the new thread may use it at once.
  thread = std::thread([this, netns] { run(netns); });
  std::unique_lock<std::mutex> guard(lock);
  changed.wait_for(guard, std::chrono::seconds(10), [this] { return listening || !failure.empty(); });
  // A throwing constructor gets no destructor call, so the thread is joined here. The lock is
  // released first because run() needs it to finish.
  if (!listening) {
    stopping = true;
    guard.unlock();
    thread.join();
    throw std::runtime_error("discovery responder: " + (failure.empty() ? std::string("no start") : failure));
  }
}

DiscoveryResponder::~DiscoveryResponder() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  thread.join();
}

void DiscoveryResponder::setScript(Script s) {
  std::lock_guard<std::mutex> guard(lock);
  script = std::move(s);
}

std::vector<DiscoveryRequestSeen> DiscoveryResponder::requests() const {
  std::lock_guard<std::mutex> guard(lock);
  return seen;
}

bool DiscoveryResponder::waitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> guard(lock);
  // Counts requests since the start, not since this call.
  return changed.wait_for(guard, timeout, [&] { return seen.size() >= n; });
}

}  // namespace halvtest
