// The TCP connection: the end of each connect attempt, opening, reads before
// and after attachment, the ways a connection ends.
#include "ClosedTcpPort.h"
#include "IOThread.h"
#include "LoopbackPair.h"
#include "NewConnectionEvent.h"
#include "Recorder.h"
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "SilentListener.h"
#include "StackBehaviour.h"
#include "TcpServer.h"
#include "TraceCapture.h"

#include "platform/tcp_keepalive.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <ace/Connector.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/Synch_Options.h>
#include <ace/os_include/netinet/os_tcp.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace halv;
using namespace halvtest;
using namespace std::chrono_literals;

namespace {

typedef ACE_Connector<TcpConnection, ACE_SOCK_Connector> Connector;

// One end of a connect attempt: the connection, and whether it was open.
struct ConnectEnd {
  TcpConnection* connection;
  bool open;
};

// Records the ends of connect attempts, told on the I/O thread.
class RecordingHandler : public INewConnectionHandler {
 public:
  void onNewConnection(TcpConnection* connection) override { ends.add(ConnectEnd{connection, connection->isOpen}); }
  bool waitFor(std::size_t n, std::chrono::milliseconds timeout = 10s) const { return ends.waitFor(n, timeout); }
  std::size_t count() const { return ends.size(); }
  ConnectEnd at(std::size_t i) const { return ends.items().at(i); }

  Liveness liveness;

 private:
  Recorder<ConnectEnd> ends;
};

// Records what a connection hands its user.
class RecordingUser : public ITcpConnectionUser {
 public:
  void onData(const char* data, unsigned length) override { reads.add(std::string(data, length)); }
  int onWrite(int) override { return 0; }
  int onClose(int reason) override {
    closes.add(reason);
    return 0;
  }
  int onError(int) override { return 0; }
  bool waitData(std::size_t n) const {
    return reads.waitUntil([n](const std::vector<std::string>& r) { return joined(r).size() >= n; });
  }
  bool waitClose() const { return closes.waitFor(1); }
  std::string data() const { return joined(reads.items()); }
  std::vector<int> closeReasons() const { return closes.items(); }

  Liveness liveness;

 private:
  static std::string joined(const std::vector<std::string>& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
  }
  Recorder<std::string> reads;
  Recorder<int> closes;
};

// A listener that accepts one connection for the test to drive.
class Listener {
 public:
  Listener() {
    ACE_INET_Addr any(static_cast<u_short>(0), "127.0.0.1");
    acceptor.open(any, 5);
    ACE_INET_Addr bound;
    acceptor.get_local_addr(bound);
    port = bound.get_port_number();
  }
  bool accept() {
    ACE_Time_Value timeout(10);
    return acceptor.accept(peer, nullptr, &timeout) == 0;
  }
  ACE_SOCK_Acceptor acceptor;
  ACE_SOCK_Stream peer;
  std::uint16_t port = 0;
};

class TcpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, thread.start(true)); }
  void TearDown() override {
    onIOThread(thread, [&] {
      delete connection;
      connector.reset();
      return 0;
    });
  }

  // Returns once everything queued on the I/O thread so far has run. An
  // ended connection is out of the reactor, so a second report of its end
  // could only be among those events.
  void drain() {
    onIOThread(thread, [] { return 0; });
  }

  // Connects to server, which accepts; true once the connection was reported.
  bool openTo(Listener& server) { return openWith(server, handler, &connection); }
  bool openWith(Listener& server, RecordingHandler& handlerOf, TcpConnection** made) {
    startConnect(server.port, &handlerOf, made);
    return server.accept() && handlerOf.waitFor(1);
  }
  // Makes userOf the user of c, on the I/O thread.
  void attach(TcpConnection* c, RecordingUser& userOf) {
    onIOThread(thread, [&] {
      c->setUser(&userOf, userOf.liveness.tie());
      return 0;
    });
  }

  // Starts a connect to port on the I/O thread, as a login does.
  int connectTo(std::uint16_t port) { return startConnect(port, &handler, &connection); }

  // A new connection for handlerOf, connecting to port: the connector's result.
  int startConnect(std::uint16_t port, RecordingHandler* handlerOf, TcpConnection** made) {
    return onIOThread(thread, [&] {
      connector.reset(new Connector(thread.reactor(), ACE_NONBLOCK));
      *made = new TcpConnection(handlerOf, &thread, handlerOf->liveness.tie());
      ACE_INET_Addr remote(port, "127.0.0.1");
      ACE_Synch_Options options(ACE_Synch_Options::USE_REACTOR, ACE_Time_Value(3, 0));
      return connector->connect(*made, remote, options, ACE_INET_Addr(static_cast<u_short>(0)), 1, O_RDWR, 0);
    });
  }

  IOThread thread;
  RecordingHandler handler;
  RecordingUser user;  // outlives the connection, which TearDown deletes
  std::unique_ptr<Connector> connector;
  TcpConnection* connection = nullptr;
};

}  // namespace

TEST_F(TcpConnectionTest, RefusedConnectIsToldOnceAsNotOpen) {
  TraceCapture capture;
  ClosedTcpPort refusing;
  connectTo(refusing.port());
  ASSERT_TRUE(handler.waitFor(1));
  EXPECT_FALSE(handler.at(0).open);
  EXPECT_EQ(connection, handler.at(0).connection);
  drain();
  EXPECT_EQ(1u, handler.count());
  EXPECT_EQ(1u, capture.count(4, "(halv::TcpConnection::handle_close) Connection closed, remote  fd=")) << capture.dump();
}

TEST_F(TcpConnectionTest, SilentServerTimesOutAfterThreeSecondsThroughHandleTimeout) {
  TraceCapture capture;
  SilentListener silent;
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(-1, connectTo(silent.port()));  // begun, to end through the reactor
  ASSERT_TRUE(handler.waitFor(1, 15s));
  auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 2900ms);
  EXPECT_FALSE(handler.at(0).open);
  EXPECT_EQ(1u, capture.count(4, "Connection closed, remote  fd=-1"));
  drain();
  EXPECT_EQ(1u, handler.count());
}

TEST_F(TcpConnectionTest, SuccessfulOpenSetsKeepAliveAndNoDelayAndIsToldOnce) {
  TraceCapture capture;
  Listener server;
  ASSERT_TRUE(openTo(server));
  EXPECT_TRUE(handler.at(0).open);
  std::string remote = "127.0.0.1:" + std::to_string(server.port);
  EXPECT_EQ(1u, capture.count(5, "(halv::TcpConnection::open) New connection from " + remote + " fd:"));
  EXPECT_EQ(1u, capture.count(5, "(halv::TcpConnection::open) new connection from " + remote + ", obj="));
  bool enabled = false;
  unsigned idle = 0, interval = 0;
  bool readable = onIOThread(thread, [&] {
    return platform::readKeepAliveTiming((std::intptr_t)(connection->peer().get_handle()), &enabled, &idle,
                                         &interval);
  });
  if (readable) {
    EXPECT_TRUE(enabled);
    EXPECT_EQ(30000u, idle);
    EXPECT_EQ(5000u, interval);
  }
  // Small messages leave at once, not behind the peer's delayed acknowledgement.
  int noDelay = 0;
  int size = sizeof noDelay;
  ASSERT_EQ(0, onIOThread(thread, [&] { return connection->peer().get_option(IPPROTO_TCP, TCP_NODELAY, &noDelay, &size); }));
  EXPECT_NE(0, noDelay);
  // A second open touches nothing and fails.
  EXPECT_EQ(-1, onIOThread(thread, [&] { return connection->open(nullptr); }));
  EXPECT_EQ(1u, capture.count(2, "the connection obj already open!"));
  drain();
  EXPECT_EQ(1u, handler.count());
}

TEST_F(TcpConnectionTest, BytesBeforeAttachmentAreDroppedAndLaterOnesDelivered) {
  TraceCapture capture;
  Listener server;
  ASSERT_TRUE(openTo(server));
  server.peer.send_n("early", 5);
  ASSERT_TRUE(capture.waitFor(6, "recv 5 byte"));
  attach(connection, user);
  server.peer.send_n("late", 4);
  ASSERT_TRUE(user.waitData(4));
  EXPECT_EQ("late", user.data());
}

// A readable report after which the read would block (a spurious wake-up of
// select, or data another read already took) is no end of the connection.
TEST_F(TcpConnectionTest, AReadThatWouldBlockKeepsTheConnection) {
  TraceCapture capture;
  Listener server;
  ASSERT_TRUE(openTo(server));
  attach(connection, user);
  EXPECT_EQ(0, onIOThread(thread, [&] { return connection->handle_input(connection->get_handle()); }));
  EXPECT_EQ(0u, capture.count(2, "read error, will be closed."));
  server.peer.send_n("still", 5);
  ASSERT_TRUE(user.waitData(5));
  EXPECT_EQ("still", user.data());
  EXPECT_TRUE(user.closeReasons().empty());
}

TEST_F(TcpConnectionTest, PeerCloseAndReadErrorEachEndTheConnectionOnce) {
  for (bool reset : {false, true}) {
    TraceCapture capture;
    Listener server;
    RecordingHandler freshHandler;
    RecordingUser user;
    TcpConnection* c = nullptr;
    ASSERT_TRUE(openWith(server, freshHandler, &c));
    attach(c, user);
    if (reset) {
      linger l{1, 0};
      server.peer.set_option(SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    server.peer.close();
    ASSERT_TRUE(user.waitClose());
    drain();
    EXPECT_EQ(std::vector<int>{ERR_CONNECTION}, user.closeReasons()) << (reset ? "reset" : "close");
    // A stack that tells a reset to the read as an orderly end logs the close.
    const bool failedRead = reset && !halvtest::resetReadsAsOrderlyEnd();
    EXPECT_EQ(1u, capture.count(failedRead ? 2 : 5, failedRead ? "read error, will be closed." : "closed by peer end ."))
        << capture.dump();
    onIOThread(thread, [&] {
      delete c;
      return 0;
    });
  }
}

TEST_F(TcpConnectionTest, DeletingAnOpenConnectionClosesItWithoutTellingTheUser) {
  TraceCapture capture;
  Listener server;
  ASSERT_TRUE(openTo(server));
  onIOThread(thread, [&] {
    connection->setUser(&user, user.liveness.tie());
    delete connection;
    connection = nullptr;
    return 0;
  });
  EXPECT_EQ(1u, capture.count(5, "(halv::TcpConnection::~TcpConnection) ~TcpConnection"));
  EXPECT_EQ(1u, capture.count(4, "(halv::TcpConnection::close) close connection "));
  char byte;
  ACE_Time_Value timeout(5);
  EXPECT_EQ(0, server.peer.recv(&byte, 1, &timeout));  // the socket was closed
  EXPECT_TRUE(user.closeReasons().empty());
}

TEST(TcpConnectionOpenFailure, AConnectionWhoseOpenFailsIsToldAsAFailedConnect) {
  TraceCapture capture;
  IOThread thread;  // a reactor, but no socket behind the connection: open fails
  ASSERT_EQ(0, thread.start(true));
  RecordingHandler handler;
  TcpConnection* c = onIOThread(thread, [&] { return new TcpConnection(&handler, &thread, handler.liveness.tie()); });
  EXPECT_EQ(-1, onIOThread(thread, [&] { return c->open(nullptr); }));
  EXPECT_FALSE(c->isOpen);
  EXPECT_TRUE(capture.contains(2, "WSAIoctl failed: "));
  // The connector then closes the attempt, as it does after a failed open.
  onIOThread(thread, [&] { return c->close(0ul); });
  ASSERT_TRUE(handler.waitFor(1));
  EXPECT_FALSE(handler.at(0).open);
  onIOThread(thread, [&] {
    delete c;
    return 0;
  });
}

#ifndef NDEBUG
// Debug builds check the thread of every I/O-thread-only method.
TEST(IOThreadAssertion, AnIOThreadOnlyMethodCalledElsewhereWhileTheLoopRunsAborts) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  IOThread thread;
  thread.assertInLoopThread("before the start");  // nothing runs there yet
  ASSERT_EQ(0, thread.start(true));
  TcpConnection* c = onIOThread(thread, [&] { return new TcpConnection(nullptr, &thread); });
  EXPECT_DEATH(c->scheduleWrite(), "scheduleWrite called off the I/O thread");
  EXPECT_EQ(0, onIOThread(thread, [&] { return c->scheduleWrite(); }));
  onIOThread(thread, [&] {
    delete c;
    return 0;
  });
  thread.stopAndWait();
  thread.assertInLoopThread("after the loop");  // nothing runs there any more
}
#endif

TEST(TcpConnectionWithoutReactor, WriteInterestNeedsAReactor) {
  IOThread noImplementation(nullptr);
  TcpConnection c(nullptr, &noImplementation);
  EXPECT_EQ(ERR_NULL, c.scheduleWrite());
  EXPECT_EQ(ERR_NULL, c.cancelWrite());
}

TEST(NewConnectionEventTest, AGoneHandlerIsNotCalled) {
  RecordingHandler h;
  IOThread noImplementation(nullptr);
  TcpConnection c(&h, &noImplementation);
  NewConnectionEvent live(&h, &c, h.liveness.tie()), untied(&h, &c, Liveness::Tie()), none(nullptr, &c, h.liveness.tie());
  live.run();
  untied.run();
  none.run();
  EXPECT_EQ(1u, h.count());
  h.liveness.close();
  live.run();
  EXPECT_EQ(1u, h.count());
}
