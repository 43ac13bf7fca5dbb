// The discovery's receive thread on an ephemeral port of its own: how it
// ends. (Replies and requests are in DiscoveryTest, between namespaces.)
#include "AceRuntime.h"
#include "ControllerKit.h"
#include "ServerDiscovery.h"

#include "platform/socket_errors.h"

#include <gtest/gtest.h>

using halvane::ServerDiscovery;

TEST(ServerDiscovery, TheReceiveThreadEndsWithTheReceiveErrorThatEndedIt) {
  halvtest::ensureAceStarted();  // starts Windows Sockets on Windows, as the controller's session manager does
  halvtest::RecordingNotify notify;
  ServerDiscovery discovery(&notify, 0);
  ASSERT_NE(0, discovery.port());
  EXPECT_EQ(0, discovery.stop());
  EXPECT_EQ(platform::kWsaEShutdown, discovery.receiveExitCode());
  EXPECT_EQ(0, discovery.port());
  EXPECT_EQ(-1, discovery.stop());
}
