// Post-to-run latency of one event from a host thread to the I/O thread (back
// to back, and to a thread gone idle), and a burst of 100,000 posts, each
// beside a std::mutex + condition_variable hand-off queue doing the same work
// in the same run; and what the I/O thread costs while it has nothing to do.
// Latency is judged by the median of single posts: the time per iteration is
// a mean, which a few slow wake-ups can move. The events belong to the
// benchmark and are reused, so that what is counted and timed is the queue's
// own work: allocations are counted over each whole iteration, on every
// thread.
#include "IOThread.h"
#include "ReactorThreadImp.h"

#include "AllocationCount.h"
#include "LatencySamples.h"
#include "ProcessUsage.h"
#include "RatioReporter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// An event the benchmark owns: the queue's release() leaves it alive.
class KeptEvent : public halv::IEvent {
 public:
  void release() override {}
};

// Counts at its release, the queue's last touch of it, so that a waiter that
// has seen the count may free it.
class FlagEvent : public halv::IEvent {
 public:
  explicit FlagEvent(std::atomic<long>& counter) : counter(counter) {}
  int run() override { return 0; }
  void release() override { counter.fetch_add(1, std::memory_order_release); }

 private:
  std::atomic<long>& counter;
};

// The baseline: a worker that swaps out a locked queue and runs it.
class HandOffQueue {
 public:
  HandOffQueue() : worker([this] { loop(); }) {}
  ~HandOffQueue() {
    {
      std::lock_guard<std::mutex> g(lock);
      done = true;
    }
    wake.notify_one();
    worker.join();
  }
  void post(std::function<void()> job) {
    bool wasEmpty;
    {
      std::lock_guard<std::mutex> g(lock);
      wasEmpty = jobs.empty();
      jobs.push_back(std::move(job));
    }
    if (wasEmpty) wake.notify_one();
  }
  // Posts an event the way the I/O thread runs one.
  void post(halv::IEvent* event) {
    post([event] {
      event->run();
      event->release();
    });
  }

 private:
  void loop() {
    std::unique_lock<std::mutex> g(lock);
    for (;;) {
      wake.wait(g, [this] { return done || !jobs.empty(); });
      if (jobs.empty() && done) return;
      std::deque<std::function<void()>> batch;
      batch.swap(jobs);
      g.unlock();
      for (auto& j : batch) j();
      g.lock();
    }
  }
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void()>> jobs;
  bool done = false;
  std::thread worker;
};

halv::IOThread& ioThread() {
  static halv::IOThread* thread = [] {
    auto* t = new halv::IOThread;
    t->start(true);
    return t;
  }();
  return *thread;
}

void waitFor(std::atomic<long>& counter, long target) {
  while (counter.load(std::memory_order_acquire) < target) {
  }
}

void setAllocationsPerPost(benchmark::State& state, long allocations, long posts) {
  state.counters["allocs_per_post"] = static_cast<double>(allocations) / static_cast<double>(posts);
}

// Posts back to back, or (idle) each after the consumer has had 2 ms with
// nothing to do, so that every post meets a consumer asleep in its wait.
template <typename Post>
void postToRunLatency(benchmark::State& state, Post post, bool idle = false) {
  std::atomic<long> counter{0};
  FlagEvent event(counter);
  halvbench::LatencySamples latencies(state, "post_median_us");
  long expected = 0;
  long before = halvbench::allocationCount();
  for (auto _ : state) {
    if (idle) {
      state.PauseTiming();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      state.ResumeTiming();
    }
    halvbench::LatencySamples::Clock::time_point posted = halvbench::LatencySamples::Clock::now();
    post(&event);
    waitFor(counter, ++expected);
    latencies.add(halvbench::LatencySamples::Clock::now() - posted);
  }
  setAllocationsPerPost(state, halvbench::allocationCount() - before, expected);
  latencies.finish(state);
}

void BM_IOThreadPostLatency(benchmark::State& state) {
  ioThread();
  postToRunLatency(state, [](halv::IEvent* e) { ioThread().postEvent(e); });
}
BENCHMARK(BM_IOThreadPostLatency)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HandOffPostLatency(benchmark::State& state) {
  HandOffQueue queue;
  postToRunLatency(state, [&queue](halv::IEvent* e) { queue.post(e); });
}
BENCHMARK(BM_HandOffPostLatency)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_IOThreadIdlePostLatency(benchmark::State& state) {
  ioThread();
  postToRunLatency(
      state, [](halv::IEvent* e) { ioThread().postEvent(e); }, true);
}
BENCHMARK(BM_IOThreadIdlePostLatency)->UseRealTime()->Iterations(500)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HandOffIdlePostLatency(benchmark::State& state) {
  HandOffQueue queue;
  postToRunLatency(
      state, [&queue](halv::IEvent* e) { queue.post(e); }, true);
}
BENCHMARK(BM_HandOffIdlePostLatency)->UseRealTime()->Iterations(500)->Repetitions(5)->ReportAggregatesOnly(true);

constexpr long kBurst = 100000;

// Holds the consumer inside a job while a burst is posted, so that the whole
// burst meets a busy consumer, as bursts from host threads do.
class Gate {
 public:
  void hold() {
    held.store(true, std::memory_order_release);
    while (!opened.load(std::memory_order_acquire)) {
    }
  }
  void waitHeld() {
    while (!held.load(std::memory_order_acquire)) {
    }
  }
  void open() { opened.store(true, std::memory_order_release); }

 private:
  std::atomic<bool> held{false};
  std::atomic<bool> opened{false};
};

class GateEvent : public KeptEvent {
 public:
  explicit GateEvent(Gate& gate) : gate(gate) {}
  int run() override {
    gate.hold();
    return 0;
  }

 private:
  Gate& gate;
};

// post(event) queues one event; notifications() reads the subject's count of
// wake-ups sent, where it has one.
template <typename Post>
void burst(benchmark::State& state, Post post, const std::function<unsigned long()>& notifications) {
  // The burst's events count on the consumer's thread alone; the host waits
  // for one more event behind them, so that no host thread reads the count
  // while it grows (its cache line would then travel at every event).
  std::atomic<long> counter{0};
  std::vector<FlagEvent> events(kBurst, FlagEvent(counter));
  std::atomic<long> bursts{0};
  FlagEvent burstDone(bursts);
  long expected = 0;
  long finished = 0;
  long allocations = 0;
  unsigned long notified = 0;
  for (auto _ : state) {
    long before = halvbench::allocationCount();
    Gate gate;
    GateEvent gateEvent(gate);
    post(&gateEvent);
    gate.waitHeld();
    unsigned long notifiedBefore = notifications();
    for (FlagEvent& e : events) post(&e);
    post(&burstDone);
    notified += notifications() - notifiedBefore;
    gate.open();
    expected += kBurst;
    waitFor(bursts, ++finished);
    allocations += halvbench::allocationCount() - before;
  }
  if (counter.load() != expected) state.SkipWithError("an event of the burst did not run");
  setAllocationsPerPost(state, allocations, state.iterations() * (kBurst + 2));
  state.counters["notifications_per_burst"] =
      benchmark::Counter(static_cast<double>(notified) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kBurst);
}

void BM_IOThreadBurst(benchmark::State& state) {
  halv::ReactorThreadImp* impl = ioThread().implementation();
  burst(
      state, [](halv::IEvent* e) { ioThread().postEvent(e); }, [impl] { return impl->notificationCount(); });
}
BENCHMARK(BM_IOThreadBurst)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HandOffBurst(benchmark::State& state) {
  HandOffQueue queue;
  burst(
      state, [&queue](halv::IEvent* e) { queue.post(e); }, [] { return 0ul; });
}
BENCHMARK(BM_HandOffBurst)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The I/O thread with nothing to do, for a second at a time: its reactor
// slice wakes it every 20 ms. The benchmark's thread sleeps meanwhile, and no
// other thread of the program runs, so the process's CPU time and its
// voluntary switches (less the sleeper's own one) are the I/O thread's.
void BM_IOThreadIdle(benchmark::State& state) {
  constexpr std::chrono::seconds kSpan{1};
  ioThread();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // what an earlier benchmark left settles
  long long cpuNs = 0;
  long switches = 0;
  for (auto _ : state) {
    const long long cpuBefore = halvbench::processCpuNanoseconds();
    const long switchesBefore = halvbench::voluntarySwitches();
    std::this_thread::sleep_for(kSpan);
    cpuNs += halvbench::processCpuNanoseconds() - cpuBefore;
    switches += halvbench::voluntarySwitches() - switchesBefore - 1;
  }
  const double seconds = static_cast<double>(state.iterations()) * static_cast<double>(kSpan.count());
  state.counters["cpu_us_per_s"] = static_cast<double>(cpuNs) * 1e-3 / seconds;
  state.counters["switches_per_s"] = static_cast<double>(switches) / seconds;
}
BENCHMARK(BM_IOThreadIdle)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The goals: the median post-to-run latency and the burst time no worse
  // than the hand-off, no allocation per post, and one notification at most
  // per burst.
  reporter.printCounterRatio("BM_IOThreadPostLatency", "BM_HandOffPostLatency", "post_median_us", 1.0);
  reporter.printCounterRatio("BM_IOThreadIdlePostLatency", "BM_HandOffIdlePostLatency", "post_median_us", 1.0);
  reporter.printRatios({{"BM_IOThreadBurst", "BM_HandOffBurst", 1.0}});
  reporter.printCounter("BM_IOThreadPostLatency", "BM_HandOffPostLatency", "allocs_per_post", 0.0);
  reporter.printCounter("BM_IOThreadBurst", "BM_HandOffBurst", "allocs_per_post", 0.0);
  reporter.printCounter("BM_IOThreadBurst", "", "notifications_per_burst", 1.0);
  // Shown without a goal: the idle thread's CPU time per second, and how
  // often it wakes.
  reporter.printTimeCounter("BM_IOThreadIdle", "cpu_us_per_s", std::nullopt);
  reporter.printCounter("BM_IOThreadIdle", "", "switches_per_s", std::nullopt);
  benchmark::Shutdown();
  return 0;
}
