#pragma once
// The handle of the I/O thread that the rest of the library holds. Every
// operation forwards to the implementation; without one, each gives ERR_NULL.
#include "IEvent.h"

#include <ace/Event_Handler.h>
#include <ace/Reactor.h>
#include <ace/Time_Value.h>

#include <functional>
#include <vector>

namespace halv {

class ReactorThreadImp;

class ReactorThread {
 public:
  ReactorThread();  // creates the implementation
  // Takes ownership of impl; null gives a thread without implementation.
  explicit ReactorThread(ReactorThreadImp* impl);
  // Stops the loop and waits for the thread to end before the
  // implementation goes. Deleted on the thread itself (from inside one of
  // its events), it leaves the implementation to be freed once the loop has
  // ended.
  virtual ~ReactorThread();

  ReactorThread(const ReactorThread&) = delete;
  ReactorThread& operator=(const ReactorThread&) = delete;

  virtual int start(bool wait);
  virtual int stop();
  virtual long scheduleTimer(ACE_Event_Handler* handler, const void* act, const ACE_Time_Value& delay, bool repeat);
  virtual int cancelTimer(long timerId);
  virtual int runEventLoop();
  // Any thread. 0 when queued (ownership passes); otherwise the caller keeps the event.
  virtual int postEvent(IEvent* event);
  // Any thread. Stops the loop and, off the thread itself, returns once the
  // thread has ended. Idempotent; nothing without an implementation.
  void stopAndWait();

  // The thread's reactor, null without an implementation. Any thread.
  ACE_Reactor* reactor() const;
  // True on the I/O thread itself. Any thread; takes no lock.
  bool isCurrentThread() const;
  // Debug builds (through HALV_ASSERT_IN_LOOP): aborts with the function's
  // name when called off this thread while its loop runs. Before the thread
  // has started and once its loop has ended nothing runs there, so any
  // thread may act then. Any thread.
  void assertInLoopThread(const char* function) const;
  // The implementation, for diagnostics; may be null.
  ReactorThreadImp* implementation() const { return impl; }

 protected:
  // Destructors of derived threads running on the thread itself: work
  // (freeing what the loop may still read) done only once the loop has ended.
  void freeWhenLoopEnds(std::function<void()> work);

  ReactorThreadImp* impl;  // owned

 private:
  std::vector<std::function<void()>> afterLoop;  // see freeWhenLoopEnds
};

}  // namespace halv

// At the top of every method that must run on the I/O thread; thread is a
// ReactorThread* and may be null (an object not bound to a thread).
#ifdef NDEBUG
#define HALV_ASSERT_IN_LOOP(thread) ((void)0)
#else
#define HALV_ASSERT_IN_LOOP(thread)                                  \
  do {                                                               \
    const ::halv::ReactorThread* halvLoop_ = (thread);               \
    if (halvLoop_) halvLoop_->assertInLoopThread(__func__);          \
  } while (0)
#endif
