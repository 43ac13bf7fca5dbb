/*
 * Reads a millisecond clock that wall-time changes don't move, and sleeps.
 */
#include "platform/clock.h"

#include <cerrno>
#include <ctime>

namespace platform {

std::uint64_t tickCountMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

void sleepMs(unsigned ms) {
  timespec req{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  // nanosleep leaves the remaining time in req, so an interrupted sleep resumes.
  while (nanosleep(&req, &req) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
