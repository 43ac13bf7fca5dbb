#pragma once
// The floor of the round-trip benchmarks: a raw ping-pong over one loopback
// TCP connection with TCP_NODELAY on both ends. The far end is a thread
// blocked in its receive that, for each exchange of a fixed cycle, reads the
// request's bytes whole and at once writes the reply's; no parsing, no
// framing, no threads on the near end.
//
// Threads: one of its own, started by the constructor and ended by the
// destructor (which closes the connection). round() is for one thread.
#include "ImmediatePeer.h"

#include <ace/SOCK_Connector.h>

#include <cstddef>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

namespace halvbench {

class LoopbackPingPong {
 public:
  struct Exchange {
    std::size_t request;
    std::size_t reply;
  };

  explicit LoopbackPingPong(std::vector<Exchange> cycle) : cycle(std::move(cycle)) {
    ACE_SOCK_Acceptor acceptor;
    ACE_INET_Addr loopback(static_cast<u_short>(0), "127.0.0.1");
    ACE_INET_Addr bound;
    if (acceptor.open(loopback, 1) != 0 || acceptor.get_local_addr(bound) != 0)
      throw std::runtime_error("ping-pong: cannot listen");
    ACE_SOCK_Connector connector;
    ACE_INET_Addr target(bound.get_port_number(), "127.0.0.1");
    if (connector.connect(nearEnd, target) != 0 || acceptor.accept(farEnd) != 0)
      throw std::runtime_error("ping-pong: cannot connect");
    acceptor.close();
    ImmediatePeer::noDelay(nearEnd);
    ImmediatePeer::noDelay(farEnd);
    for (const Exchange& e : this->cycle) largest = std::max(largest, std::max(e.request, e.reply));
    bounce = std::thread([this] { answer(); });
  }
  ~LoopbackPingPong() {
    nearEnd.close_writer();  // the far end's receive ends
    bounce.join();
    nearEnd.close();
    farEnd.close();
  }
  LoopbackPingPong(const LoopbackPingPong&) = delete;
  LoopbackPingPong& operator=(const LoopbackPingPong&) = delete;

  // The benchmark's thread: every exchange of the cycle once, in order.
  void round() {
    for (const Exchange& e : cycle) {
      if (nearEnd.send_n(buffer.data(), e.request) != static_cast<ssize_t>(e.request) ||
          nearEnd.recv_n(buffer.data(), e.reply) != static_cast<ssize_t>(e.reply))
        throw std::runtime_error("ping-pong: exchange");
    }
  }

 private:
  void answer() {
    std::vector<char> far(largest);
    for (;;) {
      for (const Exchange& e : cycle) {
        if (farEnd.recv_n(far.data(), e.request) != static_cast<ssize_t>(e.request)) return;
        if (farEnd.send_n(far.data(), e.reply) != static_cast<ssize_t>(e.reply)) return;
      }
    }
  }

  const std::vector<Exchange> cycle;
  std::size_t largest = 0;
  ACE_SOCK_Stream nearEnd;
  ACE_SOCK_Stream farEnd;  // the answering thread's
  std::vector<char> buffer = std::vector<char>(1 << 16);  // the near end's, larger than any message
  std::thread bounce;
};

}  // namespace halvbench
