#pragma once
// The hand-over of a server's answer from the I/O thread to the host thread
// that waits for it (connectServer, startMirror), and the end of every such
// wait when the controller is deleted.
//
// A host call that may wait holds a Caller for its whole length. Inside it,
// expect() names the request whose answer alone may end the wait (and the
// session it goes to), await() blocks on replyEvent until that answer, the
// time-out or close(). answer() comes from the session's callbacks on the
// I/O thread; an answer to any other request, or from any other session,
// is dropped.
//
// close() is the controller's first step of deletion: every wait in
// progress returns ERR_CONNECTION at once, every later expect() is refused,
// and close() returns once every Caller has gone, so that nothing a waiting
// call still uses is freed under it.
//
// Threads: Caller, expect and await on host threads (the discovery thread
// and a notification's thread included); answer on the I/O thread; close on
// any thread that is not itself inside a Caller. Never blocks under its lock.
#include <ace/Manual_Event.h>

#include <condition_variable>
#include <mutex>

namespace halvane {

class ReplyWait {
 public:
  // The request whose answer is awaited; kAny answers whichever is.
  enum class Request { kNone, kLogin, kSetup, kAny };
  // Which session a request went to and an answer came from.
  typedef const void* SessionKey;

  // Counts one host call that may wait, from construction to destruction.
  class Caller {
   public:
    explicit Caller(ReplyWait& replies);
    ~Caller();
    Caller(const Caller&) = delete;
    Caller& operator=(const Caller&) = delete;
    // False once close() has begun: the call returns ERR_CONNECTION at once.
    explicit operator bool() const { return admitted; }

   private:
    ReplyWait& replies;
    bool admitted;
  };

  ReplyWait();
  ReplyWait(const ReplyWait&) = delete;
  ReplyWait& operator=(const ReplyWait&) = delete;

  // Inside a Caller, before the request is sent: clears replyEvent and names
  // the request and its session. The request's serial for await(), or 0
  // once close() has begun (nothing must be sent then).
  unsigned expect(Request request, SessionKey session);
  // Inside a Caller. Waits at most seconds for the answer to the request of
  // that serial: its result; ERR_CONNECTION when close() ended the wait or a
  // later request took its place; kTimedOut when the time ran out.
  int await(unsigned serial, unsigned seconds);
  static constexpr int kTimedOut = 1;  // no result code is positive
  // I/O thread. The answer to the awaited request of that session.
  void answer(Request answers, int result, SessionKey session);
  // Any thread not inside a Caller. See the header comment.
  void close();

 private:
  std::mutex lock;  // guards everything below; replyEvent is set and reset under it
  std::condition_variable callersGone;
  ACE_Manual_Event replyEvent;
  int replyResult = 0;
  Request awaited = Request::kNone;
  SessionKey awaitedSession = nullptr;
  unsigned awaitedSerial = 0;   // of the latest request, awaited until answered
  unsigned answeredSerial = 0;  // of the latest request answered
  unsigned callers = 0;
  bool closing = false;
};

}  // namespace halvane
