#pragma once
// The namespace relay's end of the connection to a Windows test's responder
// (see fixtures/win32/RelayFrames.h): a TCP listener in the responder's namespace that
// takes over the latest connection, and forward(), which hands one request
// over and waits for the datagrams to answer with.
//
// Threads: listen() and the destructor on the relay's main thread; forward()
// on the responder's thread; accepting runs on a thread of its own. Waits
// are bounded.
#include "DiscoveryResponder.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvtest {

class ControlSession {
 public:
  ControlSession() = default;
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  // Listens on address (dotted) in the namespace netns and starts accepting;
  // gives the port. Throws std::runtime_error when it cannot.
  std::uint16_t listen(const std::string& netns, const std::string& address);

  // The replies of the connected test for the request; none when no test is
  // connected or it does not answer within five seconds (the connection is
  // then dropped).
  std::vector<Datagram> forward(const DiscoveryRequestSeen& request);

 private:
  void acceptLoop();
  void dropConnection();  // under lock

  int listener = -1;
  std::atomic<bool> stopping{false};
  std::thread acceptor;
  std::mutex lock;     // guards connection and every exchange on it
  int connection = -1;
};

}  // namespace halvtest
