#pragma once
// Looking for an answer in a loop, rather than sleeping until it comes: on
// loopback or a near server an answer often arrives within a few hundred
// microseconds, less than waking a sleeping thread costs. Worth it only
// where another processor can do the work being waited for meanwhile.
#include <chrono>

namespace halv {

// How long a thread waiting for a near server's answer to a login or a
// set-up (a few hundred microseconds on loopback) looks for it before it
// sleeps.
constexpr std::chrono::microseconds kNearAnswerWait{500};

// Any thread. Whether this machine has more than one processor.
bool busyWaitPays();

// Any thread. Tests done() until it holds or budget has passed, or not at
// all where busy waiting does not pay; whether it held.
template <typename Done>
bool busyWaitFor(std::chrono::microseconds budget, Done done) {
  if (!busyWaitPays()) return false;
  const auto until = std::chrono::steady_clock::now() + budget;
  do {
    if (done()) return true;
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

}  // namespace halv
