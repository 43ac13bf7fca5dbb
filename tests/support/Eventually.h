#pragma once
// Polls a condition until it holds or the time-out passes, for state that
// has no notification of its own to wait on.
#include <chrono>
#include <thread>

namespace halvtest {

template <typename Predicate>
bool eventually(Predicate holds, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!holds()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // a poll: such state tells no one it changed
  }
  return true;
}

}  // namespace halvtest
