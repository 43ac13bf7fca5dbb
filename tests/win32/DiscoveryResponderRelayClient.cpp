// The Windows build's DiscoveryResponder::run: the real responder is the
// namespace relay's, in the responder's namespace; this side takes over the
// relay's connection, records each request the relay hands over and answers
// it with what the script gives (frames: RelayFrames.h). The rest of the
// class is the portable DiscoveryResponder.cpp.
#include "AceRuntime.h"
#include "DiscoveryResponder.h"
#include "RelayFrames.h"

#include <ace/ACE.h>
#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Time_Value.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace halvtest {

namespace {

// Reads one frame's body; false when none comes within the limit or the
// connection ends.
bool receiveFrame(ACE_SOCK_Stream& stream, Datagram* body) {
  ACE_Time_Value limit(5);
  std::uint8_t lengthBytes[relay::kLengthBytes];
  if (stream.recv_n(lengthBytes, sizeof lengthBytes, &limit) != static_cast<ssize_t>(sizeof lengthBytes)) return false;
  std::uint32_t length = relay::frameLength(lengthBytes);
  if (length > relay::kMaxFrame) return false;
  body->assign(length, 0);
  return length == 0 || stream.recv_n(body->data(), length, &limit) == static_cast<ssize_t>(length);
}

}  // namespace

void DiscoveryResponder::run(const std::string&) {
  ensureAceStarted();
  ACE_SOCK_Stream stream;
  {
    const char* relayAddress = std::getenv("HALV_DISCOVERY_RELAY");
    ACE_INET_Addr address;
    ACE_SOCK_Connector connector;
    ACE_Time_Value limit(10);
    std::uint8_t ready = 0;
    std::string why;
    if (!relayAddress || address.set(relayAddress) != 0) {
      why = "no relay address in HALV_DISCOVERY_RELAY";
    } else if (connector.connect(stream, address, &limit) != 0) {
      why = std::string("cannot reach the relay at ") + relayAddress;
    } else if (stream.recv_n(&ready, 1, &limit) != 1 || ready != relay::kReady) {
      why = "the relay did not take the connection over";
    }
    std::lock_guard<std::mutex> guard(lock);
    if (why.empty()) {
      listening = true;
    } else {
      failure = why;
    }
    changed.notify_all();
    if (!listening) {
      stream.close();
      return;
    }
  }
  for (;;) {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) break;
    }
    ACE_Time_Value tick(0, 50 * 1000);  // so that the loop sees a stop request
    // ACE gives -1 with ETIME when the tick ran out.
    if (ACE::handle_read_ready(stream.get_handle(), &tick) != 1) {
      if (errno == ETIME) continue;
      break;
    }
    Datagram body;
    DiscoveryRequestSeen request;
    if (!receiveFrame(stream, &body) || !relay::readRequest(body, &request)) break;
    Script now;
    {
      std::lock_guard<std::mutex> guard(lock);
      seen.push_back(request);
      now = script;
      changed.notify_all();
    }
    const Datagram answer = relay::repliesFrame(now(request));
    ACE_Time_Value limit(5);
    if (stream.send_n(answer.data(), answer.size(), &limit) != static_cast<ssize_t>(answer.size())) break;
  }
  stream.close();
}

}  // namespace halvtest
