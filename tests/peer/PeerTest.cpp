// The test fixtures themselves, driven by a plain blocking-socket client:
// the wire builders against the protocol's fixed examples, the peer's
// scripted answers byte for byte, split writes, back-pressure while it does
// not read, close and reset, and the silent listener's pending connect.
#include "SignallingPeer.h"
#include "SilentListener.h"
#include "StackBehaviour.h"
#include "WireBuilder.h"

#include "platform/socket_errors.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

using namespace halvtest;
using namespace std::chrono_literals;

namespace {

// A client with nothing of the library in it: blocking socket, every read
// and write bounded by ten seconds.
class RawClient {
 public:
  explicit RawClient(std::uint16_t port) {
    ACE_SOCK_Connector connector;
    ACE_Time_Value timeout(10);
    connected = connector.connect(stream, ACE_INET_Addr(port, "127.0.0.1"), &timeout) == 0;
  }
  ~RawClient() { stream.close(); }

  bool isConnected() const { return connected; }
  ACE_SOCK_Stream& socket() { return stream; }

  bool send(const Bytes& bytes) {
    ACE_Time_Value timeout(10);
    return stream.send_n(bytes.data(), bytes.size(), &timeout) == static_cast<ssize_t>(bytes.size());
  }
  // Exactly n bytes, or what came before the connection ended or time ran out.
  Bytes read(std::size_t n) {
    Bytes bytes(n);
    ACE_Time_Value timeout(10);
    std::size_t got = 0;
    stream.recv_n(bytes.data(), n, &timeout, &got);
    bytes.resize(got);
    return bytes;
  }
  // One receive: -1 on error (lastError then holds it), 0 at the end.
  ssize_t readOnce(Bytes& into) {
    into.assign(64 * 1024, 0);
    ACE_Time_Value timeout(10);
    const ssize_t n = stream.recv(into.data(), into.size(), &timeout);
    lastError = platform::lastSocketError();
    into.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return n;
  }
  int lastError = 0;

 private:
  ACE_SOCK_Stream stream;
  bool connected = false;
};

const Bytes kLogin = wire::loginRqst("pc-client", "secret");

// --- the builders ----------------------------------------------------------

TEST(WireBuilder, MatchesTheProtocolsFixedExamples) {
  const Bytes hangup = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x50, 0x0B, 0x00, 0x00, 0x00, 0x03,
                        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                        0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(wire::hangupCallRqst({5, 1}), hangup) << wire::hex(wire::hangupCallRqst({5, 1}));
  EXPECT_EQ(wire::callBaseBody({1, 2}), (Bytes{0, 0, 0, 1, 0, 0, 0, 2}));

  // Sizes as sent, and the fields where the layout puts them.
  EXPECT_EQ(kLogin.size(), 412u);
  EXPECT_EQ(wire::textAt(kLogin, 28 + 256, 128), "secret");
  const MediaDescBytes media = MediaDescBytes::withPorts(5006, 5004);
  const Bytes setup = wire::setupCallRqst({5, 1}, "a", "b", media, EquipmentFields{"pc", "127.0.0.1", "mac", 5, "v", "s"});
  ASSERT_EQ(setup.size(), 1936u);
  const Bytes body = wire::slice(setup, 28, 1908);
  EXPECT_EQ(wire::u32At(body, 296 + 8), 5006u);   // transport1.port
  EXPECT_EQ(wire::u32At(body, 340 + 8), 5004u);   // transport2.port
  EXPECT_EQ(wire::u32At(body, 264), 3u);          // type
  EXPECT_EQ(wire::u32At(body, 268), 0xFFFFFFFFu);  // params1.codec left unset
  EXPECT_EQ(wire::textAt(body, 1684, 40), "127.0.0.1");
  EXPECT_EQ(wire::u32At(body, 1776), 5u);
  EXPECT_EQ(wire::textAt(body, 1844, 64), "s");
  EXPECT_EQ(MediaDescBytes::readFrom(body, 264), media);
  EXPECT_EQ(wire::modifyCallRqst({5, 1}, media).size(), 1200u);

  EXPECT_THROW(wire::loginRspTextBody(-9, std::string(129, 'x')), std::invalid_argument);
  EXPECT_THROW(wire::u32At(Bytes(3), 0), std::out_of_range);
}

// --- scripted login answers ----------------------------------------------------

struct LoginCase {
  const char* name;
  std::function<void(SignallingPeer&)> script;
  Bytes expected;  // what the client must read, exactly
};

TEST(SignallingPeer, AnswersLoginsAsScripted) {
  const Bytes trailer = {0xAB, 0xCD};
  Bytes withTrailer = wire::loginRsp(0, 7, 5);
  withTrailer.insert(withTrailer.end(), trailer.begin(), trailer.end());
  const std::vector<LoginCase> cases = {
      {"default", [](SignallingPeer&) {}, wire::loginRsp(0, 7, 5)},
      {"custom ids", [](SignallingPeer& p) { p.replyToLogin(1, 2, 3); }, wire::loginRsp(1, 2, 3)},
      {"text", [](SignallingPeer& p) { p.replyToLoginWithText(-9, "busy"); }, wire::loginRspWithText(-9, "busy")},
      {"131-byte body",
       [](SignallingPeer& p) { p.setReplyShape(SignallingPeer::Reply::kLogin, {131, {}}); },
       wire::message(wire::kLoginRsp, wire::resized(wire::loginRspBody(0, 7, 5), 131))},
      {"trailer", [&](SignallingPeer& p) { p.setReplyShape(SignallingPeer::Reply::kLogin, {{}, trailer}); },
       withTrailer},
      {"delayed", [](SignallingPeer& p) { p.setReplyDelay(50ms); }, wire::loginRsp(0, 7, 5)},
  };
  for (const LoginCase& c : cases) {
    SCOPED_TRACE(c.name);
    SignallingPeer peer;
    c.script(peer);
    RawClient client(peer.port());
    ASSERT_TRUE(client.isConnected());
    ASSERT_TRUE(client.send(kLogin));
    EXPECT_EQ(client.read(c.expected.size()), c.expected);
    // Nothing after the answer: the next bytes are a marker sent later.
    ASSERT_TRUE(peer.sendRaw({0x5A}));
    EXPECT_EQ(client.read(1), Bytes{0x5A});

    ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
    const ReceivedMessage m = peer.messages().at(0);
    EXPECT_EQ(m.connection, 0u);
    EXPECT_EQ(m.header.version, 1u);
    EXPECT_EQ(m.header.kind, 3u);
    EXPECT_EQ(m.header.length, 384u);
    EXPECT_EQ(m.raw, kLogin);
    EXPECT_EQ(m.body, wire::slice(kLogin, 28, 384));
    EXPECT_EQ(peer.receivedBytes(), kLogin);
  }
}

TEST(SignallingPeer, SilentOrClosingOnLogin) {
  {
    SignallingPeer peer;
    peer.silentOnLogin();
    RawClient client(peer.port());
    ASSERT_TRUE(client.send(kLogin));
    ASSERT_TRUE(peer.waitForMessageType(wire::kLoginRqst));
    ASSERT_TRUE(peer.sendRaw({0x5A}));
    EXPECT_EQ(client.read(1), Bytes{0x5A});  // no answer came first
  }
  {
    SignallingPeer peer;
    peer.closeOnLogin();
    RawClient client(peer.port());
    ASSERT_TRUE(client.send(kLogin));
    Bytes got;
    EXPECT_EQ(client.readOnce(got), 0);  // an orderly end, no answer
    client.socket().close_writer();
    EXPECT_TRUE(peer.waitForClose());
  }
}

TEST(SignallingPeer, AnswersSetupEchoingTheCallBase) {
  SignallingPeer peer;
  peer.replyToSetup(0, MediaDescBytes::withPorts(5006, 5004));
  RawClient client(peer.port());
  ASSERT_TRUE(client.send(wire::setupCallRqst({5, 9}, "", "", MediaDescBytes(), EquipmentFields{})));
  const Bytes answer = client.read(28 + 1176);
  ASSERT_EQ(answer.size(), 28u + 1176u);
  EXPECT_EQ(wire::readHeader(answer).type, wire::kSetupCallRsp);
  const Bytes body = wire::slice(answer, 28, 1176);
  EXPECT_EQ(wire::callIdAt(body, 0), (CallId{5, 9}));
  EXPECT_EQ(wire::i32At(body, 8), 0);
  const MediaDescBytes media = MediaDescBytes::readFrom(body, 12);
  EXPECT_EQ(media.transport(MediaDescBytes::kTransport1, MediaDescBytes::kPort), 5006u);
  EXPECT_EQ(media.transport(MediaDescBytes::kTransport2, MediaDescBytes::kPort), 5004u);
  ASSERT_TRUE(peer.lastCallBase().has_value());
  EXPECT_EQ(*peer.lastCallBase(), (CallId{5, 9}));

  // A refusal with a 1175-byte body, and a server-side request to the call.
  peer.replyToSetup(5);
  peer.setReplyShape(SignallingPeer::Reply::kSetup, {1175, {}});
  ASSERT_TRUE(client.send(wire::setupCallRqst({5, 10}, "", "", MediaDescBytes(), EquipmentFields{})));
  const Bytes refusal = client.read(28 + 1175);
  EXPECT_EQ(wire::readHeader(refusal).length, 1175u);
  EXPECT_EQ(wire::i32At(refusal, 28 + 8), 5);
  ASSERT_TRUE(peer.sendHangup(*peer.lastCallBase()));
  EXPECT_EQ(client.read(36), wire::hangupCallRqst({5, 10}));
}

// --- writes, back-pressure, ends ------------------------------------------------

TEST(SignallingPeer, SplitWritesArriveAsSeparateReads) {
  SignallingPeer peer;
  RawClient client(peer.port());
  ASSERT_TRUE(peer.waitForConnections(1));
  const Bytes message = wire::hangupCallRqst({5, 1});
  ASSERT_TRUE(peer.sendRawSplit(message, {10, 28}, SignallingPeer::kLatest, 300ms));
  std::vector<std::size_t> sizes;
  Bytes all;
  while (all.size() < message.size()) {
    Bytes piece;
    ASSERT_GT(client.readOnce(piece), 0);
    sizes.push_back(piece.size());
    all.insert(all.end(), piece.begin(), piece.end());
  }
  EXPECT_EQ(all, message);
  EXPECT_EQ(sizes, (std::vector<std::size_t>{10, 18, 8}));
  EXPECT_THROW(peer.sendRawSplit(message, {10, 10}), std::invalid_argument);
}

TEST(SignallingPeer, StoppedReadingFillsTheClientThenDrainsInOrder) {
  SignallingPeer peer;
  RawClient client(peer.port());
  ASSERT_TRUE(peer.waitForConnections(1));
  peer.stopReading();
  ACE_SOCK_Stream& socket = client.socket();
  socket.enable(ACE_NONBLOCK);

  // Send a numbered byte stream until the socket would block (bounded).
  Bytes sent;
  Bytes chunk(16 * 1024);
  bool wouldBlock = false;
  while (!wouldBlock && sent.size() < 256u * 1024 * 1024) {
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>((sent.size() + i) % 251);
    const ssize_t n = socket.send(chunk.data(), chunk.size());
    if (n > 0) {
      sent.insert(sent.end(), chunk.begin(), chunk.begin() + n);
    } else {
      ASSERT_TRUE(platform::isWouldBlock(platform::lastSocketError())) << platform::lastSocketError();
      wouldBlock = true;
    }
  }
  ASSERT_TRUE(wouldBlock);
  EXPECT_TRUE(peer.receivedBytes().empty());

  peer.resumeReading();
  ASSERT_TRUE(peer.waitForBytes(sent.size()));
  EXPECT_TRUE(peer.receivedBytes() == sent);
}

TEST(SignallingPeer, ResetInEitherDirectionEndsTheConnection) {
  SignallingPeer peer;
  {
    RawClient client(peer.port());
    ASSERT_TRUE(peer.waitForConnections(1));
    ASSERT_TRUE(peer.resetConnection());
    Bytes got;
    if (resetReadsAsOrderlyEnd()) {
      // This stack tells the read an orderly end; the reset shows in the write.
      EXPECT_EQ(client.readOnce(got), 0);
      EXPECT_FALSE(client.send({1}));
    } else {
      EXPECT_EQ(client.readOnce(got), -1);
      EXPECT_EQ(client.lastError, platform::kWsaEConnReset);
    }
    EXPECT_FALSE(peer.sendRaw({1}));  // the connection takes no more output
  }
  // The client resets while the peer writes to it: the peer records the end
  // (no SIGPIPE) and serves the next client.
  {
    RawClient client(peer.port());
    ASSERT_TRUE(peer.waitForConnections(2));
    linger abortive{};
    abortive.l_onoff = 1;
    client.socket().set_option(SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    client.socket().close();
    peer.sendRaw(Bytes(1024 * 1024, 0x11));
    EXPECT_TRUE(peer.waitForClose(1));
  }
  RawClient third(peer.port());
  ASSERT_TRUE(third.send(kLogin));
  EXPECT_EQ(third.read(160), wire::loginRsp(0, 7, 5));
}

TEST(SignallingPeer, CloseEndsTheLatestConnectionAndSeesTheClientsClose) {
  SignallingPeer peer;
  RawClient first(peer.port());
  RawClient second(peer.port());
  ASSERT_TRUE(peer.waitForConnections(2));
  ASSERT_TRUE(peer.sendRaw({0x02}));     // the latest
  ASSERT_TRUE(peer.sendRaw({0x01}, 0));  // by index
  EXPECT_EQ(second.read(1), Bytes{0x02});
  EXPECT_EQ(first.read(1), Bytes{0x01});

  ASSERT_TRUE(peer.closeConnection());
  Bytes got;
  EXPECT_EQ(second.readOnce(got), 0);
  // Half-closed: what the client still sends is recorded, then its close seen.
  ASSERT_TRUE(second.send({0x33}));
  ASSERT_TRUE(peer.waitForBytes(1));
  EXPECT_FALSE(peer.clientClosed());
  second.socket().close();
  EXPECT_TRUE(peer.waitForClose());
  EXPECT_FALSE(peer.clientClosed(0));
  EXPECT_FALSE(peer.closeConnection());  // nothing left to close
}

// --- the silent listener ---------------------------------------------------------

TEST(SilentListener, KeepsAConnectPendingPastThreeSeconds) {
  SilentListener silent;
  ACE_SOCK_Connector connector;
  ACE_SOCK_Stream stream;
  ACE_Time_Value timeout(3, 500 * 1000);
  const auto start = std::chrono::steady_clock::now();
  const int result = connector.connect(stream, ACE_INET_Addr(silent.port(), "127.0.0.1"), &timeout);
  const int error = platform::lastSocketError();
  const auto waited = std::chrono::steady_clock::now() - start;
  stream.close();
  // Neither connected nor refused: the connector gave up at its time-out.
  EXPECT_EQ(result, -1);
  EXPECT_NE(error, platform::kWsaEConnRefused);
  EXPECT_GE(waited, 3s);
}

}  // namespace
