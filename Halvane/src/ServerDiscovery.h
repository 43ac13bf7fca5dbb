#pragma once
// The controller's discovery of receiving servers: the UDP socket (bound to
// the first free port from the one given up), the receive thread that hands
// each accepted reply to the host, and the sequence of the latest broadcast.
//
// Threads: constructed and destroyed by the controller on a host thread or
// on the receive thread itself (a controller deleted inside
// onServerDetected); broadcast, probe and stop are called on host threads;
// the receive thread runs recvProc and calls HalvaneNotify::onServerDetected.
//
// Lifetime: what the receive thread reads (the socket, the sequence, notify)
// lives in a block that the thread shares, so that the thread may end after
// this object is gone. Each notification runs inside a guard of this
// object's Liveness, which the destructor closes first: a notification in
// progress on the receive thread is waited for, and none starts later.
#include "HalvaneIntf.h"

#include "Liveness.h"

#include "platform/thread.h"
#include "platform/udp_socket.h"

#include <cstdint>
#include <memory>

namespace halvane {

class ServerDiscovery {
 public:
  // Opens and binds the socket and starts the receive thread. When a step
  // fails discovery is off (no socket, no thread); nothing is reported.
  ServerDiscovery(HalvaneNotify* notify, std::uint16_t firstPort);
  // Stops notifications, then ends the receive thread: waits for it on any
  // other thread; on the receive thread itself (inside onServerDetected) it
  // only wakes it, and the thread ends once that notification has returned.
  // A host must not destroy it while holding a lock that its
  // onServerDetected takes.
  ~ServerDiscovery();
  ServerDiscovery(const ServerDiscovery&) = delete;
  ServerDiscovery& operator=(const ServerDiscovery&) = delete;

  // One broadcast: raises the sequence and sends the request to every local
  // subnet's .255 address and to 255.255.255.255. 0, or the error of the
  // first send that failed (traced; the caller then stops discovery).
  // Host threads.
  int broadcast();
  // Sends the request with the current sequence to the server's ip text.
  // Host threads.
  int probe(const ServerInfo* server);
  // Wakes and ends the receive thread and waits for it: 0 once it has
  // ended, -1 when there was no thread. Discovery is off afterwards. Host
  // threads; on the receive thread it does not wait (see the destructor).
  int stop();

  // The local port of the socket, 0 without one. Any thread.
  std::uint16_t port() const;
  // What the receive thread returned: -1 when it could not set its socket
  // up, otherwise the receive error that ended it. Valid once stop() has
  // waited for the thread.
  int receiveExitCode() const;

 private:
  struct Receiver;
  static unsigned recvProc(void* start);

  halv::Liveness liveness;                      // guards every notification
  std::shared_ptr<Receiver> receiver;           // shared with the receive thread
  platform::ThreadHandle recvThread = nullptr;  // host threads only
};

}  // namespace halvane
