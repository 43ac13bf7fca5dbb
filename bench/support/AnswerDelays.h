#pragma once
// The two peers a round-trip benchmark runs against: one on loopback that
// answers at once, and one that answers after 1 ms, as a box on the local
// network does. A benchmark of a road takes the peer's delay and is
// registered against both, each with a fixed number of roads, so that a
// subject and its baseline do the same number.
//
// Threads: the program's main thread, before the benchmarks run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace halvbench {

constexpr std::chrono::microseconds kLoopbackAnswer{0};
constexpr std::chrono::microseconds kNearServerAnswer{1000};

using RoadBenchmark = void (*)(benchmark::State&, std::chrono::microseconds answerDelay);

struct RoadCounts {
  int loopback;
  int nearServer;
};

// Registers name/loopback and name/answer_1ms.
inline void registerAtBothPeers(const std::string& name, RoadBenchmark road, RoadCounts roads) {
  const struct {
    const char* suffix;
    std::chrono::microseconds delay;
    int iterations;
  } peers[] = {{"/loopback", kLoopbackAnswer, roads.loopback}, {"/answer_1ms", kNearServerAnswer, roads.nearServer}};
  for (const auto& peer : peers)
    benchmark::RegisterBenchmark((name + peer.suffix).c_str(), road, peer.delay)
        ->UseRealTime()
        ->Iterations(peer.iterations)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
}

}  // namespace halvbench
