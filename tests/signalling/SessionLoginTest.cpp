// Sessions of the process-wide manager against the signalling test peer:
// connecting, the login request and response, the message dispatch and the
// ways a session ends.
#include "ClosedTcpPort.h"
#include "Eventually.h"
#include "FreedBytesWatch.h"
#include "LoopbackPair.h"
#include "ResultCodes.h"
#include "SecretWipe.h"
#include "PeerSessionTest.h"
#include "SilentListener.h"
#include "StackBehaviour.h"
#include "TraceCapture.h"
#include "WireBuilder.h"

#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <chrono>
#include <thread>

using namespace halv;
using namespace halvtest;
using namespace std::chrono_literals;

namespace {

class SessionLogin : public PeerSessionTest {};
class SessionLoginAfterClose : public PeerSessionTest {};

}  // namespace

TEST_F(SessionLogin, OffThreadLoginPostsAndTheRequestIsThe412BytesOfPcClient) {
  TraceCapture capture;
  openSession(nullptr);
  EXPECT_EQ(0, session->login("pc-client", "quimbel"));
  EXPECT_TRUE(capture.contains(4, "(halv::ClientSessionImp::login) session login, to proxy."));
  ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
  ReceivedMessage m = peer.messagesOfType(wire::kLoginRqst)[0];
  ASSERT_EQ(412u, m.raw.size());
  EXPECT_EQ(1u, m.header.version);
  EXPECT_EQ(3u, m.header.kind);
  EXPECT_EQ(384u, m.header.length);
  EXPECT_EQ(wire::loginRqstBody("pc-client", "quimbel"), m.body);  // NUL-terminated, every other byte zero
  ASSERT_TRUE(user.waitFor(1));
  EXPECT_EQ(std::vector<std::string>{"login 5 7 0"}, user.events());
  EXPECT_TRUE(session->isLoggedIn());
  EXPECT_EQ(0u, capture.count(TraceCapture::kAnyLevel, "quimbel"));  // the password is never traced
}

TEST_F(SessionLogin, OnThreadLoginStartsTheConnectAndReportsTheConnectorResult) {
  TraceCapture capture;
  openSession(nullptr);
  int rc = onIOThread(ioThread(), [&] { return session->login("pc-client", ""); });
  // A non-blocking connect that has begun; a stack that completes a loopback
  // connect within the call gives ACE's 0 instead.
  const int expected = loopbackConnectCompletesAtOnce() ? 0 : ERR_FAILED;
  EXPECT_EQ(expected, rc);
  EXPECT_TRUE(capture.contains(4, "session login, in io thread."));
  EXPECT_TRUE(capture.contains(5, "start connecting [127.0.0.1:" + std::to_string(peer.port()) + "]..."));
  EXPECT_TRUE(capture.contains(5, "(halv::ClientSessionImp::login)  connect return: " + std::to_string(expected)));
  ASSERT_TRUE(user.waitFor(1));
  EXPECT_EQ("login 5 7 0", user.events()[0]);
}

TEST_F(SessionLogin, SecondLoginWhileConnectingReplacesTheNamesAndStartsNoSecondConnect) {
  openSession(nullptr);
  onIOThread(ioThread(), [&] {
    session->login("first", "one");
    EXPECT_TRUE(session->isConnecting());
    return session->login("second", "two");
  });
  ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
  EXPECT_EQ(wire::loginRqstBody("second", "two"), peer.messagesOfType(wire::kLoginRqst)[0].body);
  ASSERT_TRUE(user.waitFor(1));
  // A connection of the test's own, begun now, is accepted behind any the
  // session began; once it is in, the count is final.
  ACE_SOCK_Stream probe;
  ACE_SOCK_Connector connector;
  ACE_INET_Addr at(peer.port(), "127.0.0.1");
  ASSERT_EQ(0, connector.connect(probe, at));
  ASSERT_EQ(1, probe.send_n("p", 1));
  ASSERT_TRUE(peer.waitForBytes(1, 1));
  EXPECT_EQ(Bytes{'p'}, peer.receivedBytes(1)) << "the session began a second connect";
  EXPECT_EQ(2u, peer.connectionCount());
  probe.close();
}

TEST_F(SessionLogin, AlreadyLoggedInStoresNothing) {
  TraceCapture capture;
  ASSERT_TRUE(logIn(nullptr));
  EXPECT_EQ(0, onIOThread(ioThread(), [&] { return session->login("other", ""); }));
  EXPECT_EQ(1u, capture.count(3, "(halv::ClientSessionImp::login) already login."));
  EXPECT_EQ(1u, peer.connectionCount());
}

// The request is written whole at once here, and the 64 KiB block it went
// through keeps no copy of the password afterwards.
TEST_F(SessionLogin, ThePasswordIsWipedFromTheSendBlockOnceWritten) {
  const std::string password = "Wq7#login-secret";
  openSession(nullptr);
  ASSERT_EQ(0, session->login("pc-client", password));
  ASSERT_TRUE(user.waitFor(1));  // answered, so the request left the block
  EXPECT_EQ("login 5 7 0", user.events()[0]);
  EXPECT_EQ(0u, onIOThread(ioThread(), [&] { return session->pendingBlockBytes(); }));
  EXPECT_FALSE(onIOThread(ioThread(), [&] { return session->sendBlockHolds(password.data(), password.size()); }));
}

// A login from a host thread carries the password to the I/O thread in a
// job, copied on its way; once the job has run and the session is gone, no
// memory given back holds it. Passwords short enough to sit inside their
// string object and long ones on the heap alike. (No peer: it would keep
// the request's bytes itself.)
TEST(SessionWithoutPeer, TheLoginJobLeavesNoCopyOfThePasswordInMemoryGivenBack) {
  for (std::size_t length : {7u, 100u}) {
    std::string password;
    for (std::size_t i = 0; i < length; ++i) password += static_cast<char>('A' + (i * 7) % 26);
    password[0] = '#';
    RecordingSessionUser user;
    ClosedTcpPort refusing;
    FreedBytesWatch watch(password);
    {
      ManagedSession session(&user, nullptr, refusing.port());
      ASSERT_EQ(0, session->login("pc-client", password));
      ASSERT_TRUE(user.waitFor(1));
      EXPECT_EQ(std::vector<std::string>{"login 0 0 -6"}, user.events());
    }  // given back and deleted on the I/O thread
    drainIOThread();
    halv::wipeSecret(password);  // the test's own copy
    EXPECT_EQ(0u, watch.hits()) << length << "-byte password";
  }
}

TEST(SessionWithoutPeer, NamesThatDoNotFitTheirFieldsFailAtOnce) {
  TraceCapture capture;
  RecordingSessionUser user;
  ClosedTcpPort refusing;
  ManagedSession session(&user, nullptr, refusing.port());
  EXPECT_EQ(ERR_FAILED, session->login(std::string(256, 'u'), ""));
  EXPECT_EQ(ERR_FAILED, session->login("pc-client", std::string(128, 's')));
  EXPECT_EQ(0u, capture.count(TraceCapture::kAnyLevel, "sss"));
  EXPECT_EQ(2u, capture.count(2, "too long."));
  drainIOThread();
  EXPECT_TRUE(user.events().empty());
}

TEST(SessionWithoutPeer, RefusedAndSilentServersGiveConnectionErrors) {
  TraceCapture capture;
  {
    RecordingSessionUser user;
    ClosedTcpPort refusing;
    ManagedSession session(&user, nullptr, refusing.port());
    session->login("pc-client", "");
    ASSERT_TRUE(user.waitFor(1));
    EXPECT_EQ(std::vector<std::string>{"login 0 0 -6"}, user.events());
    EXPECT_TRUE(capture.contains(2, "(halv::ClientSessionImp::onNewConnection) connect failed."));
  }
  {
    SilentListener silent;
    RecordingSessionUser user;
    ManagedSession session(&user, nullptr, silent.port());
    auto started = std::chrono::steady_clock::now();
    session->login("pc-client", "");
    ASSERT_TRUE(user.waitFor(1, 15s));
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2900ms);
    EXPECT_EQ(std::vector<std::string>{"login 0 0 -6"}, user.events());
  }
}

TEST_F(SessionLogin, LoginResponseLengthsAndALaterRefusal) {
  TraceCapture capture;
  peer.setReplyShape(SignallingPeer::Reply::kLogin, SignallingPeer::ReplyShape{131, {}});
  ASSERT_TRUE(logIn(nullptr));
  EXPECT_EQ(std::vector<std::string>{"error -11"}, user.events());
  EXPECT_FALSE(session->isLoggedIn());

  ASSERT_TRUE(peer.sendLoginRsp(0, 7, 5));  // 132 bytes
  ASSERT_TRUE(user.waitFor(2));
  EXPECT_EQ("login 5 7 0", user.events()[1]);
  EXPECT_TRUE(session->isLoggedIn());
  EXPECT_EQ(5u, session->currentSessionId());

  ASSERT_TRUE(peer.sendLoginRsp(3, 8, 6));
  ASSERT_TRUE(user.waitFor(3));
  EXPECT_EQ("login 6 8 3", user.events()[2]);
  EXPECT_FALSE(session->isLoggedIn());
  EXPECT_FALSE(session->createCall(nullptr));
  EXPECT_TRUE(capture.contains(2, "(halv::ClientSessionImp::createCall) not login!"));
}

// The first answer to a login, as the peer is scripted to give it, and what
// the session user is told of it.
struct Answer {
  const char* name;
  void (*script)(SignallingPeer&);
  const char* told;
  bool loggedIn;
};

class SessionLoginAnswer : public PeerSessionTest, public ::testing::WithParamInterface<Answer> {};

TEST_P(SessionLoginAnswer, ReachesTheUserAndDecidesTheLogin) {
  const Answer& c = GetParam();
  c.script(peer);
  ASSERT_TRUE(logIn(nullptr));
  EXPECT_EQ(std::vector<std::string>{c.told}, user.events());
  EXPECT_EQ(c.loggedIn, session->isLoggedIn());
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionLoginAnswer,
    ::testing::Values(Answer{"Accepted", [](SignallingPeer&) {}, "login 5 7 0", true},
                      Answer{"Refused", [](SignallingPeer& p) { p.replyToLogin(3); }, "login 5 7 3", false},
                      Answer{"RefusedWithText",
                             [](SignallingPeer& p) { p.replyToLoginWithText(ERR_LOGIN_WITH_TEXT, "wrong password"); },
                             "login 0 0 -9", false},
                      Answer{"OneByteShort",
                             [](SignallingPeer& p) {
                               p.setReplyShape(SignallingPeer::Reply::kLogin, SignallingPeer::ReplyShape{131, {}});
                             },
                             "error -11", false}),
    [](const ::testing::TestParamInfo<Answer>& info) { return std::string(info.param.name); });

TEST_F(SessionLogin, SecondLoginOnARefusedSessionReplacesTheConnection) {
  peer.replyToLogin(3);
  ASSERT_TRUE(logIn(nullptr));
  peer.replyToLogin(0);
  session->login("pc-client", "");
  ASSERT_TRUE(user.waitFor(2));
  EXPECT_EQ("login 5 7 0", user.events()[1]);
  EXPECT_EQ(2u, peer.connectionCount());
  EXPECT_TRUE(peer.waitForClose(0));  // the first connection was closed, not left behind
}

TEST_F(SessionLogin, MessagesNotForTheClientAreDropped) {
  ASSERT_TRUE(logIn(&calls));
  for (std::uint32_t type : {0x15001u, 0x15005u, 0x15007u, 0x99999u}) ASSERT_TRUE(peer.sendMessage(type, Bytes(40, 1)));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  ASSERT_TRUE(call);
  ASSERT_TRUE(peer.sendHangup(CallId{5, 1}));
  // The hang-up came behind the dropped messages.
  ASSERT_TRUE(calls.waitFor(1));
  EXPECT_EQ(std::vector<std::string>{"end 5:1 2"}, calls.events());
  EXPECT_EQ(std::vector<std::string>{"login 5 7 0"}, user.events());
  session->destroyCall(call);
}

TEST_F(SessionLogin, DestroySessionFromInsideOnErrorDeletesItLater) {
  TraceCapture capture;
  auto* raw = static_cast<ClientSessionImp*>([&] {
    ServerAddr addr = loopback(peer.port());
    return manager().createSession(unowned(&user), nullptr, nullptr, &addr);
  }());
  user.onErrorHook = [&](int) {
    manager().destroySession(raw);
    // Still alive while the callback runs.
    EXPECT_EQ(0u, capture.count(4, "ClientSessionImp destroyed."));
  };
  raw->login("pc-client", "");
  ASSERT_TRUE(user.waitFor(1));
  ASSERT_TRUE(peer.closeConnection());
  ASSERT_TRUE(user.waitFor(2));
  EXPECT_EQ("error -6", user.events()[1]);
  EXPECT_TRUE(capture.waitFor(4, "(halv::ClientSessionImp::~ClientSessionImp) ClientSessionImp destroyed."));
  drainIOThread();
}

TEST(SessionWithoutPeer, DestroyingASessionWhileItConnectsTellsNobody) {
  TraceCapture capture;
  SilentListener silent;
  RecordingSessionUser user;
  {
    ManagedSession session(&user, nullptr, silent.port());
    session->login("pc-client", "");
    drainIOThread();
    EXPECT_TRUE(session->isConnecting());
  }
  EXPECT_TRUE(capture.contains(4, "ClientSessionImp destroyed."));
  // The connect time-out is what would reach the user: only waiting it out shows it does not.
  std::this_thread::sleep_for(3500ms);
  EXPECT_TRUE(user.events().empty());
}

TEST(SessionWithoutPeer, AddressLineShowsSignedDecimals) {
  TraceCapture capture;
  ServerAddr addr{1, 0x0A000005, 8000, 1};
  ServerAddr high{1, 0xC0A8010A, 8000, 1};
  RecordingSessionUser user;
  ClientSession* a = manager().createSession(unowned(&user), nullptr, nullptr, &addr);
  ClientSession* b = manager().createSession(unowned(&user), nullptr, nullptr, &high);
  EXPECT_TRUE(capture.contains(4, "ClientSessionImp server addr 167772165:8000."));
  EXPECT_TRUE(capture.contains(4, "ClientSessionImp server addr -1062731510:8000."));
  manager().destroySession(a);
  manager().destroySession(b);
  manager().destroySession(nullptr);
  drainIOThread();
  EXPECT_EQ(2u, capture.count(4, "ClientSessionImp destroyed."));
}

// A session whose connection closed before it logged in may log in again:
// the new connection starts from a fresh stream, whatever the old one left.
TEST_F(SessionLoginAfterClose, APartMessageOfTheOldStreamDoesNotReachTheNewOne) {
  peer.silentOnLogin();
  openSession(nullptr);
  session->login("pc-client", "");
  ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
  // The first ten bytes of an answer, then the end of the connection.
  Bytes answer = wire::message(wire::kLoginRsp, Bytes(wire::kLoginRspBodySize, 0));
  ASSERT_TRUE(peer.sendRaw(Bytes(answer.begin(), answer.begin() + 10)));
  ASSERT_TRUE(eventually([&] {
    return onIOThread(ioThread(), [&] { return session->currentBufferState(); }) == SessionBase::BS_PART_HEADER;
  }));
  ASSERT_TRUE(peer.closeConnection());
  ASSERT_TRUE(user.waitFor(1));
  EXPECT_EQ("error -6", user.events()[0]);

  peer.replyToLogin();
  session->login("pc-client", "");
  ASSERT_TRUE(user.waitFor(2, 5s));
  EXPECT_EQ("login 5 7 0", user.events()[1]);
  EXPECT_EQ(2u, peer.connectionCount());
}

TEST_F(SessionLoginAfterClose, UnsentBytesStayWithTheOldStreamAndACallSendWhileConnectingIsRefused) {
  TraceCapture capture;
  ASSERT_TRUE(logIn(&calls));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  ASSERT_TRUE(peer.sendLoginRsp(3, 7, 5));  // refused after all: the session may log in again
  ASSERT_TRUE(user.waitFor(2));
  // Fill the socket, the send block and the queue, then lose the connection.
  peer.stopReading();
  _MediaDesp media{};
  int filled = onIOThread(ioThread(), [&] {
    for (int i = 0; i < 100000; ++i)
      if (call->update(media) == ERR_FAILED) return i;
    return -1;
  });
  ASSERT_GT(filled, 0);
  EXPECT_GT(onIOThread(ioThread(), [&] { return session->pendingBlockBytes(); }), 0u);
  ASSERT_TRUE(peer.resetConnection());
  ASSERT_TRUE(user.waitFor(3));
  EXPECT_EQ("error -6", user.events()[2]);
  peer.resumeReading();

  // The login and, before its connect has ended, a call's send.
  int sendWhileConnecting = onIOThread(ioThread(), [&] {
    session->login("pc-client", "");
    EXPECT_TRUE(session->isConnecting());
    return call->hangUp();
  });
  EXPECT_EQ(ERR_NULL, sendWhileConnecting);
  ASSERT_TRUE(user.waitFor(4, 5s));
  EXPECT_EQ("login 5 7 0", user.events()[3]);
  // The new stream holds the login request, then the hang-up sent now and
  // nothing between: whatever the old stream had left would come before it.
  ASSERT_TRUE(peer.waitForBytes(412, 1));
  EXPECT_EQ(0, onIOThread(ioThread(), [&] { return call->hangUp(); }));
  ASSERT_TRUE(eventually([&] {
    for (const ReceivedMessage& m : peer.messagesOfType(wire::kHangupCallRqst))
      if (m.connection == 1) return true;
    return false;
  }));
  EXPECT_EQ(412u + 36u, peer.receivedBytes(1).size());
}
