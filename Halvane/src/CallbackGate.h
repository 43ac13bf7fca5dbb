#pragma once
// The one way in for session and call callbacks to a controller, shared by
// all the relays of its sessions. Closing it (as the controller is
// destroyed) waits for a callback in progress on any of those sessions and
// stops every later one; a callback runs while its thread holds the lock.
#include "IClientSessionUser.h"
#include "ICallUser.h"

#include <mutex>

namespace halvane {

class CallbackGate {
 public:
  CallbackGate(halv::IClientSessionUser* sessionTarget, halv::ICallUser* callTarget)
      : sessionTarget(sessionTarget), callTarget(callTarget) {}

  // Any thread; from inside a callback (recursive lock) it returns at once
  // and the running callback is the last.
  void close() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    sessionTarget = nullptr;
    callTarget = nullptr;
  }

  std::recursive_mutex lock;  // held while a callback is forwarded
  halv::IClientSessionUser* sessionTarget;  // not owned; null once closed
  halv::ICallUser* callTarget;              // not owned; null once closed
};

}  // namespace halvane
