// Calls of a logged-in session against the signalling test peer: ids, the
// exact messages of the five operations, the thread rule, the call table
// and the server's call messages.
#include "CallAgent.h"
#include "PeerSessionTest.h"
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "TraceCapture.h"
#include "WireBuilder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

using namespace halv;
using namespace halvtest;
using namespace std::chrono_literals;

namespace {

// Every byte is 0xFF, so a 32-bit field reads as -1 or 4294967295; a test then sets only the field
// it means to find again on the wire.
_MediaDesp unsetMedia() {
  _MediaDesp m;
  std::memset(&m, 0xFF, sizeof m);
  m.type = 3;
  return m;
}

// Zeroing the record first makes all bytes behind each string zero. strcpy checks no length, so
// the name must fit deviceName with its terminator. EachOperationSendsItsExactMessage repeats
// these fixed values in its expected body: change both together.
UserEquipmentInfo equipment(const char* name) {
  UserEquipmentInfo e;
  std::memset(&e, 0, sizeof e);
  std::strcpy(e.deviceName, name);
  std::strcpy(e.ipAddress, "127.0.0.1");
  std::strcpy(e.macAddress, "00-00-00-00-00-00");
  e.deviceType = 5;
  std::strcpy(e.softwareVersion, "0.0.00000");
  std::strcpy(e.systemVersion, "0.0.0.0");
  return e;
}

// A session logged in to its own peer, with a recording call user.
class LoggedIn : public PeerSessionTest {
 protected:
  // The login takes index 0 of the session user's events, so a test's own first event is at index
  // 1 and waitFor(2) waits for it. The 5 is the session id, the first half of each call id
  // expected below.
  void SetUp() override {
    ASSERT_TRUE(logIn(&calls));
    ASSERT_EQ("login 5 7 0", user.events()[0]);
  }
};

// These two fixtures have no SetUp of their own, so that each test logs in itself with
// logIn(nullptr), which leaves the session without a call user.
class CallsWithoutCallUser : public PeerSessionTest {};
class CallLifetime : public PeerSessionTest {};

}  // namespace

// An id pairs the session id with a sequence number. After 0xFFFFFFFF the number would be 0, which
// is passed over, so d gets 1, the number a already has.
TEST_F(LoggedIn, CallIdsCountFromOneAndSkipZeroAfterAWrap) {
  boost::shared_ptr<Call> a = session->createCall(nullptr), b = session->createCall(nullptr);
  EXPECT_TRUE((a->callId() == CallBase{5, 1}));
  EXPECT_TRUE((b->callId() == CallBase{5, 2}));
  session->setNextCallSeq(0xFFFFFFFFu);
  boost::shared_ptr<Call> c = session->createCall(nullptr), d = session->createCall(nullptr);
  EXPECT_EQ(0xFFFFFFFFu, c->callId().callSeq);
  EXPECT_EQ(1u, d->callId().callSeq);  // replaces the entry of a
  // Four calls but three keys: 1 (now d's), 2 and 0xFFFFFFFF. Destroying all four must still empty
  // the table although a and d share an id, and destroying a null call must do no harm.
  EXPECT_EQ(3u, session->callCount());
  for (auto& call : {a, b, c, d}) session->destroyCall(call);
  EXPECT_EQ(0u, session->callCount());
  session->destroyCall(boost::shared_ptr<Call>());
}

TEST_F(LoggedIn, ANewCallsAccessorsAndStubs) {
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  EXPECT_EQ(1, call->valueA());
  EXPECT_EQ(0, call->valueB());
  EXPECT_EQ(0, call->valueC());
  EXPECT_TRUE(call->flagD());
  EXPECT_EQ(nullptr, call->equipmentInfo());
  EXPECT_EQ(0, call->reserved());
  EXPECT_EQ(ERR_NOT_SUPPORTED, call->unsupportedA(7));
  EXPECT_EQ(ERR_NOT_SUPPORTED, call->unsupportedB(-1));
  call->setValueA(9);
  call->setValueB(4);
  EXPECT_EQ(9, call->valueA());
  EXPECT_EQ(4, call->valueB());
  // The test never deletes this record: it is left to the call, and setting null afterwards must
  // make the accessor give null again.
  call->setEquipmentInfo(new UserEquipmentInfo(equipment("x")));
  call->setEquipmentInfo(nullptr);
  EXPECT_EQ(nullptr, call->equipmentInfo());
  session->destroyCall(call);
}

// The operations are called off the I/O thread, so a 0 from them says only that the job was taken.
// What was sent is checked on the peer's side, and that the jobs ran on the I/O thread by their
// trace lines.
TEST_F(LoggedIn, EachOperationSendsItsExactMessage) {
  TraceCapture capture;
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  _CallInfo info;
  std::memset(&info, 0, sizeof info);
  _MediaDesp media = unsetMedia();
  media.params2.width = 1920;
  UserEquipmentInfo host = equipment("my-pc");
  {
    IOThreadHold hold(ioThread());  // its run of the job replaces the kept copy
    EXPECT_EQ(0, call->setup(info, media, host));
    EXPECT_TRUE(capture.contains(5, "(halv::CallAgent::setup) session setup call, to proxy."));
    ASSERT_NE(nullptr, call->equipmentInfo());  // kept on the calling thread already
    EXPECT_STREQ("my-pc", call->equipmentInfo()->deviceName);
  }
  EXPECT_EQ(0, call->connect(media));
  EXPECT_EQ(0, call->update(media));
  EXPECT_EQ(0, call->hangUp());
  EXPECT_EQ(0, call->requestIFrame());
  // The jobs run in posting order over one connection, so once the last type has arrived the four
  // messages before it are in as well.
  ASSERT_TRUE(peer.waitForMessageType(wire::kRequestIFrameRqst));

  // Whole message sizes, a 28-byte header included. A bare call id makes 28 + 8 = 36, and a call
  // id with a media record 28 + 8 + 1164 = 1200.
  struct Expected {
    std::uint32_t type;
    std::size_t size;
  } expected[] = {{wire::kSetupCallRqst, 1936}, {wire::kConnectCallRqst, 1200}, {wire::kModifyCallRqst, 1200},
                  {wire::kHangupCallRqst, 36}, {wire::kRequestIFrameRqst, 36}};
  std::vector<ReceivedMessage> sent = peer.messages();
  ASSERT_EQ(6u, sent.size());  // the login first
  for (std::size_t i = 0; i < 5; ++i) {
    const ReceivedMessage& m = sent[i + 1];
    EXPECT_EQ(expected[i].type, m.type()) << i;
    EXPECT_EQ(expected[i].size, m.raw.size()) << i;
    EXPECT_EQ(expected[i].size - 28, m.header.length) << i;
    EXPECT_EQ(1u, m.header.version);
    EXPECT_EQ(3u, m.header.kind);
    EXPECT_TRUE((wire::callIdAt(m.body, 0) == CallId{5, 1})) << i;
  }
  // The expected body borrows the media bytes from the message itself, so this compares everything
  // but the media. The width check that follows is what shows the caller's media got through.
  EXPECT_EQ(wire::setupCallRqstBody(CallId{5, 1}, "", "", MediaDescBytes::readFrom(sent[1].body, wire::kSetupMedia),
                                    EquipmentFields{"my-pc", "127.0.0.1", "00-00-00-00-00-00", 5, "0.0.00000", "0.0.0.0"}),
            sent[1].body);
  EXPECT_EQ(1920u, MediaDescBytes::readFrom(sent[1].body, wire::kSetupMedia).stream(MediaDescBytes::kParams2,
                                                                                    MediaDescBytes::kWidth));
  // Connect and update were given the same media record, so behind the 8-byte call id both bodies
  // must hold the same bytes.
  EXPECT_EQ(MediaDescBytes::readFrom(sent[2].body, 8), MediaDescBytes::readFrom(sent[3].body, 8));
  EXPECT_TRUE(capture.contains(5, "session setup call, in io thread,deviceName my-pc.\n"));
  EXPECT_TRUE(capture.contains(4, "(halv::CallAgent::connect) session connect call [5:1], in io thread."));
  EXPECT_TRUE(capture.contains(4, "(halv::CallAgent::update) session update call, in io thread.\n"));
  EXPECT_TRUE(capture.contains(4, "(halv::CallAgent::hangUp) session hangup call, in io thread."));
  EXPECT_TRUE(capture.contains(4, "(halv::CallAgent::requestIFrame) session request IFrame, in io thread.call:[5,1]"));
  session->destroyCall(call);
}

// The caller may change or drop its record as soon as the operation returns. The width goes from
// 111 to 222 while the job is still held back, so 111 on the wire proves the copy was made during
// the call.
TEST_F(LoggedIn, OffThreadRecordsAreCopiedAtCallTime) {
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  _MediaDesp media = unsetMedia();
  media.params2.width = 111;
  {
    IOThreadHold hold(ioThread());  // the job surely runs after the change below
    EXPECT_EQ(0, call->update(media));
    media.params2.width = 222;
  }
  ASSERT_TRUE(peer.waitForMessageType(wire::kModifyCallRqst));
  MediaDescBytes sent = MediaDescBytes::readFrom(peer.messagesOfType(wire::kModifyCallRqst)[0].body, 8);
  EXPECT_EQ(111u, sent.stream(MediaDescBytes::kParams2, MediaDescBytes::kWidth));
  session->destroyCall(call);
}

TEST_F(LoggedIn, OnThreadOperationsReturnWhatSendGives) {
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  // On the I/O thread the operation runs at once instead of being posted, so this 0 is the result
  // of the send itself.
  EXPECT_EQ(0, onIOThread(ioThread(), [&] { return call->hangUp(); }));
  EXPECT_EQ(0, onIOThread(ioThread(), [&] { return call->hangUp(); }));  // and again: no call state
  ASSERT_TRUE(peer.waitForMessageType(wire::kHangupCallRqst, 2));
  session->destroyCall(call);
}

TEST_F(LoggedIn, SetupAnswersReachTheCallUser) {
  // The two ports tell the transports apart: the first, 5006, must land in transport1, while the
  // accepted event reports the second, 5004.
  peer.replyToSetup(0, MediaDescBytes::withPorts(5006, 5004));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  call->setup(_CallInfo{}, unsetMedia(), equipment("pc"));
  ASSERT_TRUE(calls.waitFor(1));
  EXPECT_EQ("accepted 5:1 5004", calls.events()[0]);
  EXPECT_EQ(5006u, calls.media.transport1.port);

  // The peer now answers with code 5, which the rejected event must carry. The same call is set up
  // a second time, and waitFor counts from the start of the test, hence 2.
  peer.replyToSetup(5);
  call->setup(_CallInfo{}, unsetMedia(), equipment("pc"));
  ASSERT_TRUE(calls.waitFor(2));
  EXPECT_EQ("rejected 5:1 5", calls.events()[1]);
  EXPECT_EQ(1u, session->callCount());  // a rejection leaves the call in the table
  session->destroyCall(call);
}

// The peer sends all four messages on one connection, so the callbacks must come in the same
// order. Only the width is set in the media, which is why the trace shows a height of -1.
TEST_F(LoggedIn, ServerRequestsReachTheCallUser) {
  TraceCapture capture;
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  ASSERT_TRUE(peer.sendModify(CallId{5, 1}, MediaDescBytes().setStream(MediaDescBytes::kParams2, MediaDescBytes::kWidth,
                                                                         1920)));
  ASSERT_TRUE(peer.sendHangup(CallId{5, 1}));
  // The second hang-up still finds its call, because the first left it in the table, and so it
  // gives a second end event. Both carry reason 2, where a lost connection gives -6.
  ASSERT_TRUE(peer.sendHangup(CallId{5, 1}));
  ASSERT_TRUE(peer.sendRequestIFrame(CallId{5, 1}));
  ASSERT_TRUE(calls.waitFor(4));
  EXPECT_EQ((std::vector<std::string>{"update 5:1 1920", "end 5:1 2", "end 5:1 2", "iframe 5:1 0"}), calls.events());
  EXPECT_TRUE(capture.contains(4, "handleModifyCallRqst callid:5 type:3 (w,h):(1920,-1)"));
  EXPECT_EQ(2u, capture.count(4, "(halv::ClientSessionImp::handleHangupCallRqst) handleHangupCallRqst callid:5"));
  EXPECT_EQ(1u, session->callCount());  // a hang-up does not remove the call
  session->destroyCall(call);
}

// One row of the table below: the body is built well formed for its type and call id, then cut or
// padded to bodyLength, and expectedError is what the session user must be told.
struct BadMessage {
  const char* name;
  std::uint32_t type;
  std::size_t bodyLength;
  CallId call;
  int expectedError;
};

class LoggedInBadMessages : public LoggedIn, public ::testing::WithParamInterface<BadMessage> {};

TEST_P(LoggedInBadMessages, AreReportedToTheSessionUserAndLeaveTheSessionOpen) {
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  const BadMessage& c = GetParam();
  // Only the setup answer has a layout of its own. The other types share the call id and media
  // body; for a hang-up or key frame request the length in the table cuts it to the call id or
  // less.
  Bytes body = wire::resized(c.type == wire::kSetupCallRsp ? wire::setupCallRspBody(c.call, 0, MediaDescBytes())
                                                            : wire::callMediaBody(c.call, MediaDescBytes()),
                             c.bodyLength);
  ASSERT_TRUE(peer.sendMessage(c.type, body));
  // The login is the first event, so the error is the second. The call user must hear nothing of a
  // bad message.
  ASSERT_TRUE(user.waitFor(2));
  EXPECT_EQ("error " + std::to_string(c.expectedError), user.events()[1]);
  EXPECT_TRUE(calls.events().empty());
  // Still open: a good request gets through.
  ASSERT_TRUE(peer.sendHangup(CallId{5, 1}));
  ASSERT_TRUE(calls.waitFor(1));
  session->destroyCall(call);
}

// Rows one byte short name the known call {5, 1}, so only the length can fail them. The {6, 1} and
// {5, 2} rows match one half of the id each: both halves must match. The 1200-byte row is 24
// longer than a full setup answer and still gets as far as the call lookup. Row names become test
// names, so they must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LoggedInBadMessages,
    ::testing::Values(BadMessage{"SetupAnswerOneByteShort", wire::kSetupCallRsp, 1175, {5, 1}, ERR_DECODE},
                      BadMessage{"SetupAnswerForAnUnknownCall", wire::kSetupCallRsp, 1176, {9, 9}, ERR_UNKNOWN_CALL},
                      BadMessage{"SequenceMatchesNotSession", wire::kSetupCallRsp, 1200, {6, 1}, ERR_UNKNOWN_CALL},
                      BadMessage{"SessionMatchesNotSequence", wire::kModifyCallRqst, 1172, {5, 2}, ERR_UNKNOWN_CALL},
                      BadMessage{"ModifyOneByteShort", wire::kModifyCallRqst, 1171, {5, 1}, ERR_DECODE},
                      BadMessage{"HangupTooShort", wire::kHangupCallRqst, 7, {5, 1}, ERR_DECODE},
                      BadMessage{"KeyFrameForAnUnknownCall", wire::kRequestIFrameRqst, 8, {5, 7}, ERR_UNKNOWN_CALL}),
    [](const ::testing::TestParamInfo<BadMessage>& info) { return std::string(info.param.name); });

TEST_F(CallsWithoutCallUser, WellFormedMessagesMakeNoCallbackAndNoError) {
  ASSERT_TRUE(logIn(nullptr));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  ASSERT_TRUE(peer.sendHangup(CallId{5, 1}));
  ASSERT_TRUE(peer.sendHangup(CallId{9, 9}));  // unknown, but nobody to tell
  // A second answer to the login, read behind both, marks the end of them.
  ASSERT_TRUE(peer.sendLoginRsp(0, 7, 5));
  // Messages are handled in the order they arrive, so when the second login event shows up both
  // hang-ups have been dealt with, and an error from either would stand between the two logins.
  ASSERT_TRUE(user.waitFor(2));
  EXPECT_EQ((std::vector<std::string>{"login 5 7 0", "login 5 7 0"}), user.events());
  session->destroyCall(call);
}

TEST_F(LoggedIn, SetupThenHangUpFromAHostThreadArriveInThatOrder) {
  // With no answers to its setups, the peer starts no callbacks that could mix with the forty jobs
  // posted here.
  peer.silentOnSetup();
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  for (int i = 0; i < 20; ++i) {
    call->setup(_CallInfo{}, unsetMedia(), equipment("pc"));
    call->hangUp();
  }
  // One login and twenty pairs make 41. Pair i sits at 1 + 2i and 2 + 2i, so the last pair, i =
  // 19, is at 39 and 40.
  ASSERT_TRUE(peer.waitForMessages(41));
  std::vector<ReceivedMessage> sent = peer.messages();
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(static_cast<std::uint32_t>(wire::kSetupCallRqst), sent[1 + 2 * i].type());
    EXPECT_EQ(static_cast<std::uint32_t>(wire::kHangupCallRqst), sent[2 + 2 * i].type());
  }
  session->destroyCall(call);
}

TEST_F(LoggedIn, AWriteFailureInsideAnOnThreadOperationClosesTheSessionBeforeItReturns) {
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  ASSERT_TRUE(peer.resetConnection());
  // The reset may already have been seen; otherwise a write meets it,
  // however late it reaches the socket.
  std::vector<std::string> seen = onIOThread(ioThread(), [&] {
    // The loop holds the I/O thread, so only a write made inside hangUp can discover the reset
    // meanwhile. The deadline keeps a close that never comes from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (user.events().size() < 2 && std::chrono::steady_clock::now() < deadline) call->hangUp();
    // Read before the I/O thread gets back to its loop: an error found here was reported before
    // hangUp returned, not by some later event.
    return user.events();
  });
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ("error -6", seen[1]);
  // However many hang-ups the loop made, the call's end is told once, and the close has emptied
  // the call table.
  EXPECT_EQ(std::vector<std::string>{"end 5:1 -6"}, calls.events());
  EXPECT_EQ(0u, session->callCount());
  // The call outlives the closed session's connection: no connection, -2.
  EXPECT_EQ(ERR_NULL, onIOThread(ioThread(), [&] { return call->hangUp(); }));
}

TEST_F(CallLifetime, ACallThatOutlivesItsSessionReachesNothing) {
  TraceCapture capture;
  ASSERT_TRUE(logIn(nullptr));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  session.release();  // the session is deleted; the caller still holds the call
  // The 0 means only that the job was queued. That the call no longer has a session comes out when
  // the job runs, in the trace; the same operation made on the I/O thread returns it directly.
  EXPECT_EQ(0, call->hangUp());  // off the I/O thread: posted
  EXPECT_EQ(ERR_NULL, onIOThread(ioThread(), [&] { return call->hangUp(); }));
  EXPECT_TRUE(capture.contains(2, "call [5:1] has no session."));
  // The session closed its connection as it went: all it ever sent is in.
  ASSERT_TRUE(peer.waitForClose());
  EXPECT_EQ(0u, peer.messagesOfType(wire::kHangupCallRqst).size());
}

TEST_F(CallLifetime, AQueuedJobKeepsItsCallAliveAfterTheLastOwnerLetGo) {
  ASSERT_TRUE(logIn(nullptr));
  {
    // Declared before the call, so destroyed after it: the caller's last share is gone before the
    // I/O thread is let go and can run the job.
    IOThreadHold hold(ioThread());
    boost::shared_ptr<Call> call = session->createCall(nullptr);
    call->hangUp();
    session->destroyCall(call);
  }  // every share but the job's went before the job ran
  ASSERT_TRUE(peer.waitForMessageType(wire::kHangupCallRqst));
}

// Nothing is checked but that the test ends without a crash or a hang. Six threads of fifteen
// rounds with up to ten calls each race against a peer that drops its latest connection every few
// dozen milliseconds.
TEST(CallStress, HostThreadsUseCallsAndSessionsWhileThePeerClosesAtRandom) {
  SignallingPeer peer;
  std::atomic<bool> stop{false};
  std::thread closer([&] {
    std::mt19937 random(99);
    while (!stop) {
      // Closes at random moments are the point: the pause is the randomness.
      std::this_thread::sleep_for(std::chrono::milliseconds(5 + random() % 40));
      peer.closeConnection(SignallingPeer::kLatest, 200ms);
    }
  });
  std::vector<std::thread> hosts;
  for (int t = 0; t < 6; ++t) {
    hosts.emplace_back([&, t] {
      std::mt19937 random(static_cast<unsigned>(t));
      for (int round = 0; round < 15; ++round) {
        RecordingSessionUser user;
        RecordingCallUser calls;
        // Declared after both recorders, so it is destroyed before them and they are still there
        // for callbacks made while the session goes.
        ManagedSession session(&user, &calls, peer.port());
        session->login("pc-client", "");
        // The peer may drop the connection before the login is answered; the round is then given
        // up. A close later in the round can make createCall return null, which ends the inner
        // loop.
        if (!user.waitFor(1, 5s)) continue;
        std::vector<boost::shared_ptr<Call>> mine;
        for (int i = 0; i < 10; ++i) {
          boost::shared_ptr<Call> call = session->createCall(nullptr);
          if (!call) break;
          mine.push_back(call);
          call->setup(_CallInfo{}, unsetMedia(), equipment("pc"));
          call->update(unsetMedia());
          if (random() % 2) call->hangUp();
          // About a third of the calls are destroyed at once, possibly with their jobs still
          // queued; the rest stay until the round ends.
          if (random() % 3 == 0) {
            session->destroyCall(mine.back());
            mine.pop_back();
          }
        }
        for (auto& c : mine) session->destroyCall(c);
      }
    });
  }
  // The closer runs until every host is done, and must be joined before the peer and the flag it
  // uses go out of scope. The drain then lets jobs still queued run before the test ends.
  for (auto& h : hosts) h.join();
  stop = true;
  closer.join();
  drainIOThread();
  SUCCEED();
}

// The call user hangs up inside onCallEnd after the peer reset the
// connection: the close under way is never started again.
TEST_F(LoggedIn, AHangUpInsideOnCallEndWhileClosingIsRefusedAndEachEndIsToldOnce) {
  TraceCapture capture;
  boost::shared_ptr<Call> first = session->createCall(nullptr);
  boost::shared_ptr<Call> second = session->createCall(nullptr);
  std::vector<int> hangUps;  // I/O thread only
  int attempts = 0;
  // The hook is set on the I/O thread, where the callbacks run, so it needs no lock.
  onIOThread(ioThread(), [&] {
    // Bounded, so that a close that re-enters itself ends instead of
    // overflowing the stack.
    calls.onEnd = [&](boost::shared_ptr<Call> c) {
      if (++attempts <= 4) hangUps.push_back(c->hangUp());
    };
    return 0;
  });
  ASSERT_TRUE(peer.resetConnection());
  ASSERT_TRUE(user.waitFor(2));
  // A second end or error queued behind the first would have come by now, so the exact lists below
  // also prove that there is none.
  drainIOThread();
  EXPECT_EQ((std::vector<std::string>{"end 5:1 -6", "end 5:2 -6"}), calls.events());
  EXPECT_EQ((std::vector<std::string>{"login 5 7 0", "error -6"}), user.events());
  EXPECT_EQ((std::vector<int>{ERR_CONNECTION, ERR_CONNECTION}), hangUps);
  EXPECT_EQ(1u, capture.count(4, "session onClose for reason -6."));
  // Refused before any write and without a line of send's own.
  long closing = capture.indexOf(4, "session onClose for reason -6.");
  ASSERT_GE(closing, 0);
  EXPECT_EQ(-1, capture.indexOf(5, "(halv::SessionBase::doSend)", static_cast<std::size_t>(closing)));
  EXPECT_EQ(-1, capture.indexOf(2, "(halv::SessionBase::send)", static_cast<std::size_t>(closing)));
  // The hook refers to locals of this test while the recorder belongs to the fixture and outlives
  // them, so it is taken out before they go.
  onIOThread(ioThread(), [&] {
    calls.onEnd = nullptr;
    return 0;
  });
}

TEST(CallReentrantClose, DestroySessionInsideOnErrorAfterAHangUpInsideOnCallEndDeletesOnce) {
  TraceCapture capture;
  SignallingPeer peer;
  RecordingSessionUser user;
  RecordingCallUser calls;
  ServerAddr addr = loopback(peer.port());
  auto* session = static_cast<ClientSessionImp*>(manager().createSession(unowned(&user), &calls, nullptr, &addr));
  session->login("pc-client", "");
  ASSERT_TRUE(user.waitFor(1));
  boost::shared_ptr<Call> call = session->createCall(nullptr);
  int ends = 0;  // I/O thread only; bounded as above
  onIOThread(ioThread(), [&] {
    calls.onEnd = [&](boost::shared_ptr<Call> c) {
      if (++ends <= 4) c->hangUp();
    };
    // The session is destroyed from inside its own error callback, while its close is still on the
    // stack. From here on the test must not use the session pointer.
    user.onErrorHook = [&](int) { manager().destroySession(session); };
    return 0;
  });
  ASSERT_TRUE(peer.resetConnection());
  ASSERT_TRUE(capture.waitFor(4, "(halv::ClientSessionImp::~ClientSessionImp) ClientSessionImp destroyed."));
  // The first destructor line has been seen; draining gives a second deletion the time to show up
  // in the count.
  drainIOThread();
  EXPECT_EQ(1u, capture.count(4, "ClientSessionImp destroyed."));
  EXPECT_EQ((std::vector<std::string>{"login 5 7 0", "error -6"}), user.events());
  EXPECT_EQ(std::vector<std::string>{"end 5:1 -6"}, calls.events());
  // The call outlives its session and reaches nothing.
  EXPECT_EQ(ERR_NULL, onIOThread(ioThread(), [&] { return call->hangUp(); }));
}
