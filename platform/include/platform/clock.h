#pragma once
// Monotonic time for timers and pauses.
#include <cstdint>

namespace platform {

// Milliseconds since an arbitrary fixed point (system start on Windows).
// Monotonic: wall-clock changes do not move it, and it does not wrap (64 bits).
// Any thread.
std::uint64_t tickCountMs();

// Suspends the calling thread for at least ms milliseconds. Any thread.
void sleepMs(unsigned ms);

}  // namespace platform
