#include "ReplyWait.h"

#include "ResultCodes.h"

#include <ace/Time_Value.h>

namespace halvane {

ReplyWait::Caller::Caller(ReplyWait& replies) : replies(replies) {
  std::lock_guard<std::mutex> hold(replies.lock);
  admitted = !replies.closing;
  if (admitted) ++replies.callers;
}

ReplyWait::Caller::~Caller() {
  if (!admitted) return;
  std::lock_guard<std::mutex> hold(replies.lock);
  // Notified under the lock: close() cannot return, and free the lock,
  // before this caller is done with it.
  if (--replies.callers == 0) replies.callersGone.notify_all();
}

ReplyWait::ReplyWait() : replyEvent(0) {}

unsigned ReplyWait::expect(Request request, SessionKey session) {
  std::lock_guard<std::mutex> hold(lock);
  if (closing) return 0;
  awaited = request;
  awaitedSession = session;
  if (++awaitedSerial == 0) ++awaitedSerial;  // 0 stands for no request
  // Under the lock, so that it can never undo close()'s signal.
  replyEvent.reset();
  return awaitedSerial;
}

int ReplyWait::await(unsigned serial, unsigned seconds) {
  ACE_Time_Value timeout(static_cast<time_t>(seconds), 0);
  // Only an answer and close() signal: whatever ended the wait, what it
  // means is read below, under the lock.
  replyEvent.wait(&timeout, 0 /* relative */);
  std::lock_guard<std::mutex> hold(lock);
  if (closing) return halv::ERR_CONNECTION;
  bool latest = awaitedSerial == serial;
  if (answeredSerial == serial) {
    // A later request's wait must keep its own signal.
    if (latest) replyEvent.reset();
    return replyResult;
  }
  // Another request took this one's place: its answer can no longer come.
  if (!latest) return halv::ERR_CONNECTION;
  awaited = Request::kNone;  // a late answer is dropped
  return kTimedOut;
}

void ReplyWait::answer(Request answers, int result, SessionKey session) {
  std::lock_guard<std::mutex> hold(lock);
  if (closing || awaited == Request::kNone || session != awaitedSession) return;
  if (answers != Request::kAny && answers != awaited) return;
  awaited = Request::kNone;
  replyResult = result;
  answeredSerial = awaitedSerial;
  replyEvent.signal();
}

void ReplyWait::close() {
  std::unique_lock<std::mutex> hold(lock);
  closing = true;
  awaited = Request::kNone;
  replyEvent.signal();
  callersGone.wait(hold, [this] { return callers == 0; });
}

}  // namespace halvane
