#pragma once
// The I/O thread itself: an ACE select reactor run in 20 ms slices by one
// spawned thread, with a queue of events posted from any thread.
#include "IEvent.h"

#include <ace/Event.h>
#include <ace/Event_Handler.h>
#include <ace/Reactor.h>
#include <ace/Thread.h>
#include <ace/Thread_Mutex.h>
#include <ace/Time_Value.h>

#include <atomic>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

namespace halv {

class ReactorThreadImp final {
 public:
  // Receives the reactor notifications that postEvent sends and drains the
  // queue. Never registered for a handle.
  class QueueEventHandle : public ACE_Event_Handler {
   public:
    explicit QueueEventHandle(ReactorThreadImp* owner);
    ~QueueEventHandle() override;
    int handle_input(ACE_HANDLE handle) override;  // I/O thread

   private:
    ReactorThreadImp* owner;  // not owned
  };

  // Ends the loop on the I/O thread itself when a notification asks it to:
  // the reactor's end-of-loop flag is then only ever touched by that thread.
  class StopHandle : public ACE_Event_Handler {
   public:
    int handle_input(ACE_HANDLE handle) override;  // I/O thread
  };

  ReactorThreadImp();
  // Stops the loop and waits for the thread to end (stopAndJoin), then frees
  // the reactor. Events still queued are released without running. Never
  // on the thread itself while its loop runs: see deleteWhenLoopEnds.
  ~ReactorThreadImp();

  ReactorThreadImp(const ReactorThreadImp&) = delete;
  ReactorThreadImp& operator=(const ReactorThreadImp&) = delete;

  // Any thread, once. 0, or -1 when the thread cannot be spawned. With wait,
  // returns only once the thread runs.
  virtual int start(bool wait);
  // Any thread. Ends the loop, at the latest when the current slice ends;
  // from another thread the running loop is asked through a notification
  // and ends once the event or handler being dispatched has returned.
  virtual int stop();
  // Any thread. Stops the loop and, off the thread itself, waits until the
  // thread has ended (a join, which also returns for a thread the system
  // already ended). Idempotent. On the thread itself it only stops.
  void stopAndJoin();
  // Any thread; takes no lock. True on the thread itself (where a loop may
  // still run).
  bool isCurrentThread() const;
  // The thread itself only (an owner deleted from inside its own loop):
  // stops the loop and leaves impl to its thread, which, once the loop has
  // ended, runs afterLoop and deletes impl; the process joins the thread as
  // it exits. Nothing the running loop reads is freed under it.
  static void deleteWhenLoopEnds(ReactorThreadImp* impl, std::vector<std::function<void()>> afterLoop);
  // I/O thread. The reactor's timer id, -1 on failure, -2 without a reactor.
  virtual long scheduleTimer(ACE_Event_Handler* handler, const void* act, const ACE_Time_Value& delay, bool repeat);
  // I/O thread. 1 when a timer was cancelled, 0 when none was found.
  virtual int cancelTimer(long timerId);
  // The thread's body; returns 0 once the loop has ended.
  virtual int runEventLoop();
  // Any thread. 0 when queued (the queue owns the event from then on); -3
  // before the thread was spawned, leaving the event with the caller.
  virtual int postEvent(IEvent* event);
  virtual void onThreadStart();
  virtual void onThreadStop();
  virtual void onThreadAttached();
  virtual void onThreadDeattached();

  static ACE_THR_FUNC_RETURN threadProc(void* self);
  // Runs and releases each event in order; an exception from run or release
  // is logged and the batch goes on. An event whose run threw is not released.
  // The list keeps its nodes, each emptied to null, for recycleNodes.
  static void processEvents(std::list<IEvent*>& events);
  // Any thread. Moves the whole queue into events (which must be empty), in
  // constant time.
  void takeEvents(std::list<IEvent*>& events);
  // Any thread. Hands the nodes of a batch that has run back to postEvent,
  // in constant time, leaving ran empty.
  void recycleNodes(std::list<IEvent*>& ran);
  // I/O thread. Takes the queue, runs it and keeps its nodes for reuse.
  void drainQueue();
  // True from the spawn until the thread's loop has returned. Any thread.
  bool loopAlive() const { return threadId.load() != 0 && !loopEnded.load(); }

  // Diagnostic: reactor notifications sent by postEvent so far. Any thread.
  unsigned long notificationCount() const { return notifications.load(std::memory_order_relaxed); }

 private:
  friend class ReactorThread;

  std::string name;
  // Written by start() and again by the new thread as it starts (the same
  // value), read by any thread: atomic.
  std::atomic<ACE_thread_t> threadId;
  ACE_Event stoppedEvent;
  ACE_hthread_t threadHandle;
  ACE_Reactor* reactor;
  ACE_Event startedEvent;
  std::list<IEvent*> eventQueue;
  // Nodes of batches that have run (values meaningless). postEvent moves one
  // into eventQueue in place of allocating, so that posting allocates only
  // while a burst is larger than every batch before it; the pool keeps as
  // many nodes as the largest batch held.
  std::list<IEvent*> spareNodes;
  ACE_Thread_Mutex queueLock;  // guards eventQueue and spareNodes
  // Set under queueLock whenever eventQueue holds events; read by the I/O
  // thread without the lock after each slice.
  std::atomic<bool> queued{false};
  QueueEventHandle* queueHandler;
  StopHandle stopHandler;
  bool running;
  ACE_Thread_Mutex stateLock;  // guards running; never held with queueLock
  std::atomic<unsigned long> notifications{0};
  std::atomic<bool> loopEnded{false};  // set by the thread once runEventLoop has returned
  std::mutex joinLock;                 // guards joined; held while joining
  bool joined = false;
  // Set on the thread itself by deleteWhenLoopEnds, read by it after the loop.
  std::atomic<bool> orphaned{false};
  std::vector<std::function<void()>> afterLoop;
};

}  // namespace halv
