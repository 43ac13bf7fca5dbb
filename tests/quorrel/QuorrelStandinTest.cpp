// The media adapter stand-in: datagrams while the media runs, none once
// stopMedia has returned, and the same again after a restart; no thread
// left behind by a stopped adapter; a call log of bounded length.
#include "AceRuntime.h"
#include "MediaPort.h"
#include "ProcessCounts.h"
#include "QuorrelIntf.h"
#include "QuorrelStandin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// The frame number of a "QRLM" datagram (big-endian, after the tag).
std::uint32_t frameOf(const unsigned char* datagram) {
  return (std::uint32_t{datagram[4]} << 24) | (std::uint32_t{datagram[5]} << 16) | (std::uint32_t{datagram[6]} << 8) |
         std::uint32_t{datagram[7]};
}

class QuorrelStreaming : public ::testing::Test {
 protected:
  void SetUp() override {
    halvtest::ensureAceStarted();  // starts Windows Sockets on Windows
    adapter = createQuorrel();
    ASSERT_NE(0, media.port());
    ASSERT_EQ(0, adapter->setRemoteAddress("127.0.0.1", media.port(), 0));
  }
  void TearDown() override { adapter->stopMedia(); }
  unsigned long sent() {
    QuorrelSnapshot s;
    quorrelSnapshot(adapter, &s);
    return s.datagramsSent;
  }

  halvtest::MediaPort media;
  QuorrelIntf* adapter = nullptr;  // never released, as by the controller
};

}  // namespace

TEST_F(QuorrelStreaming, EachStartStreamsFromFrameZeroAndAStopEndsIt) {
  for (int run = 0; run < 3; ++run) {
    ASSERT_EQ(0, adapter->startMedia());
    unsigned char datagram[64];
    ASSERT_EQ(12, media.receive(datagram, sizeof datagram)) << "run " << run;
    EXPECT_EQ(0u, frameOf(datagram)) << "run " << run;
    ASSERT_EQ(0, adapter->stopMedia());
    unsigned long atStop = sent();
    // What was sent before the stop drains; then nothing more comes, where
    // a running adapter sends one every 100 ms.
    EXPECT_LT(media.drain(300, 100), 100);
    EXPECT_EQ(atStop, sent()) << "run " << run;
    EXPECT_EQ(0, adapter->isMediaRunning());
  }
}

// A stop right behind a start, before the streaming thread has run, and a
// stop with nothing started, each return, with no datagram after them.
TEST_F(QuorrelStreaming, AStopRightBehindAStartReturnsAndNothingFollows) {
  EXPECT_EQ(0, adapter->stopMedia());
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(0, adapter->startMedia());
    ASSERT_EQ(0, adapter->stopMedia());
  }
  unsigned long atStop = sent();
  media.drain(300, 1000);
  EXPECT_EQ(atStop, sent());
}

// Adapters are never released (each controller keeps its own), so whatever
// a stopped adapter keeps running stays for the process's life: hundreds of
// controllers that each mirrored once must not leave a thread each.
TEST(QuorrelThreads, StoppedAdaptersLeaveNoThreadBehind) {
  if (const char* why = halvtest::countsUnavailable()) GTEST_SKIP() << why;
  halvtest::ensureAceStarted();
  halvtest::MediaPort media;
  ASSERT_NE(0, media.port());
  auto mirrorOnce = [&] {
    QuorrelIntf* adapter = createQuorrel();
    adapter->setRemoteAddress("127.0.0.1", media.port(), 0);
    adapter->startMedia();
    adapter->stopMedia();
  };
  mirrorOnce();
  const int before = halvtest::threadCount();
  for (int i = 0; i < 200; ++i) mirrorOnce();
  EXPECT_LE(halvtest::threadCount(), before) << "threads after 200 adapters that mirrored once";
}

TEST(QuorrelCallLog, KeepsTheLatestCallsAndCountsThemAll) {
  QuorrelIntf* adapter = createQuorrel();
  const int requests = static_cast<int>(kQuorrelRecentCalls) * 4;
  for (int i = 0; i < requests; ++i) adapter->forceIFrame();
  adapter->selectScreen(0);
  QuorrelSnapshot s;
  ASSERT_TRUE(quorrelSnapshot(adapter, &s));
  EXPECT_EQ(kQuorrelRecentCalls, s.calls.size());
  EXPECT_EQ(static_cast<unsigned long>(requests) + 1, s.callCount);
  EXPECT_EQ("selectScreen 0", s.calls.back());
  EXPECT_EQ("forceIFrame", s.calls.front());
  EXPECT_EQ(requests, s.forceIFrameCount);
}
