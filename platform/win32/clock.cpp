#include "platform/clock.h"

#include <windows.h>

namespace platform {

// GetTickCount wraps after 49.7 days; the 64-bit count of the same clock does not.
std::uint64_t tickCountMs() { return GetTickCount64(); }

void sleepMs(unsigned ms) { Sleep(ms); }

}  // namespace platform
