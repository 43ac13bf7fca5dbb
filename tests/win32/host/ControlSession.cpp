/*
 * Passes discovery requests over TCP to whichever test connected last and brings back its replies.
 * listen() opens the socket and starts a thread that accepts connections, while forward() runs a
 * blocking request and answer exchange on the current one. Both sides take the same lock, so a
 * connection is never replaced in the middle of an exchange. A failed exchange drops the
 * connection, and later requests get no replies until a test connects again.
 */
#include "ControlSession.h"

#include "NetnsPair.h"
#include "RelayFrames.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace halvtest {

namespace {

constexpr int kAnswerLimitMs = 5000;

// send() may take only part of the bytes, hence the loop. MSG_NOSIGNAL makes a closed peer an
// error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const Datagram& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

bool receiveAll(int fd, std::uint8_t* into, std::size_t count, int limitMs) {
  std::size_t at = 0;
  while (at < count) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, limitMs) <= 0) return false;
    ssize_t n = ::recv(fd, into + at, count - at, 0);
    // Zero means the peer closed the connection before count bytes came.
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

ControlSession::~ControlSession() {
  stopping = true;
  // The accept thread polls listener, so it has to end before the descriptor is closed; it notices
  // stopping within about one 50 ms tick. It is not joinable if listen() never got as far as
  // starting it.
  if (acceptor.joinable()) acceptor.join();
  if (listener >= 0) ::close(listener);
  std::lock_guard<std::mutex> guard(lock);
  dropConnection();
}

std::uint16_t ControlSession::listen(const std::string& netns, const std::string& address) {
  {
    // Sockets keep the namespace they were made in; only the making needs it.
    NetnsPair::Enter inside(netns);
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  // Port 0 lets the kernel choose a free one, which getsockname() reads back below.
  local.sin_port = 0;
  if (listener < 0 || ::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1 ||
      ::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 || ::listen(listener, 4) != 0)
    throw std::runtime_error("relay: cannot listen on " + address + ": " + std::strerror(errno));
  socklen_t length = sizeof local;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length);
  acceptor = std::thread([this] { acceptLoop(); });
  return ntohs(local.sin_port);
}

void ControlSession::acceptLoop() {
  while (!stopping) {
    pollfd p{listener, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;  // the tick sees a stop request
    int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard<std::mutex> guard(lock);
    dropConnection();  // a test's responder replaces the one before it
    // Sent before connection is set and under the lock, so the ready byte precedes any request
    // frame.
    const Datagram ready{relay::kReady};
    if (sendAll(fd, ready)) {
      connection = fd;
    } else {
      ::close(fd);
    }
  }
}

std::vector<Datagram> ControlSession::forward(const DiscoveryRequestSeen& request) {
  std::lock_guard<std::mutex> guard(lock);
  if (connection < 0) return {};
  std::uint8_t lengthBytes[relay::kLengthBytes];
  std::vector<Datagram> replies;
  if (sendAll(connection, relay::requestFrame(request)) &&
      receiveAll(connection, lengthBytes, sizeof lengthBytes, kAnswerLimitMs)) {
    std::uint32_t length = relay::frameLength(lengthBytes);
    Datagram body(length);
    if (length <= relay::kMaxFrame && receiveAll(connection, body.data(), body.size(), kAnswerLimitMs) &&
        relay::readReplies(body, &replies))
      return replies;
  }
  // Frames carry no matching number, so a late answer left on this connection would be taken for
  // the reply to the next request.
  dropConnection();
  return {};
}

void ControlSession::dropConnection() {
  if (connection >= 0) ::close(connection);
  connection = -1;
}

}  // namespace halvtest
