#pragma once
// Counts what a round trip costs besides time, over a benchmark's timed
// loop: allocations (by every thread of the program, through
// AllocationCount.h), voluntary context switches (each is a thread of the
// program that blocked and was woken again: a hand-over between threads or
// a wait on the network), and optionally the I/O thread's queue
// notifications. Each becomes a counter per iteration; what runs between
// pause() and resume() is left out, as the state's paused timing is.
//
// Threads: made and used on the benchmark's thread. Include
// AllocationCount.h in the program's one source file before this header.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <functional>
#include <utility>

namespace halvbench {

class PathCounters {
 public:
  // notifications reads a running count of the I/O thread's notifications;
  // empty leaves that counter out.
  explicit PathCounters(std::function<unsigned long()> notifications = {})
      : notifications(std::move(notifications)), start(now()) {}

  void pause() { pausedAt = now(); }
  void resume() { excluded = excluded + (now() - pausedAt); }

  // Sets allocs, switches (and notifications) per iteration.
  void finish(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0) return;
    const Snapshot spent = now() - start - excluded;
    state.counters["allocs"] = static_cast<double>(spent.allocations) / n;
    state.counters["switches"] = static_cast<double>(spent.switches) / n;
    if (notifications) state.counters["notifications"] = static_cast<double>(spent.notifications) / n;
  }

 private:
  struct Snapshot {
    long allocations = 0;
    long switches = 0;
    long notifications = 0;
    Snapshot operator-(const Snapshot& o) const {
      return {allocations - o.allocations, switches - o.switches, notifications - o.notifications};
    }
    Snapshot operator+(const Snapshot& o) const {
      return {allocations + o.allocations, switches + o.switches, notifications + o.notifications};
    }
  };

  Snapshot now() const {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return {allocationCount(), usage.ru_nvcsw, notifications ? static_cast<long>(notifications()) : 0};
  }

  std::function<unsigned long()> notifications;
  Snapshot start;
  Snapshot pausedAt;
  Snapshot excluded;
};

}  // namespace halvbench
