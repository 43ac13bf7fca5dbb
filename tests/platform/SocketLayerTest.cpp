// The platform layer as the library relies on it, whatever the backend:
// Windows Sockets error numbers, an over-long datagram told apart with its
// first bytes kept, an empty datagram that is not mistaken for the end, a
// wake-up that ends a receive already blocked on the socket, the local
// addresses without loopback, and threads that are waited for and closed.
#include "AceRuntime.h"
#include "LoopbackPair.h"

#include "platform/computer_name.h"
#include "platform/ipv4.h"
#include "platform/socket_errors.h"
#include "platform/tcp_keepalive.h"
#include "platform/thread.h"
#include "platform/udp_socket.h"

#include <ace/OS_NS_sys_socket.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kLoopback = 0x7F000001u;

// A bound UDP socket on a port of the system's choice, closed at the end.
class BoundSocket {
 public:
  BoundSocket() {
    halvtest::ensureAceStarted();  // starts Windows Sockets on Windows
    socket = platform::udpOpen();
    bound = socket != platform::kInvalidSocket && platform::udpBind(socket, 0) == 0;
    port = platform::udpLocalPort(socket);
  }
  ~BoundSocket() {
    if (socket != platform::kInvalidSocket) platform::socketClose(socket);
  }
  platform::SocketHandle socket;
  bool bound = false;
  std::uint16_t port = 0;
};

struct Received {
  int result = 0;
  int error = -1;
  std::uint32_t from = 0;
  std::vector<unsigned char> bytes;
};

Received receive(platform::SocketHandle s, std::size_t capacity) {
  Received r;
  r.bytes.assign(capacity, 0);
  r.result = platform::udpReceiveFrom(s, r.bytes.data(), capacity, &r.from, &r.error);
  return r;
}

TEST(SocketLayer, ErrorsAreWindowsSocketsNumbers) {
  BoundSocket first;
  ASSERT_TRUE(first.bound);
  BoundSocket second;
  // A port another socket holds.
  platform::SocketHandle third = platform::udpOpen();
  EXPECT_EQ(platform::kWsaEAddrInUse, platform::udpBind(third, first.port));
  platform::socketClose(third);
  // A handle that is no socket.
  const char byte = 1;
  EXPECT_EQ(platform::kWsaENotSock, platform::udpSendTo(platform::kInvalidSocket, kLoopback, first.port, &byte, 1));
  int error = 0;
  char buffer[4];
  EXPECT_EQ(-1, platform::udpReceiveFrom(platform::kInvalidSocket, buffer, sizeof buffer, nullptr, &error));
  EXPECT_EQ(platform::kWsaENotSock, error);
  EXPECT_EQ(platform::kWsaENotSock, platform::setKeepAliveTiming(platform::kInvalidSocket, 30000, 5000));
  EXPECT_TRUE(platform::isWouldBlock(platform::kWsaEWouldBlock));
  EXPECT_FALSE(platform::isWouldBlock(platform::kWsaEConnReset));
}

TEST(SocketLayer, AnOverLongDatagramKeepsItsFirstBytesAndItsSender) {
  BoundSocket receiver;
  BoundSocket sender;
  ASSERT_TRUE(receiver.bound);
  EXPECT_EQ(0, platform::udpDisableConnReset(receiver.socket));
  std::vector<unsigned char> longOne(381);
  for (std::size_t i = 0; i < longOne.size(); ++i) longOne[i] = static_cast<unsigned char>(i);
  ASSERT_EQ(0, platform::udpSendTo(sender.socket, kLoopback, receiver.port, longOne.data(), longOne.size()));
  const unsigned char next[3] = {7, 8, 9};
  ASSERT_EQ(0, platform::udpSendTo(sender.socket, kLoopback, receiver.port, next, sizeof next));

  Received r = receive(receiver.socket, 380);
  EXPECT_EQ(-1, r.result);
  EXPECT_EQ(platform::kWsaEMsgSize, r.error);
  EXPECT_EQ(kLoopback, r.from);
  EXPECT_EQ(std::vector<unsigned char>(longOne.begin(), longOne.begin() + 380), r.bytes);
  // The rest of it is gone; the next datagram comes whole.
  r = receive(receiver.socket, 380);
  EXPECT_EQ(3, r.result);
  EXPECT_EQ(platform::kSocketOk, r.error);
  EXPECT_EQ(std::vector<unsigned char>(next, next + 3), std::vector<unsigned char>(r.bytes.begin(), r.bytes.begin() + 3));
}

TEST(SocketLayer, AnEmptyDatagramIsOneAndNotTheEnd) {
  BoundSocket receiver;
  BoundSocket sender;
  ASSERT_TRUE(receiver.bound);
  ASSERT_EQ(0, platform::udpSendTo(sender.socket, kLoopback, receiver.port, "", 0));
  Received r = receive(receiver.socket, 16);
  EXPECT_EQ(0, r.result);
  EXPECT_EQ(platform::kSocketOk, r.error);
  EXPECT_EQ(kLoopback, r.from);
}

TEST(SocketLayer, AWakeUpEndsAReceiveAlreadyBlockedAndEveryLaterOne) {
  BoundSocket receiver;
  ASSERT_TRUE(receiver.bound);
  std::atomic<bool> entered{false};
  std::future<Received> blocked = std::async(std::launch::async, [&] {
    entered = true;
    return receive(receiver.socket, 380);
  });
  while (!entered) std::this_thread::yield();
  // Nothing shows the thread is inside the receive: a pause puts it there
  // (a wake-up that comes first is the later-receive case below).
  std::this_thread::sleep_for(200ms);
  platform::udpWakeReceive(receiver.socket);
  ASSERT_EQ(std::future_status::ready, blocked.wait_for(10s)) << "the wake-up left the receive blocked";
  Received r = blocked.get();
  EXPECT_EQ(-1, r.result);
  EXPECT_EQ(platform::kWsaEShutdown, r.error);
  ASSERT_EQ(0, platform::udpSetReceiveTimeout(receiver.socket, 5000));  // a later receive that blocks fails the test
  Received later = receive(receiver.socket, 380);
  EXPECT_EQ(-1, later.result);
  EXPECT_EQ(platform::kWsaEShutdown, later.error);
}

TEST(SocketLayer, ABoundedReceiveEndsWithATimeOutCode) {
  BoundSocket receiver;
  ASSERT_TRUE(receiver.bound);
  ASSERT_EQ(0, platform::udpSetReceiveTimeout(receiver.socket, 100));
  Received r = receive(receiver.socket, 16);
  EXPECT_EQ(-1, r.result);
  const int kWsaETimedOut = 10060;  // Windows' own time-out code, which the header allows
  EXPECT_TRUE(r.error == platform::kWsaEWouldBlock || r.error == kWsaETimedOut) << r.error;
}

TEST(SocketLayer, KeepAliveTimingIsSetOnAConnectedSocket) {
  halvtest::ensureAceStarted();
  halvtest::LoopbackPair pair;
  ASSERT_TRUE(pair.ok());
  ACE_HANDLE client = pair.releaseClient();
  const auto socket = (platform::SocketHandle)(client);
  EXPECT_EQ(0, platform::setKeepAliveTiming(socket, 30000, 5000));
  bool enabled = false;
  unsigned idle = 0, interval = 0;
  if (platform::readKeepAliveTiming(socket, &enabled, &idle, &interval)) {
    EXPECT_TRUE(enabled);
    EXPECT_EQ(30000u, idle);
    EXPECT_EQ(5000u, interval);
  }
  ACE_OS::closesocket(client);
}

TEST(Addresses, LocalAddressesLeaveLoopbackOutAndTheComputerHasAName) {
  halvtest::ensureAceStarted();
  for (std::uint32_t ip : platform::localIPv4Addresses()) EXPECT_NE(127u, ip >> 24) << platform::formatIPv4(ip);
  EXPECT_FALSE(platform::computerName().empty());
}

TEST(Addresses, DottedTextsInHostOrder) {
  struct Case {
    const char* text;
    std::uint32_t ip;
  };
  const Case cases[] = {{"192.168.1.20", 0xC0A80114u},
                        {"255.255.255.255", 0xFFFFFFFFu},
                        {"10.0.0.5", 0x0A000005u},
                        {"not-an-ip", 0xFFFFFFFFu},
                        {nullptr, 0xFFFFFFFFu}};
  for (const Case& c : cases) EXPECT_EQ(c.ip, platform::parseIPv4(c.text)) << (c.text ? c.text : "(null)");
  EXPECT_EQ("192.168.1.20", platform::formatIPv4(0xC0A80114u));
  EXPECT_EQ("0.0.0.0", platform::formatIPv4(0));
}

unsigned recordThread(void* argument) {
  static_cast<std::atomic<std::thread::id>*>(argument)->store(std::this_thread::get_id());
  return 7;
}

TEST(Threads, RunItsBodyOnAThreadOfItsOwnAndAreWaitedFor) {
  std::atomic<std::thread::id> ranOn{};
  platform::ThreadHandle thread = platform::startThread(&recordThread, &ranOn);
  ASSERT_NE(nullptr, thread);
  EXPECT_EQ(0, platform::waitThread(thread));
  EXPECT_NE(std::thread::id(), ranOn.load());
  EXPECT_NE(std::this_thread::get_id(), ranOn.load());
  EXPECT_EQ(0, platform::waitThread(thread));  // an ended thread stays ended
  platform::closeThread(thread);
  EXPECT_EQ(-1, platform::waitThread(nullptr));
  platform::closeThread(nullptr);
}

}  // namespace
