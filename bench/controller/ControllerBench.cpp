// From connectServer to a returned startMirror, through the public header,
// against a peer that answers at once on loopback and against one that
// answers after 1 ms (as a box on the local network does), each beside the
// plain blocking-socket client doing the same exchanges (login, then setup)
// with the same peer; on loopback also beside a raw ping-pong of the same
// message sizes (the floor). Each road's time and the CPU time the whole
// process spent on it (the peer's left out). Then a mirror stopped and
// started again on the same session, whose set-up follows a hang-up that the
// server does not answer.
#include "HalvaneIntf.h"
#include "QuorrelIntf.h"

#include "AllocationCount.h"
#include "AnswerDelays.h"
#include "ImmediatePeer.h"
#include "LatencySamples.h"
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

using std::chrono::microseconds;

// Few enough that the settling pauses keep a run short.
constexpr halvbench::RoadCounts kRoads{200, 100};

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

void BM_ControllerConnectAndStart(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  QuietHost host;
  HalvaneIntf* controller = createHalvane(&host);
  halvbench::PathCounters counters(&peer);
  PhaseClock clock;
  double connectUs = 0, startUs = 0;
  for (auto _ : state) {
    clock.start();
    int rc = controller->connectServer("127.0.0.1", peer.port());
    clock.lap(connectUs);
    if (rc == 0) rc = controller->startMirror();
    clock.lap(startUs);
    if (rc != 0) {
      state.SkipWithError("the road failed");
      break;
    }
    counters.endRoad(state);
    counters.pause(state);
    controller->stopMirror();  // the next connectServer would stop and restart it
    counters.resume(state);
  }
  counters.finish(state);
  reportPhases(state, "login_us", connectUs, "setup_us", startUs);
  delete controller;
}

// stopMirror and then startMirror on the same session, back to back, each
// pair timed: the set-up is written right after a hang-up (and a connect)
// that the server does not answer, so that it waits for the server's
// delayed acknowledgement wherever Nagle holds small writes back.
void BM_ControllerRestart(benchmark::State& state) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(halvbench::kLoopbackAnswer);
  QuietHost host;
  HalvaneIntf* controller = createHalvane(&host);
  if (controller->connectServer("127.0.0.1", peer.port()) != 0 || controller->startMirror() != 0) {
    state.SkipWithError("cannot start mirroring");
    delete controller;
    return;
  }
  halvbench::LatencySamples restarts(state, "restart_median_us");
  for (auto _ : state) {
    const auto begun = halvbench::LatencySamples::Clock::now();
    controller->stopMirror();
    if (controller->startMirror() != 0) {
      state.SkipWithError("the restart failed");
      break;
    }
    restarts.add(halvbench::LatencySamples::Clock::now() - begun);
  }
  restarts.finish(state);
  delete controller;
}
BENCHMARK(BM_ControllerRestart)->UseRealTime()->Iterations(20)->Repetitions(5)->ReportAggregatesOnly(true);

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

void BM_PlainLoginAndSetup(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  halvbench::PathCounters counters(&peer);
  PhaseClock clock;
  double loginUs = 0, setupUs = 0;
  for (auto _ : state) {
    clock.start();
    {
      halvbench::PlainClient client(peer.port());
      client.login();
      clock.lap(loginUs);
      client.setup(1);
      clock.lap(setupUs);
    }
    counters.endRoad(state);
  }
  counters.finish(state);
  reportPhases(state, "login_us", loginUs, "setup_us", setupUs);
}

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
  halvbench::registerAtBothPeers("BM_ControllerConnectAndStart", BM_ControllerConnectAndStart, kRoads);
  halvbench::registerAtBothPeers("BM_PlainLoginAndSetup", BM_PlainLoginAndSetup, kRoads);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // On loopback the figures are shown without a goal: there a wake-up of a
  // sleeping thread, which both sides pay, outweighs the exchanges. At a
  // near server's 1 ms: the road within 1.25x of the plain client's time,
  // its CPU time within 3x (medians). A restart under 5 ms (the median of
  // 20).
  reporter.printRatios({{"BM_ControllerConnectAndStart/loopback", "BM_PlainLoginAndSetup/loopback", std::nullopt,
                         "BM_PingPongLoginAndSetup"},
                        {"BM_ControllerConnectAndStart/answer_1ms", "BM_PlainLoginAndSetup/answer_1ms", 1.25}});
  reporter.printCounterRatio("BM_ControllerConnectAndStart/loopback", "BM_PlainLoginAndSetup/loopback", "cpu_us",
                             std::nullopt);
  reporter.printCounterRatio("BM_ControllerConnectAndStart/answer_1ms", "BM_PlainLoginAndSetup/answer_1ms", "cpu_us",
                             3.0);
  reporter.printTimeCounter("BM_ControllerRestart", "restart_median_us", 5e-3);
  benchmark::Shutdown();
  fs::current_path(work.parent_path());
  fs::remove_all(work);
  return 0;
}
