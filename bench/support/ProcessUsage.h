#pragma once
// What the benchmarks count besides time: CPU time, of the whole process
// (every thread of the program, the library's I/O thread and the peer's
// threads included) or of the calling thread alone, in nanoseconds since the
// process or the thread began; and the process's voluntary context switches
// so far (each is a thread that blocked and was woken again). Any thread.
#include <sys/resource.h>
#include <time.h>

namespace halvbench {

inline long long cpuNanoseconds(clockid_t clock) {
  struct timespec now {};
  clock_gettime(clock, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

inline long long processCpuNanoseconds() { return cpuNanoseconds(CLOCK_PROCESS_CPUTIME_ID); }
inline long long threadCpuNanoseconds() { return cpuNanoseconds(CLOCK_THREAD_CPUTIME_ID); }

inline long voluntarySwitches() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw;
}

}  // namespace halvbench
