/*
 * Runs a small signalling server on a loopback port for tests, with one thread looping over
 * select, accept, read, react and write. That thread holds the lock except while it sleeps in
 * select, so calls from other threads see the state between passes. Such calls change the script
 * or queue output under the same lock, and those the loop must notice soon write a byte to a pipe
 * that ends its sleep. Framed messages are recorded first and then matched against the script,
 * whose answers join the same per-connection queue as output sent by the test. The end of a pass
 * signals the condition variable on which the waiting calls recheck their conditions.
 */
#include "SignallingPeer.h"

#include "AceRuntime.h"
#include "PeerConnection.h"

#include <ace/ACE.h>
#include <ace/Handle_Set.h>
#include <ace/INET_Addr.h>
#include <ace/Pipe.h>
#include <ace/SOCK_Acceptor.h>

#include <algorithm>
#include <stdexcept>

namespace halvtest {

namespace {

// The longest the loop sleeps with nothing to do. Work from other threads
// wakes it through the pipe, due output through the select time-out, so this
// only bounds how late it notices a stop it somehow missed.
constexpr std::chrono::milliseconds kIdleTick{100};

// select's first argument: ignored by Winsock, the highest descriptor plus
// one elsewhere (ACE_HANDLE is a descriptor there).
int selectWidth(ACE_HANDLE highest) { return (int)highest + 1; }

}  // namespace

// Port 0 lets the system pick a free port, which is read back once the listener is open. The
// destructor does not run when a constructor throws, so the listener is closed by hand if the pipe
// fails. The thread starts last because run() uses both sockets at once.
SignallingPeer::SignallingPeer() : acceptor(new ACE_SOCK_Acceptor), wakeUp(new ACE_Pipe) {
  ensureAceStarted();
  ACE_INET_Addr loopback(static_cast<u_short>(0), "127.0.0.1");
  // A deep backlog: a stress test's many simultaneous connects must not
  // have SYNs dropped (and retried a second later) while the loop accepts.
  if (acceptor->open(loopback, 1, PF_INET, 128) != 0) throw std::runtime_error("SignallingPeer: cannot listen on 127.0.0.1");
  if (wakeUp->open() != 0) {
    acceptor->close();
    throw std::runtime_error("SignallingPeer: cannot open its wake-up pipe");
  }
  ACE_INET_Addr bound;
  acceptor->get_local_addr(bound);
  listenPort = bound.get_port_number();
  // acceptPending() and drainWakeUps() loop until a call fails, so a blocking handle would hang
  // the loop there with the lock held. The pipe's write end is non-blocking so that wake() cannot
  // stall a test's thread when the pipe is full.
  acceptor->enable(ACE_NONBLOCK);
  ACE::set_flags(wakeUp->read_handle(), ACE_NONBLOCK);
  ACE::set_flags(wakeUp->write_handle(), ACE_NONBLOCK);
  thread = std::thread([this] { run(); });
}

SignallingPeer::~SignallingPeer() {
  shutdown();
  // Closed only here: a wake-up written by a late call after shutdown()
  // must find the pipe, not a reused descriptor.
  wakeUp->close();
}

// The once flag makes the destructor's call do nothing after an explicit shutdown. The lock is
// released before the join because run() needs it to see the flag and leave. After the join no
// other thread does socket I/O, so the sockets can be closed from here.
void SignallingPeer::shutdown() {
  std::call_once(stopOnce, [this] {
    {
      std::lock_guard<std::mutex> guard(lock);
      stopping = true;
    }
    wake();
    if (thread.joinable()) thread.join();
    std::lock_guard<std::mutex> guard(lock);
    for (auto& c : connections) c->closeSocket();
    acceptor->close();
    // Closing dropped the queued work, which counts as done but not executed, so callers waiting
    // on a ticket can now return false.
    changed.notify_all();
  });
}

// --- the peer's thread ---------------------------------------------------------

void SignallingPeer::run() {
  std::unique_lock<std::mutex> guard(lock);
  while (!stopping) {
    waitForWork(guard);
    // The lock was free during select, so a stop may have been requested since the loop condition
    // was tested.
    if (stopping) break;
    drainWakeUps();
    acceptPending();
    serveConnections();
    changed.notify_all();
  }
}

// Sleeps in select, without the lock, until a socket is ready, the pipe is
// written or the earliest queued pause ends.
void SignallingPeer::waitForWork(std::unique_lock<std::mutex>& guard) {
  // One time stamp serves the whole scan, so a queued item is judged either due or still pending,
  // not missed between two clock readings.
  const auto now = PeerConnection::Clock::now();
  auto wakeAt = now + kIdleTick;
  ACE_Handle_Set readable;
  ACE_Handle_Set writable;
  readable.set_bit(acceptor->get_handle());
  readable.set_bit(wakeUp->read_handle());
  for (const auto& c : connections) {
    if (!c->hasSocket()) continue;
    // While reading is stopped the sockets stay out of the set; otherwise unread input would make
    // select return at once, pass after pass.
    if (reading) readable.set_bit(c->handle());
    // A socket with room in its send buffer is writable nearly all the time, so it is watched only
    // when due bytes are waiting. Otherwise the loop would spin.
    if (c->wantsWrite(now)) writable.set_bit(c->handle());
    PeerConnection::Clock::time_point due;
    if (c->nextDue(now, due)) wakeAt = std::min(wakeAt, due);
  }
  const ACE_HANDLE highest = std::max(readable.max_set(), writable.max_set());
  // wakeAt is at most 100 ms ahead, so the wait fits in the microseconds field alone: a pause
  // ending in 30 ms gives 30000, and no pause gives 100000.
  const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(wakeAt - now);
  ACE_Time_Value timeout(0, static_cast<suseconds_t>(std::max<std::int64_t>(wait.count(), 0)));
  guard.unlock();
  // Only this thread closes these sockets, so the sets stay valid; an error
  // (EINTR) just means another pass.
  ACE::select(selectWidth(highest), &readable, &writable, nullptr, &timeout);
  guard.lock();
}

// Many wake-ups collapse into one pass: 300 pending bytes are gone after reads of 256 and 44, and
// the next read fails and ends the loop. Callers change the state under the lock before they write
// their byte, so the work behind a drained byte is already visible to the rest of this pass.
void SignallingPeer::drainWakeUps() {
  char sink[256];
  while (wakeUp->recv(sink, sizeof sink) > 0) {
  }
}

void SignallingPeer::wake() {
  const char one = 1;
  // A full pipe already holds a wake-up: losing this one is harmless.
  wakeUp->send(&one, 1);
}

void SignallingPeer::acceptPending() {
  for (;;) {
    ACE_SOCK_Stream accepted;
    if (acceptor->accept(accepted) != 0) return;  // would block: none waiting
    // The size before the insertion becomes the index, so the first connection gets 0. Ended
    // connections stay in the vector, which keeps indexes stable, and the unique_ptr keeps each
    // object's address fixed when the vector grows.
    connections.push_back(std::make_unique<PeerConnection>(connections.size(), accepted));
  }
}

void SignallingPeer::serveConnections() {
  for (auto& c : connections) {
    if (reading) {
      for (Bytes& raw : c->readAvailable()) {
        ReceivedMessage message;
        message.connection = c->index();
        message.header = wire::readHeader(raw);
        // The body is copied out before raw is moved into the message on the next line; the other
        // order would slice an emptied buffer.
        message.body = wire::slice(raw, wire::kHeaderSize, raw.size() - wire::kHeaderSize);
        message.raw = std::move(raw);
        received.push_back(message);
        // The reference into received holds because react() adds nothing to that vector.
        react(*c, received.back());
      }
    }
    // Runs even while reading is stopped, so queued output still leaves. It comes after the reads,
    // with a fresh clock reading, so an answer queued just above without a delay can go out in
    // this pass.
    c->writeDue(PeerConnection::Clock::now());
  }
}

// Runs on the peer's thread under the lock, so one reaction sees one consistent script. If the
// connection no longer takes output, the message stays recorded but gets no reaction.
void SignallingPeer::react(PeerConnection& connection, const ReceivedMessage& message) {
  if (!connection.acceptsOutput()) return;
  switch (message.type()) {
    case wire::kLoginRqst:
      switch (loginScript.mode) {
        case LoginScript::Mode::kReply:
          queueReply(connection, wire::kLoginRsp,
                     wire::loginRspBody(loginScript.result, loginScript.extraId, loginScript.sessionId), loginShape);
          break;
        case LoginScript::Mode::kReplyWithText:
          queueReply(connection, wire::kLoginRsp, wire::loginRspTextBody(loginScript.result, loginScript.text),
                     loginShape);
          break;
        case LoginScript::Mode::kSilent:
          break;
        case LoginScript::Mode::kClose:
          connection.queueClose(replyDelay);
          break;
      }
      break;
    case wire::kSetupCallRqst: {
      // A request too short for its CallBase is echoed zero-padded.
      const CallId call = wire::callIdAt(wire::resized(message.body, wire::kCallBaseBodySize), 0);
      // Noted before the script is consulted, so a test that leaves the set-up unanswered can
      // still learn the call and send requests for it.
      setupCallBase = call;
      if (setupScript.reply)
        queueReply(connection, wire::kSetupCallRsp, wire::setupCallRspBody(call, setupScript.status, setupScript.media),
                   setupShape);
      break;
    }
    default:
      break;  // recorded only
  }
}

// The body is resized before the header is built, so the header's length matches the altered body.
// The trailer is appended afterwards and is not counted in that length; it shares one queue item
// with the message, so no pause or other output comes between them.
void SignallingPeer::queueReply(PeerConnection& connection, std::uint32_t type, Bytes body, const ReplyShape& shape) {
  if (shape.bodyLength) body = wire::resized(std::move(body), *shape.bodyLength);
  Bytes bytes = wire::message(type, body);
  bytes.insert(bytes.end(), shape.trailer.begin(), shape.trailer.end());
  connection.queueBytes(std::move(bytes), replyDelay);
}

// --- script ---------------------------------------------------------------------

void SignallingPeer::replyToLogin(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId) {
  std::lock_guard<std::mutex> guard(lock);
  loginScript = LoginScript{LoginScript::Mode::kReply, result, extraId, sessionId, {}};
}

void SignallingPeer::replyToLoginWithText(std::int32_t result, const std::string& text) {
  // Checked before the lock is taken, so a text that is too long leaves the previous script in
  // place. Thrown later from react(), the exception would leave the thread function and terminate
  // the process.
  wire::loginRspTextBody(result, text);  // throws now, on the test's thread, when the text does not fit
  std::lock_guard<std::mutex> guard(lock);
  loginScript = LoginScript{LoginScript::Mode::kReplyWithText, result, 0, 0, text};
}

void SignallingPeer::silentOnLogin() {
  std::lock_guard<std::mutex> guard(lock);
  // Only the mode changes. The old reply values stay but are not read in this mode, and either
  // replyToLogin call replaces the whole script.
  loginScript.mode = LoginScript::Mode::kSilent;
}

void SignallingPeer::closeOnLogin() {
  std::lock_guard<std::mutex> guard(lock);
  loginScript.mode = LoginScript::Mode::kClose;
}

void SignallingPeer::replyToSetup(std::int32_t status, const MediaDescBytes& media) {
  std::lock_guard<std::mutex> guard(lock);
  setupScript = SetupScript{true, status, media};
}

void SignallingPeer::silentOnSetup() {
  std::lock_guard<std::mutex> guard(lock);
  setupScript.reply = false;
}

// The delay is read when a reaction is queued, so those already queued keep their old pause.
// Pauses add up, since each starts when its item reaches the head: with 50 ms, two answers queued
// together leave after about 50 and 100 ms.
void SignallingPeer::setReplyDelay(std::chrono::milliseconds delay) {
  std::lock_guard<std::mutex> guard(lock);
  replyDelay = delay;
}

void SignallingPeer::setReplyShape(Reply which, ReplyShape shape) {
  std::lock_guard<std::mutex> guard(lock);
  (which == Reply::kLogin ? loginShape : setupShape) = std::move(shape);
}

// --- sending --------------------------------------------------------------------

PeerConnection* SignallingPeer::connectionLocked(int connection) const {
  // The caller must hold the lock. With three connections, kLatest gives index 2, while 3 or -2
  // gives null. The latest connection is chosen even if it has already ended.
  if (connection == kLatest) return connections.empty() ? nullptr : connections.back().get();
  if (connection < 0 || static_cast<std::size_t>(connection) >= connections.size()) return nullptr;
  return connections[static_cast<std::size_t>(connection)].get();
}

// True means queued, not written; flush() waits for the writing. The wake-up is sent after the
// lock is released, so the loop does not wake just to block on it.
bool SignallingPeer::queueBytes(int connection, Bytes bytes) {
  {
    std::lock_guard<std::mutex> guard(lock);
    PeerConnection* c = connectionLocked(connection);
    if (!c || !c->acceptsOutput()) return false;
    c->queueBytes(std::move(bytes), std::chrono::milliseconds(0));
  }
  wake();
  return true;
}

bool SignallingPeer::sendModify(CallId call, const MediaDescBytes& media, int connection) {
  return queueBytes(connection, wire::modifyCallRqst(call, media));
}

bool SignallingPeer::sendHangup(CallId call, int connection) {
  return queueBytes(connection, wire::hangupCallRqst(call));
}

bool SignallingPeer::sendRequestIFrame(CallId call, int connection) {
  return queueBytes(connection, wire::requestIFrameRqst(call));
}

bool SignallingPeer::sendLoginRsp(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId,
                                  int connection) {
  // Goes straight to the queue, so the scripted login answer, its shape and the reply delay have
  // no effect on it.
  return queueBytes(connection, wire::loginRsp(result, extraId, sessionId));
}

bool SignallingPeer::sendMessage(std::uint32_t type, const Bytes& body, int connection) {
  return queueBytes(connection, wire::message(type, body));
}

bool SignallingPeer::sendRaw(const Bytes& bytes, int connection) { return queueBytes(connection, bytes); }

bool SignallingPeer::sendRawSplit(const Bytes& bytes, const std::vector<std::size_t>& offsets, int connection,
                                  std::chrono::milliseconds pause) {
  std::vector<Bytes> pieces;
  std::size_t from = 0;
  for (std::size_t cut : offsets) {
    // Strictly ascending offsets below the size rule out empty pieces. For 10 bytes cut at {3, 7}
    // the pieces hold 3, 4 and 3 bytes. An empty buffer with no offsets still queues one empty
    // piece.
    if (cut <= from || cut >= bytes.size())
      throw std::invalid_argument("sendRawSplit: offsets must ascend strictly inside the buffer");
    pieces.push_back(wire::slice(bytes, from, cut - from));
    from = cut;
  }
  pieces.push_back(wire::slice(bytes, from, bytes.size() - from));
  {
    // The pieces are queued under one hold of the lock, so output from another thread or a
    // scripted answer cannot land between them.
    std::lock_guard<std::mutex> guard(lock);
    PeerConnection* c = connectionLocked(connection);
    if (!c || !c->acceptsOutput()) return false;
    for (std::size_t i = 0; i < pieces.size(); ++i)
      c->queueBytes(std::move(pieces[i]), i == 0 ? std::chrono::milliseconds(0) : pause);
  }
  wake();
  return true;
}

template <typename Predicate>
bool SignallingPeer::waitUntil(std::chrono::milliseconds timeout, Predicate done) const {
  // The predicate is run with the lock held, so it may read the recorded state directly but must
  // not call a public method that takes the lock again. It is tested before the first sleep, so a
  // condition already met returns at once.
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, timeout, done);
}

template <typename Queue>
bool SignallingPeer::runAndWait(int connection, std::chrono::milliseconds timeout, Queue queueAction) {
  std::unique_lock<std::mutex> guard(lock);
  PeerConnection* c = connectionLocked(connection);
  if (!c || !c->acceptsOutput()) return false;
  // The action may finish between the unlock and the relock below. That is not lost, because
  // done() compares the ticket with a running counter instead of relying on the notification.
  // After a time-out the action stays queued and may still be carried out later.
  const PeerConnection::Ticket ticket = queueAction(*c);
  guard.unlock();
  wake();
  guard.lock();
  // Connections are never removed while the peer lives, so c stays valid.
  if (!changed.wait_for(guard, timeout, [&] { return c->done(ticket); })) return false;
  return c->executed(ticket);
}

bool SignallingPeer::flush(int connection, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> guard(lock);
  PeerConnection* c = connectionLocked(connection);
  if (!c) return false;
  // Covers what is queued at this moment; later output has higher tickets and is not waited for.
  // With nothing ever queued the ticket is 0, which the counters already meet, so the result is
  // true at once. Output is not required to be still accepted, so a flush after an orderly close
  // also works.
  const PeerConnection::Ticket ticket = c->lastTicket();
  return changed.wait_for(guard, timeout, [&] { return c->done(ticket); }) && c->executed(ticket);
}

// --- connection control -----------------------------------------------------------

void SignallingPeer::stopReading() {
  // Under the lock: the loop tests the flag under it before every read.
  std::lock_guard<std::mutex> guard(lock);
  reading = false;
}

void SignallingPeer::resumeReading() {
  {
    std::lock_guard<std::mutex> guard(lock);
    reading = true;
  }
  // The select in progress was set up without the client sockets, so without this wake-up their
  // input could wait until the idle tick ends.
  wake();
}

bool SignallingPeer::closeConnection(int connection, std::chrono::milliseconds timeout) {
  return runAndWait(connection, timeout, [](PeerConnection& c) { return c.queueClose(std::chrono::milliseconds(0)); });
}

bool SignallingPeer::resetConnection(int connection, std::chrono::milliseconds timeout) {
  return runAndWait(connection, timeout, [](PeerConnection& c) { return c.queueReset(std::chrono::milliseconds(0)); });
}

// --- what was received ----------------------------------------------------------

std::size_t SignallingPeer::connectionCount() const {
  std::lock_guard<std::mutex> guard(lock);
  // Counts every connection accepted so far, including those that have ended.
  return connections.size();
}

std::size_t SignallingPeer::messageCount() const {
  std::lock_guard<std::mutex> guard(lock);
  return received.size();
}

Bytes SignallingPeer::receivedBytes(int connection) const {
  std::lock_guard<std::mutex> guard(lock);
  const PeerConnection* c = connectionLocked(connection);
  return c ? c->received() : Bytes{};
}

std::vector<ReceivedMessage> SignallingPeer::messages() const {
  std::lock_guard<std::mutex> guard(lock);
  // Returns a copy, since the loop may grow the vector as soon as the lock is released.
  return received;
}

std::vector<ReceivedMessage> SignallingPeer::messagesOfType(std::uint32_t type) const {
  std::lock_guard<std::mutex> guard(lock);
  std::vector<ReceivedMessage> out;
  std::copy_if(received.begin(), received.end(), std::back_inserter(out),
               [type](const ReceivedMessage& m) { return m.type() == type; });
  return out;
}

std::optional<CallId> SignallingPeer::lastCallBase() const {
  std::lock_guard<std::mutex> guard(lock);
  return setupCallBase;
}

bool SignallingPeer::clientClosed(int connection) const {
  std::lock_guard<std::mutex> guard(lock);
  const PeerConnection* c = connectionLocked(connection);
  // False also when there is no such connection, so it does not prove that a client is still
  // connected.
  return c && c->clientGone();
}

bool SignallingPeer::waitForConnections(std::size_t n, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return connections.size() >= n; });
}

bool SignallingPeer::waitForMessages(std::size_t n, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] { return received.size() >= n; });
}

bool SignallingPeer::waitForMessageType(std::uint32_t type, std::size_t n, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] {
    // Counts from the start of the recording, not from this call: if two messages of the type are
    // already in, waiting for the next one takes n = 3.
    return static_cast<std::size_t>(std::count_if(received.begin(), received.end(),
                                                  [type](const ReceivedMessage& m) { return m.type() == type; })) >= n;
  });
}

bool SignallingPeer::waitForBytes(std::size_t n, int connection, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] {
    // Looked up afresh at each check, so the wait may begin before the client connects. With
    // kLatest it moves on to a newer connection if one is accepted meanwhile, whereas flush() and
    // runAndWait() stay with the one they found first.
    const PeerConnection* c = connectionLocked(connection);
    return c && c->received().size() >= n;
  });
}

bool SignallingPeer::waitForClose(int connection, std::chrono::milliseconds timeout) const {
  return waitUntil(timeout, [&] {
    const PeerConnection* c = connectionLocked(connection);
    return c && c->clientGone();
  });
}

}  // namespace halvtest
