#pragma once
// A loopback port whose connects never complete, for connect time-outs.
//
// It listens with a backlog of 0 and fills its accept queue with connections
// of its own that it never accepts. Linux then drops every further SYN (a
// full accept queue drops the SYN before SYN cookies are considered), so a
// client's connect to port() stays pending until the client gives up; the
// client's SYN retries are dropped the same way. SYN cookies do not change
// this (they only stand in for a full SYN queue), somaxconn only caps a
// backlog from above, and tcp_abort_on_overflow only resets handshakes that
// got past the SYN, which none does here. The fixture's own test checks on
// every run that a connect stays pending past three seconds.
//
// Under Wine the host's stack applies, so it works there too. Native
// Windows answers a full backlog with a reset, i.e. a refused connect.
//
// Construct and destroy on one thread; port() from any thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ACE_SOCK_Acceptor;
class ACE_SOCK_Stream;

namespace halvtest {

class SilentListener {
 public:
  // Throws std::runtime_error when it cannot listen or park its connection.
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::uint16_t port() const { return listenPort; }

 private:
  std::unique_ptr<ACE_SOCK_Acceptor> listener;
  std::vector<std::unique_ptr<ACE_SOCK_Stream>> parked;  // the client ends filling the queue
  std::uint16_t listenPort = 0;
};

}  // namespace halvtest
