// A session's login (createSession to onLogin) and a call's setup (setup to
// onCallAccepted) against a peer that answers at once, beside a plain
// blocking-socket client doing the same exchanges with the same peer, and
// beside a raw loopback ping-pong of the same message sizes (the floor).
#include "BusyWait.h"
#include "CallAgent.h"
#include "ClientSessionImp.h"
#include "SessionTestKit.h"
#include "SessionUserKit.h"

#include "AllocationCount.h"
#include "ImmediatePeer.h"
#include "LoopbackPingPong.h"
#include "PathCounters.h"
#include "PlainClient.h"
#include "RatioReporter.h"
#include "ReactorThreadImp.h"

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>

namespace {

halvbench::ImmediatePeer& peer() {
  static halvbench::ImmediatePeer* p = new halvbench::ImmediatePeer;
  return *p;
}

// Wakes the benchmark thread on each answer. The thread waits as the
// controller waits for its answers: it looks for one for a moment before it
// sleeps.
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

  void waitFor(long n) {
    if (halv::busyWaitFor(halv::kNearAnswerWait, [&] { return count.load() >= n; })) return;
    std::unique_lock<std::mutex> g(lock);
    changed.wait(g, [&] { return count.load() >= n; });
  }

 private:
  void bump() {
    std::lock_guard<std::mutex> g(lock);
    count.fetch_add(1);
    changed.notify_all();
  }
  std::atomic<long> count{0};  // changed under lock, so that a sleeping waiter sees each answer
  std::mutex lock;
  std::condition_variable changed;
};

// The I/O thread's notifications so far.
unsigned long ioNotifications() { return halvtest::ioThread().implementation()->notificationCount(); }

void BM_SessionLogin(benchmark::State& state) {
  Answers answers;
  long expected = 0;
  halvbench::PathCounters counters(ioNotifications);
  for (auto _ : state) {
    halv::ServerAddr address = halvtest::loopback(peer().port());
    halv::ClientSession* session =
        halvtest::manager().createSession(halvtest::unowned(&answers), &answers, nullptr, &address);
    session->login("pc-client", "quimbel");
    answers.waitFor(++expected);
    state.PauseTiming();
    counters.pause();
    halvtest::manager().destroySession(session);
    halvtest::drainIOThread();
    counters.resume();
    state.ResumeTiming();
  }
  counters.finish(state);
}
BENCHMARK(BM_SessionLogin)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainLogin(benchmark::State& state) {
  halvbench::PathCounters counters;
  for (auto _ : state) {
    halvbench::PlainClient client(peer().port());
    client.login();
  }
  counters.finish(state);
}
BENCHMARK(BM_PlainLogin)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_SessionSetup(benchmark::State& state) {
  Answers answers;
  halv::ServerAddr address = halvtest::loopback(peer().port());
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
  halvbench::PathCounters counters(ioNotifications);
  for (auto _ : state) {
    call->setup(info, media, equipment);
    answers.waitFor(++expected);
  }
  counters.finish(state);
  session->destroyCall(call);
  halvtest::manager().destroySession(session);
  halvtest::drainIOThread();
}
BENCHMARK(BM_SessionSetup)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PlainSetup(benchmark::State& state) {
  halvbench::PlainClient client(peer().port());
  client.login();
  std::uint32_t seq = 0;
  halvbench::PathCounters counters;
  for (auto _ : state) client.setup(++seq);
  counters.finish(state);
}
BENCHMARK(BM_PlainSetup)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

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
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Goal: each exchange within 1.3x of the plain client (medians).
  reporter.printRatios({{"BM_SessionLogin", "BM_PlainLogin", 1.3, "BM_PingPongLogin"},
                        {"BM_SessionSetup", "BM_PlainSetup", 1.3, "BM_PingPongSetup"}});
  benchmark::Shutdown();
  return 0;
}
