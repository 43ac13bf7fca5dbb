#pragma once
// The time of each iteration of a run, for their median: a benchmark's time
// per iteration is a mean, which a few slow iterations (a wake-up that came
// late, a delayed acknowledgement) can move.
//
// Threads: the benchmark's thread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace halvbench {

class LatencySamples {
 public:
  using Clock = std::chrono::steady_clock;
  // Reserved at once, so that keeping samples allocates nothing in the loop.
  LatencySamples(const benchmark::State& state, std::string counter) : counter(std::move(counter)) {
    samples.reserve(static_cast<std::size_t>(state.max_iterations));
  }
  void add(Clock::duration latency) { samples.push_back(latency); }
  // Sets the counter to the median of the run's samples, in microseconds.
  void finish(benchmark::State& state) {
    if (samples.empty()) return;
    auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
    std::nth_element(samples.begin(), middle, samples.end());
    state.counters[counter] = std::chrono::duration<double, std::micro>(*middle).count();
  }

 private:
  const std::string counter;
  std::vector<Clock::duration> samples;
};

}  // namespace halvbench
