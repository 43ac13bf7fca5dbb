#include "SilentListener.h"

#include "AceRuntime.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <stdexcept>

namespace halvtest {

namespace {

// With backlog 0 Linux queues one connection; the accept queue counts as
// full once it holds more than the backlog.
constexpr int kBacklog = 0;
constexpr std::size_t kParkedConnections = 1;

}  // namespace

SilentListener::SilentListener() : listener(new ACE_SOCK_Acceptor) {
  ensureAceStarted();
  ACE_INET_Addr loopback(static_cast<u_short>(0), "127.0.0.1");
  if (listener->open(loopback, 1, PF_INET, kBacklog) != 0)
    throw std::runtime_error("SilentListener: cannot listen on 127.0.0.1");
  ACE_INET_Addr bound;
  listener->get_local_addr(bound);
  listenPort = bound.get_port_number();

  const ACE_INET_Addr target(listenPort, "127.0.0.1");
  ACE_Time_Value parkTimeout(5);
  ACE_SOCK_Connector connector;
  for (std::size_t i = 0; i < kParkedConnections; ++i) {
    auto stream = std::make_unique<ACE_SOCK_Stream>();
    // The handshake completes in the kernel; nothing ever accepts it.
    if (connector.connect(*stream, target, &parkTimeout) != 0) {
      for (auto& p : parked) p->close();
      listener->close();
      throw std::runtime_error("SilentListener: cannot park a connection in the accept queue");
    }
    parked.push_back(std::move(stream));
  }
}

SilentListener::~SilentListener() {
  for (auto& p : parked) p->close();
  listener->close();
}

}  // namespace halvtest
