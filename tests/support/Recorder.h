#pragma once
// What other threads hand a test's double, kept in order, with waits for
// it: the one recorder behind the tests' recording users and handlers.
// Threads: every method may be called from any thread.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace halvtest {

template <typename T>
class Recorder {
 public:
  void add(T item) {
    std::lock_guard<std::mutex> g(lock);
    recorded.push_back(std::move(item));
    changed.notify_all();
  }
  // A copy of everything recorded so far.
  std::vector<T> items() const {
    std::lock_guard<std::mutex> g(lock);
    return recorded;
  }
  std::size_t size() const {
    std::lock_guard<std::mutex> g(lock);
    return recorded.size();
  }
  // Until at least n items are in; false when the time-out passed first.
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    return waitUntil([n](const std::vector<T>& items) { return items.size() >= n; }, timeout);
  }
  // Until holds(items) is true; it runs under the recorder's lock.
  template <typename Predicate>
  bool waitUntil(Predicate holds, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, timeout, [&] { return holds(recorded); });
  }

 private:
  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<T> recorded;
};

}  // namespace halvtest
