// The responder's socket loop, in the namespace it was started in.
#include "DiscoveryResponder.h"

#include "NetnsPair.h"

#include <arpa/inet.h>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace halvtest {

namespace {

// Gives 0 when the datagram ends before the field does: with 10 bytes, the field at 8 would need
// 12.
std::uint32_t le32(const Datagram& d, std::size_t at) {
  return d.size() < at + 4 ? 0
                           : static_cast<std::uint32_t>(d[at]) | (static_cast<std::uint32_t>(d[at + 1]) << 8) |
                                 (static_cast<std::uint32_t>(d[at + 2]) << 16) |
                                 (static_cast<std::uint32_t>(d[at + 3]) << 24);
}

}  // namespace

void DiscoveryResponder::run(const std::string& netns) {
  std::unique_ptr<NetnsPair::Enter> inside;
  int fd = -1;
  try {
    // Entered before the socket is made, since a socket belongs to the namespace its thread is in
    // at that moment.
    if (!netns.empty()) inside.reset(new NetnsPair::Enter(netns));
    fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    timeval tick{0, 50000};  // so that the loop sees a stop request
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(8089);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
      throw std::runtime_error(std::string("cannot bind UDP 8089: ") + std::strerror(errno));
  } catch (const std::exception& e) {
    // The constructor is waiting on the condition variable; the failure text wakes it and becomes
    // part of the exception it throws.
    if (fd >= 0) close(fd);
    std::lock_guard<std::mutex> guard(lock);
    failure = e.what();
    changed.notify_all();
    return;
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    listening = true;
    changed.notify_all();
  }
  for (;;) {
    {
      // Looked at once per pass, so a stop request waits for at most one 50 ms receive time-out,
      // plus any request being answered.
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) break;
    }
    Datagram buffer(2048);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t n = recvfrom(fd, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    if (n < 0) continue;  // the tick
    // An empty datagram is a request too: it is recorded with magic and sequence 0.
    buffer.resize(static_cast<std::size_t>(n));
    DiscoveryRequestSeen request;
    request.fromIp = ntohl(from.sin_addr.s_addr);
    request.fromPort = ntohs(from.sin_port);
    request.magic = le32(buffer, 0);
    request.sequence = le32(buffer, 8);
    request.bytes = buffer;
    Script now;
    {
      std::lock_guard<std::mutex> guard(lock);
      // Recorded before any answer is sent, so a client that holds its reply can already find the
      // request in requests().
      seen.push_back(request);
      // The copy is called after the lock is released, so a script may itself use the public
      // methods that lock. A script replaced meanwhile takes effect from the next request.
      now = script;
      changed.notify_all();
    }
    // An empty list from the script means the request goes unanswered.
    for (const Datagram& d : now(request))
      sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&from), fromLen);
  }
  close(fd);
}

}  // namespace halvtest
