#include "shut_down_sockets.h"

namespace platform {

ShutDownSockets& ShutDownSockets::instance() {
  // Never destroyed: receive threads may still ask while the process exits.
  static ShutDownSockets* registry = new ShutDownSockets;
  return *registry;
}

void ShutDownSockets::add(SocketHandle socket) {
  std::lock_guard<std::mutex> hold(lock);
  sockets.insert(socket);
}

void ShutDownSockets::remove(SocketHandle socket) {
  std::lock_guard<std::mutex> hold(lock);
  sockets.erase(socket);
}

bool ShutDownSockets::contains(SocketHandle socket) const {
  std::lock_guard<std::mutex> hold(lock);
  return sockets.count(socket) != 0;
}

}  // namespace platform
