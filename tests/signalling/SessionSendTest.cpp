// The send block and queue over a real loopback connection, and the close
// handling that ends every call.
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "TraceCapture.h"
#include "LoopbackPair.h"

#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <ace/Reactor.h>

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

TEST(SessionSend, BlockedPeerQueuesThenRefusesAndADrainDeliversEveryAcceptedByteInOrder) {
  WiredSession w(nullptr, 16384);
  ASSERT_TRUE(w.pair.ok());
  // Fill the socket until it takes nothing more: the stack frees room as
  // acknowledgements come in, so fill again until two rounds in a row add
  // nothing.
  std::string expected;
  for (int round = 0, idle = 0; round < 200 && idle < 2; ++round) {
    std::string added = onIOThread(w.thread, [&] {
      std::string raw;
      std::string chunk(1024, 'r');
      for (int i = 0; i < 100000; ++i) {
        ssize_t n = w.connection->peer().send(chunk.data(), chunk.size());
        if (n <= 0) break;
        raw.append(chunk, 0, static_cast<std::size_t>(n));
      }
      return raw;
    });
    idle = added.empty() ? idle + 1 : 0;
    expected += added;
    std::this_thread::sleep_for(20ms);
  }

  std::string big = pattern(65200, 2);
  ASSERT_EQ(0, w.send(big));
  expected += big;
  EXPECT_EQ(65200u, onIOThread(w.thread, [&] { return w.session->pendingBlockBytes(); }));  // would-block kept it all
  EXPECT_TRUE(w.writeInterest());

  std::string login = pattern(412, 3);  // 336 bytes of room left: queued
  ASSERT_EQ(0, w.send(login));
  expected += login;
  std::string small = pattern(50, 4);  // would fit the block, but the queue is not empty
  ASSERT_EQ(0, w.send(small));
  expected += small;
  EXPECT_EQ(462u, onIOThread(w.thread, [&] { return w.session->queuedBytes(); }));

  int accepted = 0;
  for (int i = 0; i < 100; ++i) {
    std::string m = pattern(1000, 10 + i);
    int rc = w.send(m);
    if (rc == ERR_FAILED) break;
    ASSERT_EQ(0, rc);
    expected += m;
    ++accepted;
  }
  EXPECT_EQ(16, accepted);  // 462 + 16 * 1000 >= 16384: the 17th is refused
  EXPECT_GE(onIOThread(w.thread, [&] { return w.session->queuedBytes(); }), SessionBase::kSendQueueLimit);

  // The peer drains: the reactor's writable events send the rest in order.
  std::string received = w.pair.readServerExactly(expected.size(), 20000);
  EXPECT_EQ(expected.size(), received.size());
  EXPECT_TRUE(received == expected);
  EXPECT_EQ(0u, onIOThread(w.thread, [&] { return w.session->queuedBytes(); }));
  // Give the last writable event its chance to switch interest off.
  for (int i = 0; i < 100 && w.writeInterest(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_FALSE(w.writeInterest());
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
  std::this_thread::sleep_for(50ms);
  std::vector<int> closesSeenInside = onIOThread(w.thread, [&] {
    std::string m(36, 'x');
    int rc = 0;
    for (int i = 0; i < 50 && w.session->closes.empty(); ++i) rc = w.session->send(m.data(), 36);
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
  std::vector<int> closes;
  for (int i = 0; i < 500; ++i) {
    closes = onIOThread(w.thread, [&] { return w.session->closes; });
    if (!closes.empty()) break;
    std::this_thread::sleep_for(10ms);
  }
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
