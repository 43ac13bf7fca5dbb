// The export and the controller's life: what createHalvane sets up, the
// discovery socket's port search, discovery's off state, and destruction.
#include "ControllerKit.h"
#include "HalvaneIntf.h"
#include "QuorrelStandin.h"
#include "TraceCapture.h"

#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#if !defined(_WIN32)
#include <sys/resource.h>
#endif
#include <unistd.h>
#include <vector>

using namespace halvtest;

namespace {

struct ControllerDeleter {
  void operator()(HalvaneIntf* h) const { delete h; }
};
typedef std::unique_ptr<HalvaneIntf, ControllerDeleter> Controller;

QuorrelSnapshot snapshotOf(HalvaneIntf* h) {
  QuorrelSnapshot s;
  EXPECT_TRUE(quorrelSnapshot(h->mediaAdapter(), &s));
  return s;
}

// The first of the candidate ports that is taken (binding it fails), 0 when
// none is: how a test sees which port a controller's socket holds.
std::uint16_t boundPortOf(HalvaneIntf*, const std::vector<std::uint16_t>& candidates) {
  for (std::uint16_t port : candidates) {
    platform::SocketHandle probe = platform::udpOpen();
    int rc = platform::udpBind(probe, port);
    platform::socketClose(probe);
    if (rc != 0) return port;
  }
  return 0;
}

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

TEST(Controller, CreateHalvaneTracesAndHandsTheAdapterItsTraceFunction) {
  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  Controller c(createHalvane(&notify));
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

TEST(Controller, StopIsZeroOnceThenWaitFailedAndThenStartIsNotASocket) {
  ScratchDirectory cwd;
  RecordingNotify notify;
  Controller c(createHalvane(&notify));
  EXPECT_EQ(0, c->stopServerDetecting());  // no datagram pending: the shutdown ends the receive
  EXPECT_EQ(-1, c->stopServerDetecting());
  EXPECT_EQ(10038, c->startServerDetecting());
}

TEST(Controller, DestroyingAListeningControllerEndsItsReceiveThreadFirst) {
  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  {
    Controller c(createHalvane(&notify));
    ASSERT_TRUE(capture.waitFor(4, "Halvane::recvProc running"));
  }
  EXPECT_TRUE(capture.contains(4, "stopServerDetecting now"));
  EXPECT_TRUE(capture.contains(2, "close SOCKET now"));
  // The port is free again.
  platform::SocketHandle probe = platform::udpOpen();
  EXPECT_EQ(0, platform::udpBind(probe, 8090));
  platform::socketClose(probe);
}

TEST(Controller, PassThroughsReachTheAdapterUnchanged) {
  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  Controller c(createHalvane(&notify));
  EXPECT_EQ(107, c->passThroughA(7));
  EXPECT_EQ(208, c->passThroughB(8));
  EXPECT_EQ(309, c->passThroughC(9));
  EXPECT_EQ(1, c->screenCount());
  EXPECT_TRUE(capture.contains(4, "(Halvane::screenCount) 1"));
  EXPECT_EQ(-1, c->setScreen(3));
  EXPECT_TRUE(capture.contains(4, "(Halvane::setScreen) 3"));  // the index, whatever the adapter said
  QuorrelSnapshot s = snapshotOf(c.get());
  EXPECT_EQ(3, s.selectedScreen);
}
