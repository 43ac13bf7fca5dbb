// The export and the controller's life: what createHalvane sets up, the
// discovery socket's port search, discovery's off state, and destruction.
#include "ControllerKit.h"
#include "Eventually.h"
#include "FennickSink.h"
#include "HalvaneIntf.h"
#include "QuorrelStandin.h"
#include "TraceCapture.h"

#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <unistd.h>
#include <vector>

using namespace halvtest;

namespace {

QuorrelSnapshot snapshotOf(HalvaneIntf* h) {
  QuorrelSnapshot s;
  EXPECT_TRUE(quorrelSnapshot(h->mediaAdapter(), &s));
  return s;
}

// A host that deletes its controller from inside onServerDetected.
class DeletingNotify : public RecordingNotify {
 public:
  void onServerDetected(const ServerInfo* server) override {
    delete controller.exchange(nullptr);
    RecordingNotify::onServerDetected(server);
  }
  // Set on the test's thread once createHalvane has returned, while the
  // receive thread already runs.
  std::atomic<HalvaneIntf*> controller{nullptr};
};

// A trace sink that holds the thread writing a given line until released,
// so that a test can act while that thread stands right there.
class HoldAtTraceLine {
 public:
  explicit HoldAtTraceLine(std::string fragment) : fragment(std::move(fragment)) { fennickSetSink(&sink, this); }
  ~HoldAtTraceLine() {
    release();
    fennickSetSink(nullptr, nullptr);
  }
  bool waitUntilHeld() {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, std::chrono::seconds(10), [&] { return held; });
  }
  void release() {
    std::lock_guard<std::mutex> g(lock);
    released = true;
    changed.notify_all();
  }

 private:
  static void sink(int, const char* line, void* context) {
    auto* self = static_cast<HoldAtTraceLine*>(context);
    if (!line || std::string(line).find(self->fragment) == std::string::npos) return;
    std::unique_lock<std::mutex> g(self->lock);
    self->held = true;
    self->changed.notify_all();
    self->changed.wait_for(g, std::chrono::seconds(10), [&] { return self->released; });
  }
  const std::string fragment;
  std::mutex lock;
  std::condition_variable changed;
  bool held = false;
  bool released = false;
};

// The opener of most cases: a controller made once the scratch directory
// and the trace capture are in place, so that it reads and traces there.
class OneController : public ::testing::Test {
 protected:
  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  Controller controller{createHalvane(&notify)};
};

}  // namespace

TEST(Controller, EachControllerHasItsAdapterAndTheNextFreeDiscoveryPort) {
  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  int adaptersBefore = quorrelCreatedCount();
  Controller first(createHalvane(&notify));
  EXPECT_EQ(8090, boundPortOf(first.get(), {8090}));
  Controller second(createHalvane(&notify));
  EXPECT_EQ(8091, boundPortOf(second.get(), {8091}));
  EXPECT_EQ(adaptersBefore + 2, quorrelCreatedCount());
  EXPECT_NE(first->mediaAdapter(), second->mediaAdapter());
  EXPECT_EQ(1, snapshotOf(first.get()).initCount);
  EXPECT_EQ("initMedia", snapshotOf(second.get()).calls.at(0));
}

TEST(Controller, APortHeldByAnotherSocketIsSkipped) {
  ScratchDirectory cwd;
  RecordingNotify notify;
  platform::SocketHandle holder = platform::udpOpen();
  ASSERT_EQ(0, platform::udpBind(holder, 8090));
  Controller c(createHalvane(&notify));
  EXPECT_EQ(8091, boundPortOf(c.get(), {8091}));
  platform::socketClose(holder);
}

TEST_F(OneController, CreateHalvaneTracesAndHandsTheAdapterItsTraceFunction) {
  EXPECT_EQ(1u, capture.count(4, "(createHalvane) "));
  EXPECT_EQ(1u, capture.count(4, "(Halvane::Halvane) "));
  EXPECT_LT(capture.indexOf(4, "(createHalvane) "), capture.indexOf(4, "(Halvane::Halvane) "));
  capture.clear();
  quorrelEmitTrace(3, "quorrel", "from the adapter");
  EXPECT_TRUE(capture.contains(3, "[quorrel] from the adapter"));
}

TEST(Controller, WithoutADiscoverySocketDiscoveryIsOffAndEverythingElseWorks) {
  ScratchDirectory cwd;
  RecordingNotify notify;
#if defined(_WIN32)
  GTEST_SKIP() << "needs a descriptor limit to exhaust: Windows sockets are handles without a per-process limit";
#else
  // Use up every descriptor so that the discovery socket cannot be made.
  rlimit saved{};
  getrlimit(RLIMIT_NOFILE, &saved);
  rlimit low = saved;
  low.rlim_cur = 256;
  ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &low));
  std::vector<int> filler;
  for (int fd; (fd = dup(0)) >= 0;) filler.push_back(fd);
  Controller c(createHalvane(&notify));
  for (int fd : filler) close(fd);
  setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(c);
  EXPECT_EQ(10038, c->startServerDetecting());
  ServerInfo somewhere{};
  std::strcpy(somewhere.ip, "127.0.0.1");
  EXPECT_EQ(10038, c->detectServer(&somewhere));
  EXPECT_EQ(-1, c->stopServerDetecting());
  EXPECT_EQ(1, c->screenCount());  // the rest of the controller is there
#endif
}

TEST_F(OneController, StopIsZeroOnceThenWaitFailedAndThenStartIsNotASocket) {
  EXPECT_EQ(0, controller->stopServerDetecting());  // no datagram pending: the wake-up ends the receive
  EXPECT_EQ(-1, controller->stopServerDetecting());
  EXPECT_EQ(10038, controller->startServerDetecting());
}

TEST_F(OneController, DestroyingAListeningControllerEndsItsReceiveThreadFirst) {
  ASSERT_TRUE(capture.waitFor(4, "Halvane::recvProc running"));
  controller.reset();
  EXPECT_TRUE(capture.contains(4, "stopServerDetecting now"));
  EXPECT_TRUE(capture.contains(2, "close SOCKET now"));
  EXPECT_TRUE(portIsFree(8090));
}

TEST_F(OneController, PassThroughsReachTheAdapterUnchanged) {
  EXPECT_EQ(107, controller->passThroughA(7));
  EXPECT_EQ(208, controller->passThroughB(8));
  EXPECT_EQ(309, controller->passThroughC(9));
  EXPECT_EQ(1, controller->screenCount());
  EXPECT_TRUE(capture.contains(4, "(Halvane::screenCount) 1"));
  EXPECT_EQ(-1, controller->setScreen(3));
  EXPECT_TRUE(capture.contains(4, "(Halvane::setScreen) 3"));  // the index, whatever the adapter said
  QuorrelSnapshot s = snapshotOf(controller.get());
  EXPECT_EQ(3, s.selectedScreen);
}

TEST(Controller, DeletingTheControllerInsideOnServerDetectedLetsTheReceiveThreadEndAlone) {
  ScratchDirectory cwd;
  DeletingNotify notify;
  notify.controller = createHalvane(&notify);
  ASSERT_EQ(8090, boundPortOf(notify.controller.load(), {8090}));
  // Before any broadcast the sequence is 0: a reply echoing it is taken.
  ASSERT_TRUE(sendToLoopback(8090, discoveryReply(0, "loopback-server", 8000)));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.servers.size() == 1; }));
  EXPECT_STREQ("loopback-server", notify.serversSeen()[0].serverId);
  // The thread did not wait for itself, and closed its socket as it ended.
  EXPECT_TRUE(eventually([] { return portIsFree(8090); }));
}

TEST_F(OneController, AHostCallWhileTheReceiveThreadEndsNeverReachesItsSocket) {
  ASSERT_EQ(8090, boundPortOf(controller.get(), {8090}));
  HoldAtTraceLine hold("close SOCKET now");  // in place of the capture's sink
  auto stopped = std::async(std::launch::async, [&] { return controller->stopServerDetecting(); });
  ASSERT_TRUE(hold.waitUntilHeld());
  // The receive thread is ending: its socket is no longer there to use.
  ServerInfo somewhere{};
  std::strcpy(somewhere.ip, "127.0.0.1");
  EXPECT_EQ(10038, controller->detectServer(&somewhere));
  hold.release();
  EXPECT_EQ(0, stopped.get());
}
