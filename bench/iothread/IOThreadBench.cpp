// Post-to-run latency of one event from a host thread to the I/O thread, and
// a burst of 100,000 posts, each beside a std::mutex + condition_variable
// hand-off queue doing the same work.
#include "IOThread.h"
#include "ReactorThreadImp.h"

#include "RatioReporter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace {

class FlagEvent : public halv::IEvent {
 public:
  explicit FlagEvent(std::atomic<long>& counter) : counter(counter) {}
  int run() override {
    counter.fetch_add(1, std::memory_order_release);
    return 0;
  }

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

void BM_IOThreadPostLatency(benchmark::State& state) {
  std::atomic<long> counter{0};
  long expected = 0;
  for (auto _ : state) {
    ioThread().postEvent(new FlagEvent(counter));
    waitFor(counter, ++expected);
  }
}
BENCHMARK(BM_IOThreadPostLatency)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HandOffPostLatency(benchmark::State& state) {
  HandOffQueue queue;
  std::atomic<long> counter{0};
  long expected = 0;
  for (auto _ : state) {
    queue.post([&counter] { counter.fetch_add(1, std::memory_order_release); });
    waitFor(counter, ++expected);
  }
}
BENCHMARK(BM_HandOffPostLatency)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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

class GateEvent : public halv::IEvent {
 public:
  explicit GateEvent(Gate& gate) : gate(gate) {}
  int run() override {
    gate.hold();
    return 0;
  }

 private:
  Gate& gate;
};

void BM_IOThreadBurst(benchmark::State& state) {
  std::atomic<long> counter{0};
  long expected = 0;
  unsigned long notifications = 0;
  for (auto _ : state) {
    Gate gate;
    ioThread().postEvent(new GateEvent(gate));
    gate.waitHeld();
    unsigned long before = ioThread().implementation()->notificationCount();
    for (long i = 0; i < kBurst; ++i) ioThread().postEvent(new FlagEvent(counter));
    notifications += ioThread().implementation()->notificationCount() - before;
    gate.open();
    expected += kBurst;
    waitFor(counter, expected);
  }
  state.counters["notifications_per_burst"] =
      benchmark::Counter(static_cast<double>(notifications) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_IOThreadBurst)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_HandOffBurst(benchmark::State& state) {
  HandOffQueue queue;
  std::atomic<long> counter{0};
  long expected = 0;
  for (auto _ : state) {
    Gate gate;
    queue.post([&gate] { gate.hold(); });
    gate.waitHeld();
    // A heap object per post, as the I/O thread's queue takes one.
    for (long i = 0; i < kBurst; ++i) {
      auto* ev = new FlagEvent(counter);
      queue.post([ev] {
        ev->run();
        ev->release();
      });
    }
    gate.open();
    expected += kBurst;
    waitFor(counter, expected);
  }
  state.SetItemsProcessed(state.iterations() * kBurst);
}
BENCHMARK(BM_HandOffBurst)->UseRealTime()->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The goals: median post-to-run latency within 2x of the hand-off queue,
  // and one notification per burst (the notifications_per_burst counter).
  reporter.printRatios({{"BM_IOThreadPostLatency", "BM_HandOffPostLatency", 2.0}, {"BM_IOThreadBurst", "BM_HandOffBurst", 0}});
  benchmark::Shutdown();
  return 0;
}
