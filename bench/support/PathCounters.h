#pragma once
// Counts what a road (one round trip, or a few) costs besides time, over a
// benchmark's timed loop: allocations (by every thread of the program,
// through AllocationCount.h), voluntary context switches (each is a thread
// of the program that blocked and was woken again: a hand-over between
// threads or a wait on the network), the CPU time of the whole process, and
// optionally the I/O thread's queue notifications. Each becomes a counter
// per iteration.
//
// Work a road leaves behind on other threads (a close, a send after the
// answer, a thread that spins before it sleeps) belongs to the road: each
// road ends with endRoad(), a pause that the timed figure leaves out but
// the counters keep. A clean-up between roads goes between pause() and
// resume(), which leave it out of both, together with what it leaves behind.
//
// The peer's threads run in the same process; their CPU time, which a
// server elsewhere would spend, is taken off the process's.
//
// Threads: made and used on the benchmark's thread. Include
// AllocationCount.h in the program's one source file before this header.
#include "ImmediatePeer.h"
#include "ProcessUsage.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

namespace halvbench {

class PathCounters {
 public:
  // Long enough for every thread to have done what a road left it and gone
  // to sleep; short against the I/O thread's 20 ms slice.
  static constexpr std::chrono::milliseconds kSettle{2};

  // peer: the road's far end, whose CPU time is left out, or null.
  // notifications reads a running count of the I/O thread's notifications;
  // empty leaves that counter out. Settles first, so that what came before
  // the loop is not counted.
  explicit PathCounters(const ImmediatePeer* peer = nullptr, std::function<unsigned long()> notifications = {})
      : peer(peer), notifications(std::move(notifications)) {
    std::this_thread::sleep_for(kSettle);
    start = now();
  }

  // The end of a road's timed part: the settling pause, counted.
  void endRoad(benchmark::State& state) const {
    state.PauseTiming();
    std::this_thread::sleep_for(kSettle);
    state.ResumeTiming();
  }
  // Leaves out of the time and the counters what runs until resume().
  void pause(benchmark::State& state) {
    state.PauseTiming();
    pausedAt = now();
  }
  void resume(benchmark::State& state) {
    std::this_thread::sleep_for(kSettle);
    excluded = excluded + (now() - pausedAt);
    state.ResumeTiming();
  }

  // Sets allocs, switches, cpu_us (and peer_cpu_us, notifications) per
  // iteration.
  void finish(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (n <= 0) return;
    const Snapshot spent = now() - start - excluded;
    state.counters["allocs"] = static_cast<double>(spent.allocations) / n;
    state.counters["switches"] = static_cast<double>(spent.switches) / n;
    state.counters["cpu_us"] = static_cast<double>(spent.cpuNs) * 1e-3 / n;
    if (peer) state.counters["peer_cpu_us"] = static_cast<double>(spent.peerCpuNs) * 1e-3 / n;
    if (notifications) state.counters["notifications"] = static_cast<double>(spent.notifications) / n;
  }

 private:
  struct Snapshot {
    long allocations = 0;
    long switches = 0;
    long notifications = 0;
    long long cpuNs = 0;  // the process's, less the peer's
    long long peerCpuNs = 0;
    Snapshot operator-(const Snapshot& o) const {
      return {allocations - o.allocations, switches - o.switches, notifications - o.notifications, cpuNs - o.cpuNs,
              peerCpuNs - o.peerCpuNs};
    }
    Snapshot operator+(const Snapshot& o) const {
      return {allocations + o.allocations, switches + o.switches, notifications + o.notifications, cpuNs + o.cpuNs,
              peerCpuNs + o.peerCpuNs};
    }
  };

  Snapshot now() const {
    const long long peerCpu = peer ? peer->cpuNanoseconds() : 0;
    return {allocationCount(), voluntarySwitches(), notifications ? static_cast<long>(notifications()) : 0,
            processCpuNanoseconds() - peerCpu, peerCpu};
  }

  const ImmediatePeer* peer;
  std::function<unsigned long()> notifications;
  Snapshot start;
  Snapshot pausedAt;
  Snapshot excluded;
};

}  // namespace halvbench
