// Discovery over UDP between two private network namespaces: the library in
// one, a responder in the other. Nothing is sent into the machine's own
// network. Skipped (with the reason) where namespaces cannot be made.
#include "ControllerKit.h"
#include "DiscoveryResponder.h"
#include "HalvaneIntf.h"
#include "NetnsPair.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using namespace halvtest;
using namespace std::chrono_literals;

namespace {

class Discovery : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!NetnsPair::available(&why)) GTEST_SKIP() << "discovery needs private network namespaces: " << why;
    namespaces.reset(new NetnsPair);
    responder.reset(new DiscoveryResponder(namespaces->responderName()));
    // This thread stays in the library's namespace for the whole test: the
    // controller's socket is made here and startServerDetecting lists this
    // namespace's addresses.
    inside.reset(new NetnsPair::Enter(namespaces->libraryName()));
    controller.reset(createHalvane(&notify));
    ASSERT_TRUE(capture.waitFor(4, "WSAIoctl(SIO_UDP_CONNRESET) success status 0"));
  }
  void TearDown() override {
    controller.reset();
    inside.reset();
    responder.reset();
    namespaces.reset();
  }

  ScratchDirectory cwd;
  TraceCapture capture;
  RecordingNotify notify;
  std::unique_ptr<NetnsPair> namespaces;
  std::unique_ptr<DiscoveryResponder> responder;
  std::unique_ptr<NetnsPair::Enter> inside;
  Controller controller;
};

std::uint32_t ipv4(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a << 24 | b << 16 | c << 8 | d);
}

}  // namespace

TEST_F(Discovery, EveryLocalSubnetAndTheLimitedBroadcastGetTheSameSequence) {
  ASSERT_EQ(0, controller->startServerDetecting());
  // A probe sent afterwards arrives behind every request of the broadcast.
  ServerInfo target{};
  std::strcpy(target.ip, NetnsPair::kResponderAddress);
  ASSERT_EQ(0, controller->detectServer(&target));
  ASSERT_TRUE(responder->waitForRequests(4));
  std::vector<DiscoveryRequestSeen> seen = responder->requests();
  ASSERT_EQ(4u, seen.size());
  seen.pop_back();
  for (const DiscoveryRequestSeen& r : seen) {
    EXPECT_EQ(0xFCFDFEFFu, r.magic);
    EXPECT_EQ(1u, r.sequence);
    EXPECT_EQ(80u, r.bytes.size());
  }
  // The subnet broadcasts' lines print the address with its first octet lowest.
  EXPECT_EQ(1u, capture.count(4, "(Halvane::startServerDetecting) ff004d0a"));
  EXPECT_EQ(1u, capture.count(4, "(Halvane::startServerDetecting) ff00580a"));
  // Each good answer reaches the host once.
  ASSERT_TRUE(notify.waitUntil([&] { return notify.servers.size() >= 3; }));
  ServerInfo s = notify.serversSeen()[0];
  EXPECT_STREQ("test-server", s.serverId);
  EXPECT_STREQ("Test Box", s.name);
  EXPECT_EQ(8000, s.port);
  EXPECT_EQ(0x01020003u, s.version);
  EXPECT_TRUE(std::strcmp(s.ip, "10.77.0.2") == 0 || std::strcmp(s.ip, "10.88.0.2") == 0) << s.ip;
  EXPECT_TRUE(capture.waitFor(5, "onServerDetected ip:"));
}

TEST_F(Discovery, SequenceRisesWithEachBroadcastAndAProbeEchoesTheLatest) {
  ServerInfo target{};
  std::strcpy(target.ip, "10.77.0.2");
  ASSERT_EQ(0, controller->detectServer(&target));  // before any broadcast: sequence 0
  ASSERT_TRUE(responder->waitForRequests(1));
  EXPECT_EQ(0u, responder->requests()[0].sequence);
  ASSERT_TRUE(notify.waitUntil([&] { return notify.servers.size() == 1; }));  // the echo of 0 is accepted
  for (int i = 0; i < 3; ++i) ASSERT_EQ(0, controller->startServerDetecting());
  ASSERT_TRUE(responder->waitForRequests(1 + 9));
  std::vector<DiscoveryRequestSeen> seen = responder->requests();
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_EQ((i - 1) / 3 + 1, seen[i].sequence) << i;
}

TEST_F(Discovery, OnlyWholeRepliesToTheLatestBroadcastAreAccepted) {
  responder->setScript([](const DiscoveryRequestSeen& r) {
    ReplyFields good, old, shorter, longer, otherMagic, versioned;
    good.sequence = r.sequence;
    old.sequence = r.sequence - 1;
    shorter.sequence = r.sequence;
    shorter.length = 379;
    longer.sequence = r.sequence;
    longer.length = 381;
    otherMagic.sequence = r.sequence;
    otherMagic.magic = 0x02EFCDAB;
    versioned.sequence = r.sequence;
    versioned.serverId = "second";
    versioned.port = 0x1F99;
    versioned.major = 9;
    versioned.minor = 8;
    versioned.build = 7;
    return std::vector<Datagram>{reply(old),        reply(shorter), reply(longer),
                                 reply(otherMagic), reply(good),    reply(versioned)};
  });
  ServerInfo target{};
  std::strcpy(target.ip, "10.77.0.2");
  ASSERT_EQ(0, controller->detectServer(&target));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.servers.size() >= 2; }));
  // One more good reply, to a second probe: the receive thread takes the
  // datagrams in their order, so once it is in, every earlier one was read.
  responder->setScript([](const DiscoveryRequestSeen& r) {
    ReplyFields last;
    last.sequence = r.sequence;
    last.serverId = "last";
    return std::vector<Datagram>{reply(last)};
  });
  ASSERT_EQ(0, controller->detectServer(&target));
  ASSERT_TRUE(notify.waitUntil([&] { return notify.servers.size() >= 3; }));
  std::vector<ServerInfo> servers = notify.serversSeen();
  ASSERT_EQ(3u, servers.size());
  EXPECT_STREQ("last", servers[2].serverId);
  EXPECT_STREQ("test-server", servers[0].serverId);
  EXPECT_STREQ("second", servers[1].serverId);
  EXPECT_EQ(8089, servers[1].port);
  EXPECT_EQ(0x09080007u, servers[1].version);
  EXPECT_EQ(1u, capture.count(2, "recvfrom SOCKET_ERROR return WSAEMSGSIZE"));
}

TEST_F(Discovery, AnUnreadableProbeAddressGoesToTheLimitedBroadcast) {
  ASSERT_EQ(0, controller->startServerDetecting());  // which allows broadcasts on the socket
  ASSERT_TRUE(responder->waitForRequests(3));
  ServerInfo target{};
  std::strcpy(target.ip, "not-an-ip");
  ASSERT_EQ(0, controller->detectServer(&target));
  ASSERT_TRUE(responder->waitForRequests(4));
  DiscoveryRequestSeen probe = responder->requests()[3];
  EXPECT_EQ(ipv4(10, 77, 0, 1), probe.fromIp);
  EXPECT_EQ(1u, probe.sequence);
}

TEST_F(Discovery, StoppingEndsDiscoveryForGood) {
  EXPECT_EQ(0, controller->stopServerDetecting());
  EXPECT_TRUE(capture.contains(2, "close SOCKET now"));
  EXPECT_EQ(-1, controller->stopServerDetecting());
  EXPECT_EQ(10038, controller->startServerDetecting());
  EXPECT_TRUE(capture.contains(2, "(Halvane::startServerDetecting) sendto ret:10038"));
}
