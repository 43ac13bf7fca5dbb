// The waits a host call is in (connectServer and startMirror waiting for
// the server), against what hosts do meanwhile: delete the controller on
// another thread or inside a notification, call the controller from a
// notification, hold a lock of their own that a notification takes.
// Everything through the public header, against the signalling test peer.
#include "ControllerKit.h"
#include "HalvaneIntf.h"
#include "SignallingPeer.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace halvtest;
using namespace std::chrono_literals;

namespace {

constexpr std::chrono::seconds kBound{20};  // far beyond any wait these cases end in
constexpr std::uint16_t kDiscoveryPort = 8090;

std::string profileWithTimeout(unsigned seconds) {
  return "[General]\nframerate=30\npreset=fast\nrf=23\nmaxbitrate=4000\nwidth=1920\nheight=1080\n"
         "[Login]\npassword=quimbel\nreplyTimeoutSeconds=" +
         std::to_string(seconds) + "\n";
}

// A host whose notifications run what the test gives them (each at most
// once), after recording: the work may end the test. The work is handed over under a lock: a
// datagram or a message on its way is no ordering the sanitizers see.
class ScriptedHost : public RecordingNotify {
 public:
  void onServerDetected(const ServerInfo* server) override {
    RecordingNotify::onServerDetected(server);
    runOnce(serverDetected);
  }
  void onMirrorEnd(const int* reason) override {
    RecordingNotify::onMirrorEnd(reason);
    runOnce(mirrorEnd);
  }
  void onServerDetectedRun(std::function<void()> work) { give(serverDetected, std::move(work)); }
  void onMirrorEndRun(std::function<void()> work) { give(mirrorEnd, std::move(work)); }
  HalvaneIntf* controller = nullptr;  // owned by the test, or deleted by a notification

 private:
  void give(std::function<void()>& slot, std::function<void()> work) {
    std::lock_guard<std::mutex> hold(scriptLock);
    slot = std::move(work);
  }
  void runOnce(std::function<void()>& slot) {
    std::function<void()> now;
    {
      std::lock_guard<std::mutex> hold(scriptLock);
      now.swap(slot);
    }
    if (now) now();
  }
  std::mutex scriptLock;  // guards the two below
  std::function<void()> serverDetected;
  std::function<void()> mirrorEnd;
};

class HostWaits : public ::testing::Test {
 protected:
  void SetUp() override { cwd.write("VexoClient.ini", profileWithTimeout(3600)); }
  void TearDown() override { delete host.controller; }

  void create() {
    host.controller = createHalvane(&host);
    ASSERT_EQ(kDiscoveryPort, boundPortOf(host.controller, {kDiscoveryPort}));
  }
  int connect() { return host.controller->connectServer("127.0.0.1", peer.port()); }
  // Mirrors on the first session, then lets the peer's hang-up of that call
  // bring the host's onMirrorEnd, on the I/O thread.
  void mirrorThenHangUp() {
    ASSERT_EQ(0, connect());
    ASSERT_EQ(0, host.controller->startMirror());
    std::optional<CallId> call = peer.lastCallBase();
    ASSERT_TRUE(call);
    ASSERT_TRUE(peer.sendHangup(*call));
  }
  // Deletes the controller on another thread; returns once the delete has.
  void deleteWithin(std::chrono::seconds bound) {
    HalvaneIntf* going = host.controller;
    host.controller = nullptr;
    auto deleted = std::async(std::launch::async, [going] {
      delete going;
      return true;
    });
    resultWithin(deleted, bound, "deleting the controller");
  }

  ScratchDirectory cwd;
  TraceCapture capture;
  SignallingPeer peer;
  ScriptedHost host;
};

enum class Waiter { kHostThread, kDiscoveryThread };
enum class Slot { kConnectServer, kStartMirror };

struct WaitCase {
  const char* name;
  Waiter waiter;
  Slot slot;
};

}  // namespace

// Deleting the controller ends the wait first: the waiting call returns -6
// at once (here the wait could last an hour), and the delete returns once
// it has.
TEST_F(HostWaits, DeletingTheControllerEndsAWaitInProgressAtOnce) {
  const WaitCase cases[] = {
      {"connectServer on a host thread", Waiter::kHostThread, Slot::kConnectServer},
      {"startMirror on a host thread", Waiter::kHostThread, Slot::kStartMirror},
      {"connectServer on the discovery thread, inside onServerDetected", Waiter::kDiscoveryThread,
       Slot::kConnectServer},
      {"startMirror on the discovery thread, inside onServerDetected", Waiter::kDiscoveryThread, Slot::kStartMirror},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignallingPeer server;
    create();
    std::uint32_t awaited = wire::kLoginRqst;
    if (c.slot == Slot::kStartMirror) {
      ASSERT_EQ(0, host.controller->connectServer("127.0.0.1", server.port()));
      server.silentOnSetup();
      awaited = wire::kSetupCallRqst;
    } else {
      server.silentOnLogin();
    }
    HalvaneIntf* controller = host.controller;
    std::function<int()> call = [controller, &server, &c] {
      return c.slot == Slot::kConnectServer ? controller->connectServer("127.0.0.1", server.port())
                                            : controller->startMirror();
    };
    std::promise<int> result;
    std::future<int> waited = result.get_future();
    std::thread hostThread;
    if (c.waiter == Waiter::kHostThread) {
      hostThread = std::thread([&] { result.set_value(call()); });
    } else {
      host.onServerDetectedRun([&] { result.set_value(call()); });
      ASSERT_TRUE(sendToLoopback(kDiscoveryPort, discoveryReply(0, "box", server.port())));
    }
    ASSERT_TRUE(server.waitForMessageType(awaited));  // the request is out: the call waits for its answer

    deleteWithin(kBound);
    EXPECT_EQ(-6, resultWithin(waited, kBound, c.name));
    if (hostThread.joinable()) hostThread.join();
    EXPECT_EQ(0u, capture.count(2, "no answer to the"));  // ended by the delete, not by its time running out
  }
}

// The I/O thread, inside onMirrorEnd, deletes the controller while the
// discovery thread, inside onServerDetected, is in connectServer: giving the
// old session back there never waits for the notification in progress, and
// the delete ends that connectServer's wait.
TEST_F(HostWaits, DeletingInsideOnMirrorEndWhileTheDiscoveryThreadIsInConnectServer) {
  create();
  std::promise<int> connected;
  std::future<int> connectResult = connected.get_future();
  HalvaneIntf* controller = host.controller;
  host.onServerDetectedRun([&, controller] { connected.set_value(controller->connectServer("127.0.0.1", peer.port())); });
  std::promise<bool> deleted;
  std::future<bool> deleteDone = deleted.get_future();
  host.onMirrorEndRun([&] {
    sendToLoopback(kDiscoveryPort, discoveryReply(0, "box", peer.port()));
    // connectServer stops the running media first: the discovery thread is
    // in it, on its way to give the old session back.
    bool inside = capture.waitFor(4, "(Halvane::stopMirror) ", 10s);
    std::this_thread::sleep_for(100ms);  // a moment more, to be past that step; the outcome must not depend on it
    delete host.controller;
    host.controller = nullptr;
    deleted.set_value(inside);
  });
  mirrorThenHangUp();
  EXPECT_TRUE(resultWithin(deleteDone, kBound, "the delete inside onMirrorEnd"));
  EXPECT_EQ(-6, resultWithin(connectResult, kBound, "connectServer on the discovery thread"));
}

// Once the delete has begun, a call from a notification still in progress
// returns -6 at once rather than starting a wait the delete would then wait
// for.
TEST_F(HostWaits, ACallFromANotificationDuringTheDeleteReturnsAtOnce) {
  create();
  std::promise<std::vector<int>> results;
  std::future<std::vector<int>> resultsDone = results.get_future();
  HalvaneIntf* controller = host.controller;
  host.onMirrorEndRun([&, controller] {
    std::vector<int> r;
    r.push_back(controller->startMirror());  // waits: the I/O thread cannot read its answer
    r.push_back(controller->connectServer("127.0.0.1", peer.port()));
    r.push_back(controller->startMirror());
    results.set_value(r);
  });
  mirrorThenHangUp();
  ASSERT_TRUE(peer.waitForMessageType(wire::kSetupCallRqst, 2));  // the second set-up is out: it waits
  deleteWithin(kBound);
  EXPECT_EQ((std::vector<int>{-6, -6, -6}), resultWithin(resultsDone, kBound, "the calls inside onMirrorEnd"));
  EXPECT_EQ(1u, peer.connectionCount());  // no new login was begun
}

// A host that holds a lock of its own across connectServer while its
// onMirrorEnd (a hang-up, in progress on the I/O thread) waits for that
// lock: connectServer gives the old session back without waiting for the
// notification, and returns -6 once its own wait has run out.
TEST_F(HostWaits, AHostHoldingALockThatOnMirrorEndTakesGetsItsAnswerWithinTheTimeOut) {
  cwd.write("VexoClient.ini", profileWithTimeout(1));
  create();
  std::mutex hostLock;
  std::promise<void> entered;
  host.onMirrorEndRun([&] {
    entered.set_value();
    std::lock_guard<std::mutex> hold(hostLock);
  });
  std::unique_lock<std::mutex> holding(hostLock);
  mirrorThenHangUp();
  std::future<void> inNotification = entered.get_future();
  ASSERT_EQ(std::future_status::ready, inNotification.wait_for(kBound));
  HalvaneIntf* controller = host.controller;
  auto connected = std::async(std::launch::async, [&] { return controller->connectServer("127.0.0.1", peer.port()); });
  int result = resultWithin(connected, kBound, "connectServer under the host's lock");
  holding.unlock();
  EXPECT_EQ(-6, result);
  EXPECT_TRUE(capture.contains(2, "no answer to the login within 1 s"));
  EXPECT_TRUE(host.waitUntil([&] { return host.mirrorEnds.size() == 1; }));
}
