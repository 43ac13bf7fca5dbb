#include "PeerConnection.h"

#include "platform/socket_errors.h"

#include <ace/os_include/netinet/os_tcp.h>
#include <ace/os_include/sys/os_socket.h>

#include <cerrno>

namespace halvtest {

namespace {

// Reads per readAvailable call: enough to drain a full loopback socket in a
// few passes, small enough to let the loop serve its other sockets.
constexpr int kReadsPerPass = 64;
constexpr std::size_t kReadChunk = 64 * 1024;

}  // namespace

PeerConnection::PeerConnection(std::size_t index, const ACE_SOCK_Stream& accepted)
    : connectionIndex(index), stream(accepted.get_handle()) {
  stream.enable(ACE_NONBLOCK);
  int one = 1;
  stream.set_option(ACE_IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

PeerConnection::~PeerConnection() { closeSocket(); }

PeerConnection::Ticket PeerConnection::queue(Action action, Bytes bytes, std::chrono::milliseconds pauseBefore) {
  Outgoing item{action, std::move(bytes), 0, pauseBefore, Clock::time_point{}, ++queuedTickets};
  if (outgoing.empty()) item.due = Clock::now() + pauseBefore;
  outgoing.push_back(std::move(item));
  return queuedTickets;
}

PeerConnection::Ticket PeerConnection::queueBytes(Bytes bytes, std::chrono::milliseconds pauseBefore) {
  return queue(Action::kBytes, std::move(bytes), pauseBefore);
}

PeerConnection::Ticket PeerConnection::queueClose(std::chrono::milliseconds pauseBefore) {
  return queue(Action::kClose, Bytes{}, pauseBefore);
}

PeerConnection::Ticket PeerConnection::queueReset(std::chrono::milliseconds pauseBefore) {
  return queue(Action::kReset, Bytes{}, pauseBefore);
}

void PeerConnection::finishHead(Clock::time_point now) {
  executedTickets = finishedTickets = outgoing.front().ticket;
  outgoing.pop_front();
  if (!outgoing.empty()) outgoing.front().due = now + outgoing.front().pauseBefore;
}

void PeerConnection::dropQueue() {
  outgoing.clear();
  finishedTickets = queuedTickets;
}

void PeerConnection::closeSocket() {
  if (state == State::kClosed) return;
  stream.close();
  state = State::kClosed;
  dropQueue();
}

void PeerConnection::clientEnded() {
  clientClosed = true;
  closeSocket();
}

std::vector<Bytes> PeerConnection::readAvailable() {
  if (state == State::kClosed) return {};
  Bytes chunk(kReadChunk);
  for (int pass = 0; pass < kReadsPerPass; ++pass) {
    const ssize_t n = stream.recv(chunk.data(), chunk.size());
    if (n > 0) {
      bytesIn.insert(bytesIn.end(), chunk.begin(), chunk.begin() + n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && platform::isWouldBlock(errno)) break;
    // n == 0: the client's FIN; anything else: the connection failed.
    clientEnded();
    break;
  }
  return frameNewMessages();
}

std::vector<Bytes> PeerConnection::frameNewMessages() {
  std::vector<Bytes> complete;
  while (bytesIn.size() - framedUpTo >= wire::kHeaderSize) {
    // 64-bit sum: a length near 2^32 must not wrap into a short message.
    const std::uint64_t total = wire::kHeaderSize + std::uint64_t{wire::u32At(bytesIn, framedUpTo + wire::kHeaderLength)};
    if (bytesIn.size() - framedUpTo < total) break;
    complete.push_back(wire::slice(bytesIn, framedUpTo, static_cast<std::size_t>(total)));
    framedUpTo += static_cast<std::size_t>(total);
  }
  return complete;
}

bool PeerConnection::wantsWrite(Clock::time_point now) const {
  return state == State::kOpen && !outgoing.empty() && outgoing.front().action == Action::kBytes &&
         outgoing.front().due <= now;
}

bool PeerConnection::nextDue(Clock::time_point now, Clock::time_point& due) const {
  if (state == State::kClosed || outgoing.empty() || outgoing.front().due <= now) return false;
  due = outgoing.front().due;
  return true;
}

void PeerConnection::writeDue(Clock::time_point now) {
  while (state == State::kOpen && !outgoing.empty() && outgoing.front().due <= now) {
    Outgoing& head = outgoing.front();
    switch (head.action) {
      case Action::kBytes: {
        if (head.written == head.bytes.size()) {
          finishHead(now);
          break;
        }
        // The send flags make a write to a connection the client reset fail
        // with an error instead of raising SIGPIPE in the test program.
        const ssize_t n = stream.send(head.bytes.data() + head.written, head.bytes.size() - head.written,
                                      platform::streamSendFlags());
        if (n > 0) {
          head.written += static_cast<std::size_t>(n);
          break;
        }
        if (n < 0 && errno == EINTR) break;
        if (n < 0 && platform::isWouldBlock(errno)) return;
        clientEnded();  // reset or gone: nothing more will reach it
        return;
      }
      case Action::kClose:
        // A half-close, so that whatever the client still sends is read and
        // recorded, and no unread input turns the FIN into a reset.
        stream.close_writer();
        state = State::kWriteClosed;
        finishHead(now);
        dropQueue();
        return;
      case Action::kReset: {
        linger abortive{};
        abortive.l_onoff = 1;
        abortive.l_linger = 0;
        stream.set_option(SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
        finishHead(now);
        closeSocket();
        return;
      }
    }
  }
}

}  // namespace halvtest
