// A session's login (createSession to onLogin) and a call's setup (setup to
// onCallAccepted) against a peer that answers at once on loopback and
// against one that answers after 1 ms (as a box on the local network does),
// each beside a plain blocking-socket client doing the same exchanges with
// the same peer; on loopback also beside a raw ping-pong of the same message
// sizes (the floor). Each exchange's time and the CPU time the whole process
// spent on it (the peer's left out).
#include "CallAgent.h"
#include "ClientSessionImp.h"
#include "SessionTestKit.h"
#include "SessionUserKit.h"

#include "AllocationCount.h"
#include "AnswerDelays.h"
#include "ImmediatePeer.h"
#include "LoopbackPingPong.h"
#include "PathCounters.h"
#include "PlainClient.h"
#include "RatioReporter.h"
#include "ReactorThreadImp.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

namespace {

using std::chrono::microseconds;

// Few enough that the settling pauses keep a run short.
constexpr halvbench::RoadCounts kRoads{300, 150};

// Wakes the benchmark thread on each answer; the thread sleeps until it
// comes, as a host thread waiting for its reply does.
class Answers : public halv::IClientSessionUser, public halv::ICallUser {
 public:
  void onLogin(unsigned, unsigned, const int&) override { bump(); }
  void onError(const int&) override { bump(); }
  void onCallIn(boost::shared_ptr<halv::Call>, int, int) override {}
  void onCallAccepted(boost::shared_ptr<halv::Call>, const halv::_MediaDesp&) override { bump(); }
  void onCallRejected(boost::shared_ptr<halv::Call>, const int&) override { bump(); }
  void onConnectCall(boost::shared_ptr<halv::Call>, int) override {}
  void onCallEnd(boost::shared_ptr<halv::Call>, const int&) override {}
  void onCallUpdate(boost::shared_ptr<halv::Call>, const halv::_MediaDesp&) override {}
  void onRequestIFrame(boost::shared_ptr<halv::Call>) override {}

  // The benchmark's thread: until n answers have come in all.
  void waitFor(long n) {
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return count >= n; });
  }

 private:
  // I/O thread.
  void bump() {
    std::lock_guard<std::mutex> g(lock);
    ++count;
    changed.notify_all();
  }
  long count = 0;  // guarded by lock
  std::mutex lock;
  std::condition_variable changed;
};

// The I/O thread's notifications so far.
unsigned long ioNotifications() { return halvtest::ioThread().implementation()->notificationCount(); }

void BM_SessionLogin(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  Answers answers;
  long expected = 0;
  halvbench::PathCounters counters(&peer, ioNotifications);
  for (auto _ : state) {
    halv::ServerAddr address = halvtest::loopback(peer.port());
    halv::ClientSession* session =
        halvtest::manager().createSession(halvtest::unowned(&answers), &answers, nullptr, &address);
    session->login("pc-client", "quimbel");
    answers.waitFor(++expected);
    counters.endRoad(state);
    counters.pause(state);
    halvtest::manager().destroySession(session);
    halvtest::drainIOThread();
    counters.resume(state);
  }
  counters.finish(state);
}

// The client is closed in the clean-up, as the session is given back there.
void BM_PlainLogin(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  halvbench::PathCounters counters(&peer);
  std::optional<halvbench::PlainClient> client;
  for (auto _ : state) {
    client.emplace(peer.port());
    client->login();
    counters.endRoad(state);
    counters.pause(state);
    client.reset();
    counters.resume(state);
  }
  counters.finish(state);
}

void BM_SessionSetup(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  Answers answers;
  halv::ServerAddr address = halvtest::loopback(peer.port());
  halv::ClientSession* session = halvtest::manager().createSession(halvtest::unowned(&answers), &answers, nullptr, &address);
  session->login("pc-client", "quimbel");
  answers.waitFor(1);
  boost::shared_ptr<halv::Call> call = session->createCall(nullptr);
  halv::_CallInfo info;
  std::memset(&info, 0, sizeof info);
  halv::_MediaDesp media;
  std::memset(&media, 0xFF, sizeof media);
  halv::UserEquipmentInfo equipment;
  std::memset(&equipment, 0, sizeof equipment);
  long expected = 1;
  halvbench::PathCounters counters(&peer, ioNotifications);
  for (auto _ : state) {
    call->setup(info, media, equipment);
    answers.waitFor(++expected);
    counters.endRoad(state);
  }
  counters.finish(state);
  session->destroyCall(call);
  halvtest::manager().destroySession(session);
  halvtest::drainIOThread();
}

void BM_PlainSetup(benchmark::State& state, microseconds answerDelay) {
  halvbench::ImmediatePeer& peer = halvbench::ImmediatePeer::shared(answerDelay);
  halvbench::PlainClient client(peer.port());
  client.login();
  std::uint32_t seq = 0;
  halvbench::PathCounters counters(&peer);
  for (auto _ : state) {
    client.setup(++seq);
    counters.endRoad(state);
  }
  counters.finish(state);
}

void BM_PingPongLogin(benchmark::State& state) {
  halvbench::LoopbackPingPong pingPong({halvbench::PlainClient::kLogin});
  for (auto _ : state) pingPong.round();
}
BENCHMARK(BM_PingPongLogin)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PingPongSetup(benchmark::State& state) {
  halvbench::LoopbackPingPong pingPong({halvbench::PlainClient::kSetup});
  for (auto _ : state) pingPong.round();
}
BENCHMARK(BM_PingPongSetup)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  halvbench::registerAtBothPeers("BM_SessionLogin", BM_SessionLogin, kRoads);
  halvbench::registerAtBothPeers("BM_PlainLogin", BM_PlainLogin, kRoads);
  halvbench::registerAtBothPeers("BM_SessionSetup", BM_SessionSetup, kRoads);
  halvbench::registerAtBothPeers("BM_PlainSetup", BM_PlainSetup, kRoads);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // On loopback the figures are shown without a goal: there a wake-up of a
  // sleeping thread, which both sides pay, outweighs the exchange. At a near
  // server's 1 ms: each exchange's CPU time within 3x of the plain client's
  // (medians); its time is shown beside it.
  for (const char* exchange : {"Login", "Setup"}) {
    const std::string session = std::string("BM_Session") + exchange, plain = std::string("BM_Plain") + exchange;
    reporter.printRatios({{session + "/loopback", plain + "/loopback", std::nullopt, "BM_PingPong" + std::string(exchange)},
                          {session + "/answer_1ms", plain + "/answer_1ms", std::nullopt}});
    reporter.printCounterRatio(session + "/loopback", plain + "/loopback", "cpu_us", std::nullopt);
    reporter.printCounterRatio(session + "/answer_1ms", plain + "/answer_1ms", "cpu_us", 3.0);
  }
  benchmark::Shutdown();
  return 0;
}
