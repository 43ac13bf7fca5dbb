// From connectServer to a returned startMirror on loopback, through the
// public header, against a peer that answers at once, beside the plain
// blocking-socket client doing the same exchanges (login, then setup) with
// the same peer, and beside a raw loopback ping-pong of the same message
// sizes (the floor).
#include "HalvaneIntf.h"
#include "QuorrelIntf.h"

#include "AllocationCount.h"
#include "ImmediatePeer.h"
#include "LoopbackPingPong.h"
#include "PathCounters.h"
#include "PlainClient.h"
#include "RatioReporter.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

halvbench::ImmediatePeer& peer() {
  static halvbench::ImmediatePeer* p = new halvbench::ImmediatePeer;
  return *p;
}

// Splits a timed iteration into its two phases, each as a counter of
// microseconds per iteration beside the total, so that a ratio that misses
// its goal shows where the time goes.
class PhaseClock {
 public:
  void start() { last = Clock::now(); }
  // Adds the time since start() or the previous lap to phase.
  void lap(double& phase) {
    Clock::time_point now = Clock::now();
    phase += std::chrono::duration<double, std::micro>(now - last).count();
    last = now;
  }

 private:
  using Clock = std::chrono::steady_clock;
  Clock::time_point last;
};

void reportPhases(benchmark::State& state, const char* first, double firstUs, const char* second, double secondUs) {
  const double n = static_cast<double>(state.iterations());
  if (n <= 0) return;
  state.counters[first] = firstUs / n;
  state.counters[second] = secondUs / n;
}

struct QuietHost : HalvaneNotify {
  void onServerDetected(const ServerInfo*) override {}
  void onMirrorEnd(const int*) override {}
  void onFullscreenChange(int) override {}
};

void BM_ControllerConnectAndStart(benchmark::State& state) {
  QuietHost host;
  HalvaneIntf* controller = createHalvane(&host);
  halvbench::PathCounters counters;
  PhaseClock clock;
  double connectUs = 0, startUs = 0;
  for (auto _ : state) {
    clock.start();
    int rc = controller->connectServer("127.0.0.1", peer().port());
    clock.lap(connectUs);
    if (rc == 0) rc = controller->startMirror();
    clock.lap(startUs);
    if (rc != 0) {
      state.SkipWithError("the road failed");
      break;
    }
    state.PauseTiming();
    counters.pause();
    controller->stopMirror();  // the next connectServer would stop and restart it
    counters.resume();
    state.ResumeTiming();
  }
  counters.finish(state);
  reportPhases(state, "login_us", connectUs, "setup_us", startUs);
  delete controller;
}
BENCHMARK(BM_ControllerConnectAndStart)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

// The media adapter's own start, which startMirror ends with (the stand-in
// starts its streaming thread there): a part of the road that neither the
// plain client nor the ping-pong has, shown apart.
void BM_AdapterStartMedia(benchmark::State& state) {
  QuietHost host;
  HalvaneIntf* controller = createHalvane(&host);
  QuorrelIntf* adapter = controller->mediaAdapter();
  for (auto _ : state) {
    adapter->startMedia();
    state.PauseTiming();
    adapter->stopMedia();
    state.ResumeTiming();
  }
  delete controller;
}
BENCHMARK(BM_AdapterStartMedia)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainLoginAndSetup(benchmark::State& state) {
  halvbench::PathCounters counters;
  PhaseClock clock;
  double loginUs = 0, setupUs = 0;
  for (auto _ : state) {
    clock.start();
    halvbench::PlainClient client(peer().port());
    client.login();
    clock.lap(loginUs);
    client.setup(1);
    clock.lap(setupUs);
  }
  counters.finish(state);
  reportPhases(state, "login_us", loginUs, "setup_us", setupUs);
}
BENCHMARK(BM_PlainLoginAndSetup)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PingPongLoginAndSetup(benchmark::State& state) {
  halvbench::LoopbackPingPong pingPong({halvbench::PlainClient::kLogin, halvbench::PlainClient::kSetup});
  for (auto _ : state) pingPong.round();
}
BENCHMARK(BM_PingPongLoginAndSetup)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  // A directory of its own with a profile for the connect description and no
  // trace output.
  namespace fs = std::filesystem;
  fs::path work = fs::temp_directory_path() / ("halvane_bench_" + std::to_string(::getpid()));
  fs::create_directories(work);
  fs::current_path(work);
  std::ofstream("VexoClient.ini") << "[General]\nframerate=30\npreset=fast\nrf=23\nmaxbitrate=4000\nwidth=1920\nheight=1080\n";
  std::ofstream("log.properties") << "log4cplus.rootLogger=OFF\n";
  benchmark::Initialize(&argc, argv);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Goal: within 1.5x of the plain client (medians).
  reporter.printRatios({{"BM_ControllerConnectAndStart", "BM_PlainLoginAndSetup", 1.5, "BM_PingPongLoginAndSetup"}});
  benchmark::Shutdown();
  fs::current_path(work.parent_path());
  fs::remove_all(work);
  return 0;
}
