#pragma once
// A session user that records its callbacks, and helpers for driving real
// sessions of the process-wide manager against the signalling test peer.
#include "ClientSessionImp.h"
#include "ClientSessionManagerImp.h"
#include "IClientSessionUser.h"
#include "IOThread.h"
#include "Recorder.h"
#include "ServerAddr.h"

#include <boost/shared_ptr.hpp>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace halvtest {

// Records "login <sessionId> <extraId> <result>" and "error <reason>".
class RecordingSessionUser : public halv::IClientSessionUser {
 public:
  void onLogin(unsigned sessionId, unsigned extraId, const int& result) override {
    add("login " + std::to_string(sessionId) + " " + std::to_string(extraId) + " " + std::to_string(result));
  }
  void onError(const int& reason) override {
    add("error " + std::to_string(reason));
    if (onErrorHook) onErrorHook(reason);
  }
  std::vector<std::string> events() const { return log.items(); }
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return log.waitFor(n, timeout);
  }
  std::function<void(int)> onErrorHook;  // runs inside onError, on the I/O thread

 private:
  void add(std::string e) { log.add(std::move(e)); }
  Recorder<std::string> log;
};

inline halv::ClientSessionManagerImp& manager() {
  return *static_cast<halv::ClientSessionManagerImp*>(halv::ClientSessionManager::instance());
}

inline halv::IOThread& ioThread() { return *manager().thread(); }

// The user is shared without ownership, as the controller does.
inline boost::shared_ptr<halv::IClientSessionUser> unowned(halv::IClientSessionUser* user) {
  return boost::shared_ptr<halv::IClientSessionUser>(user, [](halv::IClientSessionUser*) {});
}

inline halv::ServerAddr loopback(std::uint16_t port) { return halv::ServerAddr{1, 0x7F000001, port, 1}; }

// Waits until every event queued on the I/O thread so far has run.
inline void drainIOThread() {
  struct State {
    std::mutex lock;
    std::condition_variable done;
    bool ran = false;
  };
  struct Barrier : halv::IEvent {
    explicit Barrier(std::shared_ptr<State> state) : state(std::move(state)) {}
    int run() override {
      std::lock_guard<std::mutex> g(state->lock);
      state->ran = true;
      state->done.notify_all();
      return 0;
    }
    std::shared_ptr<State> state;  // the waiter may be gone before the event is released
  };
  auto state = std::make_shared<State>();
  auto* barrier = new Barrier(state);
  if (ioThread().postEvent(barrier) != 0) {
    delete barrier;
    return;
  }
  std::unique_lock<std::mutex> g(state->lock);
  state->done.wait(g, [&] { return state->ran; });
}

// A session of the process's manager, given back on destruction; the
// destructor returns once the session is deleted, so that nothing reaches
// the test's users afterwards.
class ManagedSession {
 public:
  ManagedSession() = default;  // none until open
  ManagedSession(halv::IClientSessionUser* user, halv::ICallUser* callUser, std::uint16_t port) {
    open(user, callUser, port);
  }
  ~ManagedSession() { release(); }
  ManagedSession(const ManagedSession&) = delete;
  ManagedSession& operator=(const ManagedSession&) = delete;
  // Gives back the session held, if any, and creates one for port.
  void open(halv::IClientSessionUser* user, halv::ICallUser* callUser, std::uint16_t port) {
    release();
    halv::ServerAddr addr = loopback(port);
    session = static_cast<halv::ClientSessionImp*>(manager().createSession(unowned(user), callUser, nullptr, &addr));
  }
  void release() {
    if (!session) return;
    manager().destroySession(session);
    session = nullptr;
    drainIOThread();
  }
  halv::ClientSessionImp* operator->() const { return session; }
  halv::ClientSessionImp* get() const { return session; }

 private:
  halv::ClientSessionImp* session = nullptr;
};

}  // namespace halvtest
