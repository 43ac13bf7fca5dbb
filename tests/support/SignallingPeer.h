#pragma once
// A scriptable signalling server for tests: listens on 127.0.0.1 at an
// ephemeral port, accepts any number of connections over its life, frames
// what each client sends into messages, records every byte and message, and
// answers logins and call set-ups as the test scripted it. It can also send
// server-side requests or any bytes, split its writes, stop reading, close
// or reset a connection.
//
// Threads: the peer runs one thread of its own (started by the constructor)
// that does all socket I/O. Every public method may be called from any other
// thread while it runs; they only queue work or read recorded state under
// one lock. Waits are bounded by their time-out and return false when it
// passes. Operations on a connection act on the latest one accepted unless
// an index (0 for the first) is given.
//
// Unless scripted otherwise, a login is answered {result 0, extraId 7,
// sessionId 5} and a set-up is accepted with MediaDescBytes().
#include "WireBuilder.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class ACE_SOCK_Acceptor;
class ACE_Pipe;

namespace halvtest {

class PeerConnection;

// One whole message as the peer framed it from a client's byte stream.
struct ReceivedMessage {
  std::size_t connection = 0;  // index of the connection it came on
  PduHeaderFields header;
  Bytes body;  // the header's `length` bytes after the header
  Bytes raw;   // header and body, exactly as received
  std::uint32_t type() const { return header.type; }
};

class SignallingPeer {
 public:
  static constexpr int kLatest = -1;
  static constexpr std::chrono::milliseconds kDefaultTimeout{10000};
  static constexpr std::chrono::milliseconds kDefaultSplitPause{100};

  // Which scripted reply a ReplyShape applies to.
  enum class Reply { kLogin, kSetup };
  // Bends a scripted reply out of its normal shape: a body cut or
  // zero-padded to bodyLength (the header's length says the same), and bytes
  // sent right after the message as part of the same write.
  struct ReplyShape {
    std::optional<std::size_t> bodyLength;
    Bytes trailer;
  };

  // Listens and starts the peer's thread; throws std::runtime_error when it
  // cannot listen.
  SignallingPeer();
  // shutdown().
  ~SignallingPeer();
  SignallingPeer(const SignallingPeer&) = delete;
  SignallingPeer& operator=(const SignallingPeer&) = delete;

  std::uint16_t port() const { return listenPort; }

  // --- script: applies to requests framed after the call --------------------
  void replyToLogin(std::int32_t result = 0, std::uint32_t extraId = 7, std::uint32_t sessionId = 5);
  void replyToLoginWithText(std::int32_t result, const std::string& text);  // at most 128 bytes
  void silentOnLogin();
  void closeOnLogin();  // an orderly close in place of the answer
  // The answer echoes the request's CallBase.
  void replyToSetup(std::int32_t status = 0, const MediaDescBytes& media = MediaDescBytes());
  void silentOnSetup();
  // A pause before every scripted reaction (answers and closeOnLogin).
  void setReplyDelay(std::chrono::milliseconds delay);
  void setReplyShape(Reply which, ReplyShape shape);

  // --- sending: queued behind the connection's earlier output; false when
  // there is no such connection or it no longer takes output -----------------
  bool sendModify(CallId call, const MediaDescBytes& media, int connection = kLatest);
  bool sendHangup(CallId call, int connection = kLatest);
  bool sendRequestIFrame(CallId call, int connection = kLatest);
  bool sendLoginRsp(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId, int connection = kLatest);
  // Any type, known or not, with a header built for body.
  bool sendMessage(std::uint32_t type, const Bytes& body, int connection = kLatest);
  bool sendRaw(const Bytes& bytes, int connection = kLatest);
  // Writes bytes in pieces cut at the given offsets (ascending, inside the
  // buffer), pausing before each later piece so that the client most likely
  // reads them separately. A pause cannot promise that: where a test needs
  // two reads for certain, send the first piece, wait for the client to show
  // it has it, then send the rest.
  bool sendRawSplit(const Bytes& bytes, const std::vector<std::size_t>& offsets, int connection = kLatest,
                    std::chrono::milliseconds pause = kDefaultSplitPause);
  // Waits until everything queued so far on the connection has been written
  // into the socket (false when the connection ended first).
  bool flush(int connection = kLatest, std::chrono::milliseconds timeout = kDefaultTimeout);

  // --- connection control --------------------------------------------------
  // Stops draining every connection: the client's socket and its send queue
  // fill up. Takes effect before it returns. Closes by the client go unseen
  // until reading resumes.
  void stopReading();
  // Reads again; what piled up is recorded in order.
  void resumeReading();
  // After the queued output: a FIN (the peer goes on reading what the
  // client still sends). True once done; false when the connection had
  // already ended or the time-out passed.
  bool closeConnection(int connection = kLatest, std::chrono::milliseconds timeout = kDefaultTimeout);
  // After the queued output: an RST (SO_LINGER {1, 0}, then close).
  bool resetConnection(int connection = kLatest, std::chrono::milliseconds timeout = kDefaultTimeout);
  // Stops the thread and closes every socket (a socket with unread input
  // closes with a reset). Recorded data stays readable and later sends
  // return false. Idempotent; not to be called concurrently with itself.
  void shutdown();

  // --- what was received -----------------------------------------------------
  std::size_t connectionCount() const;
  std::size_t messageCount() const;
  // Every byte the client sent on the connection (empty when there is none).
  Bytes receivedBytes(int connection = kLatest) const;
  // Every framed message of every connection, in the order they completed.
  std::vector<ReceivedMessage> messages() const;
  std::vector<ReceivedMessage> messagesOfType(std::uint32_t type) const;
  // The CallBase of the latest SetupCallRqst, if one came.
  std::optional<CallId> lastCallBase() const;
  // The client closed its end (or the connection failed).
  bool clientClosed(int connection = kLatest) const;

  bool waitForConnections(std::size_t n, std::chrono::milliseconds timeout = kDefaultTimeout) const;
  bool waitForMessages(std::size_t n, std::chrono::milliseconds timeout = kDefaultTimeout) const;
  bool waitForMessageType(std::uint32_t type, std::size_t n = 1,
                          std::chrono::milliseconds timeout = kDefaultTimeout) const;
  bool waitForBytes(std::size_t n, int connection = kLatest, std::chrono::milliseconds timeout = kDefaultTimeout) const;
  bool waitForClose(int connection = kLatest, std::chrono::milliseconds timeout = kDefaultTimeout) const;

 private:
  struct LoginScript {
    enum class Mode { kReply, kReplyWithText, kSilent, kClose } mode = Mode::kReply;
    std::int32_t result = 0;
    std::uint32_t extraId = 7;
    std::uint32_t sessionId = 5;
    std::string text;
  };
  struct SetupScript {
    bool reply = true;
    std::int32_t status = 0;
    MediaDescBytes media;
  };

  void run();
  void waitForWork(std::unique_lock<std::mutex>& guard);
  void acceptPending();
  void serveConnections();
  void react(PeerConnection& connection, const ReceivedMessage& message);
  void queueReply(PeerConnection& connection, std::uint32_t type, Bytes body, const ReplyShape& shape);
  void wake();
  void drainWakeUps();

  PeerConnection* connectionLocked(int connection) const;
  bool queueBytes(int connection, Bytes bytes);
  // Queues an action and waits until it has run; returns whether it did.
  template <typename Queue>
  bool runAndWait(int connection, std::chrono::milliseconds timeout, Queue queueAction);
  template <typename Predicate>
  bool waitUntil(std::chrono::milliseconds timeout, Predicate done) const;

  std::unique_ptr<ACE_SOCK_Acceptor> acceptor;  // peer thread only, once started
  std::unique_ptr<ACE_Pipe> wakeUp;             // written by any thread, read by the peer thread
  std::uint16_t listenPort = 0;

  mutable std::mutex lock;  // guards everything below
  mutable std::condition_variable changed;
  bool stopping = false;
  bool reading = true;
  std::vector<std::unique_ptr<PeerConnection>> connections;
  std::vector<ReceivedMessage> received;
  std::optional<CallId> setupCallBase;
  LoginScript loginScript;
  SetupScript setupScript;
  std::chrono::milliseconds replyDelay{0};
  ReplyShape loginShape;
  ReplyShape setupShape;

  std::once_flag stopOnce;
  std::thread thread;  // started by the constructor once the sockets are open
};

}  // namespace halvtest
