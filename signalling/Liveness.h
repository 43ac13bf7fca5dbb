#pragma once
// The one lifetime rule of the library: an object that posted jobs,
// connection events or callbacks may reach later owns a Liveness, and closes
// it first thing in its destructor. Whoever will reach the object later keeps
// a Tie (a small shared handle, cheap to copy into a job) and reaches the
// object only inside a Guard taken from that tie:
//
//   Liveness::Guard guard(tie);
//   if (!guard) return;   // the object is gone: do nothing
//   object->work();       // the object cannot be freed until the guard ends
//
// A guard holds the object's lock, so close() on another thread waits until
// the guarded work is over and then stops every later guard. close() on the
// thread that already holds a guard (the object deleted from inside its own
// callback) returns at once: the work under way is then the last, and must
// not touch the object once the call that deleted it has returned.
//
// A posted job is made with guarded(tie, work): it runs work under such a
// guard and does nothing (giving a default result) when the object has gone.
// Objects that are themselves shared (calls) may instead bind a share of
// themselves into their jobs, which keeps them alive until the job has run.
//
// This is muduo's Channel::tie with the lock made explicit, so that the
// object need not itself be held by a shared pointer.
//
// Threads: any thread may tie, guard and close. A guard must not be held
// while waiting for another thread that takes a guard of the same object.
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

namespace halv {

class Liveness {
  struct State {
    std::recursive_mutex lock;
    bool open = true;  // guarded by lock
  };

 public:
  class Tie {
   public:
    Tie() = default;  // tied to nothing: every guard from it is empty

   private:
    friend class Liveness;
    explicit Tie(std::shared_ptr<State> state) : state(std::move(state)) {}
    std::shared_ptr<State> state;
  };

  class Guard {
   public:
    explicit Guard(const Tie& tie) : state(tie.state) {
      if (!state) return;
      state->lock.lock();
      held = state->open;
      if (!held) state->lock.unlock();
    }
    ~Guard() {
      if (held) state->lock.unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

    // True while the object is alive and may be touched.
    explicit operator bool() const { return held; }

   private:
    std::shared_ptr<State> state;  // keeps the lock itself alive past the object
    bool held = false;
  };

  Liveness() : state(std::make_shared<State>()) {}
  ~Liveness() { close(); }
  Liveness(const Liveness&) = delete;
  Liveness& operator=(const Liveness&) = delete;

  Tie tie() const { return Tie(state); }

  // A job that runs work() under a guard of tie, or returns a
  // value-initialised result without calling it once the object is gone.
  template <typename Work>
  static auto guarded(Tie tie, Work work) {
    return [tie = std::move(tie), work = std::move(work)]() mutable -> decltype(work()) {
      Guard alive(tie);
      if (!alive) return decltype(work())();
      return work();
    };
  }

  // Any thread; idempotent. See the header comment for the wait.
  void close() {
    std::lock_guard<std::recursive_mutex> hold(state->lock);
    state->open = false;
  }

 private:
  std::shared_ptr<State> state;
};

}  // namespace halv
