// The discovery responder without a namespace: it must answer in the
// caller's own network, so that a probe of 127.0.0.1 from the same program
// reaches it, in every build (under Wine too, where the namespaced
// responders go through the relay instead).
#include "DiscoveryResponder.h"

#include "platform/udp_socket.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace halvtest;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001;

std::uint32_t le32(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

TEST(DiscoveryResponder, WithoutANamespaceAnswersAProbeOfLoopback) {
  std::unique_ptr<DiscoveryResponder> responder;
  try {
    responder.reset(new DiscoveryResponder());
  } catch (const std::runtime_error& e) {
    // Another program of this machine may hold the port; anything else is a fault.
    if (std::string(e.what()).find("cannot bind UDP 8089") != std::string::npos) GTEST_SKIP() << e.what();
    FAIL() << e.what();
  }
  responder->setScript([](const DiscoveryRequestSeen& r) {
    ReplyFields f;
    f.sequence = r.sequence;
    f.serverId = "on-loopback";
    return std::vector<Datagram>{reply(f)};
  });

  platform::SocketHandle probe = platform::udpOpen();
  ASSERT_NE(platform::kInvalidSocket, probe);
  ASSERT_EQ(0, platform::udpBind(probe, 0));
  ASSERT_EQ(0, platform::udpSetReceiveTimeout(probe, 5000));
  unsigned char request[80] = {0xFF, 0xFE, 0xFD, 0xFC, 0, 0, 0, 0, 42};
  ASSERT_EQ(0, platform::udpSendTo(probe, kLoopback, 8089, request, sizeof request));

  unsigned char answer[512] = {};
  std::uint32_t from = 0;
  int error = 0;
  int n = platform::udpReceiveFrom(probe, answer, sizeof answer, &from, &error);
  platform::socketClose(probe);
  ASSERT_EQ(380, n) << "error " << error;
  EXPECT_EQ(kLoopback, from);
  EXPECT_EQ(0x01EFCDABu, le32(answer));
  EXPECT_EQ(42u, le32(answer + 8));
  EXPECT_STREQ("on-loopback", reinterpret_cast<const char*>(answer + 12));

  std::vector<DiscoveryRequestSeen> seen = responder->requests();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(kLoopback, seen[0].fromIp);
  EXPECT_EQ(0xFCFDFEFFu, seen[0].magic);
  EXPECT_EQ(42u, seen[0].sequence);
  EXPECT_EQ(80u, seen[0].bytes.size());
}
