// The send block and queue over a real loopback connection, and the close
// handling that ends every call.
#include "Eventually.h"
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "TraceCapture.h"
#include "LoopbackPair.h"
#include "SilentListener.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <ace/INET_Addr.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Connector.h>

#include <chrono>
#include <memory>
#include <thread>

using namespace halv;
using namespace halvtest;
using namespace std::chrono_literals;

namespace {

// A session whose connection is one end of a loopback pair, registered with
// a running I/O thread as an opened connection is.
class WiredSession {
 public:
  // bufferBytes: shrink the kernel buffers first (0 keeps them).
  explicit WiredSession(ICallUser* user = nullptr, int bufferBytes = 0) {
    if (bufferBytes) pair.shrinkBuffers(bufferBytes, 4 * bufferBytes);
    thread.start(true);
    onIOThread(thread, [&] {
      session.reset(new TestSession(user));
      connection = new TcpConnection(nullptr, &thread);
      connection->peer().set_handle(pair.releaseClient());
      connection->open(nullptr);
      session->attach(connection);
      return 0;
    });
  }
  ~WiredSession() {
    onIOThread(thread, [&] {
      session.reset();
      return 0;
    });
  }
  bool writeInterest() {
    return onIOThread(thread, [&] {
      ACE_Reactor_Mask mask = thread.reactor()->mask_ops(connection, 0, ACE_Reactor::GET_MASK);
      return (mask & ACE_Event_Handler::WRITE_MASK) != 0;
    });
  }
  int send(const std::string& bytes) {
    return onIOThread(thread, [&] { return session->send(bytes.data(), static_cast<unsigned>(bytes.size())); });
  }

  IOThread thread;
  LoopbackPair pair;
  std::unique_ptr<TestSession> session;
  TcpConnection* connection = nullptr;  // owned by the session
};

std::string pattern(std::size_t n, int seed) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(seed) * 13) & 0xFF);
  return s;
}

}  // namespace

TEST(SessionSend, LoginSizedMessageIsWrittenAtOnceAndWriteInterestGoesOff) {
  WiredSession w;
  ASSERT_TRUE(w.pair.ok());
  std::string login = pattern(412, 1);
  EXPECT_EQ(0, w.send(login));
  EXPECT_EQ(login, w.pair.readServerExactly(412, 5000));
  EXPECT_EQ(0u, onIOThread(w.thread, [&] { return w.session->pendingBlockBytes(); }));
  EXPECT_FALSE(w.writeInterest());
}

TEST(SessionSend, BytesASocketCannotTakeWaitInTheBlockThenTheQueueThenAreRefused) {
  // A connect that never completes: every write to the socket would block.
  SilentListener silent;
  ACE_SOCK_Stream pending;
  ACE_SOCK_Connector connector;
  ACE_INET_Addr target(silent.port(), "127.0.0.1");
  ASSERT_EQ(-1, connector.connect(pending, target, &ACE_Time_Value::zero));
  ASSERT_NE(ACE_INVALID_HANDLE, pending.get_handle());
  IOThread thread;
  ASSERT_EQ(0, thread.start(true));
  std::unique_ptr<TestSession> session;
  TcpConnection* connection = nullptr;
  onIOThread(thread, [&] {
    session.reset(new TestSession);
    connection = new TcpConnection(nullptr, &thread);
    connection->peer().set_handle(pending.get_handle());
    pending.set_handle(ACE_INVALID_HANDLE);
    thread.reactor()->register_handler(connection, ACE_Event_Handler::READ_MASK | ACE_Event_Handler::WRITE_MASK);
    session->attach(connection);
    return 0;
  });
  auto send = [&](std::size_t n) {
    std::string m(n, 'm');
    return onIOThread(thread, [&] { return session->send(m.data(), static_cast<unsigned>(n)); });
  };
  auto writeInterest = [&] {
    return onIOThread(thread, [&] {
      return (thread.reactor()->mask_ops(connection, 0, ACE_Reactor::GET_MASK) & ACE_Event_Handler::WRITE_MASK) != 0;
    });
  };

  ASSERT_EQ(0, send(65200));
  EXPECT_EQ(65200u, onIOThread(thread, [&] { return session->pendingBlockBytes(); }));  // kept whole
  EXPECT_TRUE(writeInterest());
  ASSERT_EQ(0, send(412));  // 336 bytes of room left: queued
  ASSERT_EQ(0, send(50));   // would fit the block, but the queue is not empty
  EXPECT_EQ(462u, onIOThread(thread, [&] { return session->queuedBytes(); }));
  EXPECT_EQ(65200u, onIOThread(thread, [&] { return session->pendingBlockBytes(); }));
  int accepted = 0;
  while (accepted < 100 && send(1000) == 0) ++accepted;
  EXPECT_EQ(16, accepted);  // 462 + 16 * 1000 >= 16384: the 17th is refused
  EXPECT_EQ(ERR_FAILED, send(36));
  EXPECT_EQ(462u + 16000u, onIOThread(thread, [&] { return session->queuedBytes(); }));  // earlier ones unaffected
  EXPECT_TRUE(session->closes.empty());
  onIOThread(thread, [&] {
    session.reset();
    return 0;
  });
}

TEST(SessionSend, APeerThatStopsReadingThenDrainsReceivesEveryAcceptedByteInOrder) {
  WiredSession w(nullptr, 16384);
  ASSERT_TRUE(w.pair.ok());
  // The peer reads nothing yet: the socket fills, then the block, then the
  // queue, until sends are refused.
  std::string expected;
  int refused = 0;
  for (int i = 0; i < 400 && refused < 3; ++i) {
    std::string m = pattern(static_cast<std::size_t>(36 + (i * 97) % 1900), i);
    int rc = w.send(m);
    if (rc == 0) {
      expected += m;
    } else {
      ASSERT_EQ(ERR_FAILED, rc);
      ++refused;
    }
  }
  EXPECT_EQ(3, refused);
  EXPECT_TRUE(w.writeInterest());
  // The peer drains: the reactor's writable events send the rest in order.
  std::string received = w.pair.readServerExactly(expected.size(), 20000);
  EXPECT_EQ(expected.size(), received.size());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(0u, onIOThread(w.thread, [&] { return w.session->queuedBytes(); }));
  EXPECT_EQ(0u, onIOThread(w.thread, [&] { return w.session->pendingBlockBytes(); }));
  // The last writable event, which switches interest off, may still be on its way.
  EXPECT_TRUE(eventually([&] { return !w.writeInterest(); }));
  EXPECT_TRUE(w.session->closes.empty());
}

TEST(SessionSend, WithoutAConnectionSendFailsWithNull) {
  TraceCapture capture;
  TestSession s;
  char m[36] = {};
  EXPECT_EQ(ERR_NULL, s.send(m, sizeof m));
  EXPECT_EQ(1u, capture.count(2, "(halv::SessionBase::send) session send, no connection!"));
}

TEST(SessionSend, AWriteFailureClosesTheSessionBeforeSendReturns) {
  RecordingCallUser calls;
  WiredSession w(&calls);
  ASSERT_TRUE(w.pair.ok());
  onIOThread(w.thread, [&] {
    w.session->addCall(CallBase{7, 1}, boost::make_shared<StubCall>(CallBase{7, 1}));
    return 0;
  });
  // The peer resets; the next writes fail.
  linger reset{1, 0};
  w.pair.server().set_option(SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  w.pair.server().close();
  // Writes until one meets the reset, however late it reaches the socket;
  // the reactor does not run meanwhile, so the write path sees it.
  std::vector<int> closesSeenInside = onIOThread(w.thread, [&] {
    std::string m(36, 'x');
    int rc = 0;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (w.session->closes.empty() && std::chrono::steady_clock::now() < deadline)
      rc = w.session->send(m.data(), 36);
    EXPECT_TRUE(rc == 0 || rc == ERR_NULL);
    return w.session->closes;
  });
  EXPECT_EQ(std::vector<int>{ERR_CONNECTION}, closesSeenInside);
  EXPECT_EQ(std::vector<std::string>{"end 7:1 -6"}, calls.events());
}

TEST(SessionClose, PeerCloseEndsEveryCallInKeyOrderThenClosesThenReports) {
  TraceCapture capture;
  RecordingCallUser calls;
  WiredSession w(&calls);
  ASSERT_TRUE(w.pair.ok());
  onIOThread(w.thread, [&] {
    w.session->addCall(CallBase{7, 2}, boost::make_shared<StubCall>(CallBase{7, 2}));
    w.session->addCall(CallBase{7, 1}, boost::make_shared<StubCall>(CallBase{7, 1}));
    return 0;
  });
  // A callback may destroy calls while the walk goes on. (Set on the I/O
  // thread, which reads it.)
  onIOThread(w.thread, [&] {
    calls.onEnd = [&](boost::shared_ptr<Call>) { w.session->removeCall(CallBase{7, 2}); };
    return 0;
  });
  w.pair.server().close();
  ASSERT_TRUE(capture.waitFor(4, "session onClose for reason -6."));
  // The report follows the trace within the same dispatch, which a job
  // posted now runs after.
  std::vector<int> closes = onIOThread(w.thread, [&] { return w.session->closes; });
  EXPECT_EQ(std::vector<int>{ERR_CONNECTION}, closes);
  EXPECT_EQ((std::vector<std::string>{"end 7:1 -6", "end 7:2 -6"}), calls.events());
  EXPECT_EQ(0u, w.session->callCount());
  long ended = capture.indexOf(4, "session onClose for reason -6.");
  long closed = capture.indexOf(4, "(halv::TcpConnection::close) close connection", static_cast<std::size_t>(ended));
  EXPECT_GT(closed, ended) << capture.dump();
  EXPECT_EQ(1u, capture.count(5, "closed by peer end ."));
  EXPECT_EQ(nullptr, w.session->currentConnection());
  EXPECT_EQ(ERR_NULL, w.send(std::string(36, 'x')));
}

TEST(SessionClose, DeletingASessionWithAnOpenConnectionTellsNobody) {
  RecordingCallUser calls;
  std::vector<int> closes;
  {
    WiredSession w(&calls);
    onIOThread(w.thread, [&] {
      w.session->addCall(CallBase{7, 1}, boost::make_shared<StubCall>(CallBase{7, 1}));
      return 0;
    });
  }
  EXPECT_TRUE(calls.events().empty());
}
