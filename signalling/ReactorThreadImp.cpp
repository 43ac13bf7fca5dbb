#include "ReactorThreadImp.h"

#include "ResultCodes.h"
#include "Trace.h"

#include "platform/clock.h"

#include <ace/Init_ACE.h>
#include <ace/Guard_T.h>
#include <ace/Log_Msg.h>
#include <ace/OS_NS_Thread.h>
#include <ace/Select_Reactor.h>
#include <ace/Timer_Queue.h>

#include <cstdlib>
#include <memory>

#define RT_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\ReactorThreadImp", "halv::ReactorThreadImp::" op, format, ##__VA_ARGS__)

namespace halv {

namespace {

// The reactor's clock: time since an arbitrary fixed point, which wall-clock
// changes do not move and which does not wrap.
ACE_Time_Value tickCountTime() {
  std::uint64_t ms = platform::tickCountMs();
  return ACE_Time_Value(static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000));
}

// A plain number, not a time object: the loop reads it on every turn, and a
// static object could be destroyed at exit under a loop still running.
constexpr suseconds_t kSliceMicroseconds = 20000;

// Threads whose owner let go of them from inside their own loop: each frees
// itself as its loop ends, and is joined as the process exits (nobody else
// is left to). A leaked list, so that nothing of it is destroyed at exit.
std::mutex& orphanLock() {
  static std::mutex* lock = new std::mutex;
  return *lock;
}

std::vector<ACE_hthread_t>& orphanThreads() {
  static auto* threads = new std::vector<ACE_hthread_t>;
  return *threads;
}

void joinOrphansAtExit() {
  std::vector<ACE_hthread_t> threads;
  {
    std::lock_guard<std::mutex> hold(orphanLock());
    threads.swap(orphanThreads());
  }
  for (ACE_hthread_t thread : threads) ACE_Thread::join(thread);
}

void adoptOrphan(ACE_hthread_t thread) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(&joinOrphansAtExit); });
  std::lock_guard<std::mutex> hold(orphanLock());
  orphanThreads().push_back(thread);
}

}  // namespace

ReactorThreadImp::QueueEventHandle::QueueEventHandle(ReactorThreadImp* owner)
    : ACE_Event_Handler(nullptr, 0), owner(owner) {}

ReactorThreadImp::QueueEventHandle::~QueueEventHandle() = default;

int ReactorThreadImp::QueueEventHandle::handle_input(ACE_HANDLE) {
  owner->drainQueue();
  return 0;
}

int ReactorThreadImp::StopHandle::handle_input(ACE_HANDLE) {
  if (reactor()) reactor()->end_reactor_event_loop();
  return 0;
}

ReactorThreadImp::ReactorThreadImp()
    : name("halv.iothread"),
      threadId(0),
      stoppedEvent(0, 0),
      threadHandle(),
      reactor(nullptr),
      startedEvent(0, 0),
      queueHandler(nullptr),
      running(false) {
  auto* selectReactor = new ACE_Select_Reactor;
  selectReactor->max_notify_iterations(128);
  reactor = new ACE_Reactor(selectReactor, true /* deletes the implementation */);
  if (ACE_Timer_Queue* timers = selectReactor->timer_queue()) timers->gettimeofday(&tickCountTime);
  queueHandler = new QueueEventHandle(this);
  stopHandler.reactor(reactor);
  stoppedEvent.reset();
  startedEvent.reset();
}

ReactorThreadImp::~ReactorThreadImp() {
  stopAndJoin();
  std::list<IEvent*> left;
  takeEvents(left);
  for (IEvent* event : left) {
    try {
      event->release();
    } catch (...) {
    }
  }
  if (isCurrentThread() && !loopEnded.load()) {
    // Deleted directly from inside its own loop (owners use
    // deleteWhenLoopEnds): the loop still runs on the reactor and the
    // handler, which are left to the process.
    return;
  }
  reactor->close();
  delete reactor;
  reactor = nullptr;
  delete queueHandler;
  queueHandler = nullptr;
}

bool ReactorThreadImp::isCurrentThread() const {
  ACE_thread_t tid = threadId.load();
  return tid != 0 && ACE_OS::thr_equal(ACE_Thread::self(), tid);
}

void ReactorThreadImp::stopAndJoin() {
  stop();
  if (threadId.load() == 0 || isCurrentThread()) return;
  std::lock_guard<std::mutex> hold(joinLock);
  if (joined) return;
  ACE_Thread::join(threadHandle);
  joined = true;
}

void ReactorThreadImp::deleteWhenLoopEnds(ReactorThreadImp* impl, std::vector<std::function<void()>> afterLoop) {
  impl->afterLoop = std::move(afterLoop);
  impl->orphaned.store(true);
  impl->stop();
  adoptOrphan(impl->threadHandle);
}

int ReactorThreadImp::start(bool wait) {
  stoppedEvent.reset();
  ACE_thread_t tid = 0;
  ACE_hthread_t handle{};
  const char* threadName = name.c_str();
  // No creation flags and normal priority (ACE's default maps to the OS's
  // normal priority; an explicit 0 would ask for explicit scheduling on POSIX).
  if (ACE_Thread::spawn(&ReactorThreadImp::threadProc, this, 0, &tid, &handle, ACE_DEFAULT_THREAD_PRIORITY, nullptr, 0,
                        nullptr, &threadName) == -1) {
    threadId.store(0);
    return ERR_FAILED;
  }
  threadId.store(tid);
  threadHandle = handle;
  if (!wait) return 0;
  bool isRunning;
  {
    ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
    isRunning = running;
  }
  if (!isRunning) startedEvent.wait();
  return 0;
}

int ReactorThreadImp::stop() {
  bool wasRunning;
  {
    ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
    wasRunning = running;
  }
  if (reactor) {
    ACE_thread_t tid = threadId.load();
    bool fromOutside = tid != 0 && !ACE_OS::thr_equal(ACE_Thread::self(), tid);
    if (!fromOutside || reactor->notify(&stopHandler, ACE_Event_Handler::READ_MASK, nullptr) == -1)
      reactor->end_reactor_event_loop();
  }
  if (wasRunning) RT_TRACE(4, "stop", "Thread '%s', id(%d) stop success.\n ", name.c_str(), traceInt(threadId.load()));
  return 0;
}

long ReactorThreadImp::scheduleTimer(ACE_Event_Handler* handler, const void* act, const ACE_Time_Value& delay,
                                     bool repeat) {
  if (!reactor) return ERR_NULL;
  return reactor->schedule_timer(handler, act, delay, repeat ? delay : ACE_Time_Value::zero);
}

int ReactorThreadImp::cancelTimer(long timerId) {
  if (!reactor) return ERR_NULL;
  return reactor->cancel_timer(timerId, nullptr, 1 /* no handle_close */);
}

int ReactorThreadImp::runEventLoop() {
  if (!reactor) return ERR_NULL;
  if (threadId.load() == 0) return ERR_NOT_STARTED;
  RT_TRACE(4, "runEventLoop", "Thread '%s', id(%d) start run event loop.", name.c_str(), traceInt(threadId.load()));
  while (!reactor->reactor_event_loop_done()) {
    ACE_Time_Value slice(0, kSliceMicroseconds);
    reactor->run_reactor_event_loop(slice);
    // Events posted as the slice ended, or whose notification could not be
    // sent, are taken here: none waits longer than one slice.
    if (queued.load()) drainQueue();
  }
  RT_TRACE(4, "runEventLoop", "Thread '%s', id(%d) exit.", name.c_str(), traceInt(threadId.load()));
  return 0;
}

int ReactorThreadImp::postEvent(IEvent* event) {
  if (threadId.load() == 0 || !reactor) return ERR_NOT_STARTED;
  bool wasEmpty;
  {
    ACE_Guard<ACE_Thread_Mutex> guard(queueLock);
    wasEmpty = eventQueue.empty();
    if (spareNodes.empty()) {
      eventQueue.push_back(event);
    } else {
      eventQueue.splice(eventQueue.end(), spareNodes, spareNodes.begin());
      eventQueue.back() = event;
    }
    if (wasEmpty) queued.store(true);  // otherwise already set: only takeEvents clears it
  }
  // A queue that was not empty already has a notification pending, or is
  // taken when the current slice ends: one notification serves a burst.
  if (wasEmpty) {
    notifications.fetch_add(1, std::memory_order_relaxed);
    reactor->notify(queueHandler, ACE_Event_Handler::READ_MASK, nullptr);
  }
  return 0;
}

void ReactorThreadImp::onThreadStart() {
  reactor->owner(ACE_Thread::self());
  ACE_LOG_MSG->open("AceTP Test", ACE_Log_Msg::STDERR);
  {
    ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
    running = true;
  }
  startedEvent.signal();
  RT_TRACE(5, "onThreadStart", "Thread %d started.", traceInt(threadId.load()));
}

void ReactorThreadImp::onThreadStop() {
  RT_TRACE(5, "onThreadStop", "Thread %d stopped.", traceInt(threadId.load()));
  {
    ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
    running = false;
  }
  stoppedEvent.signal();
}

void ReactorThreadImp::onThreadAttached() {
  ACE::init();
  reactor->owner(threadId.load());
  ACE_LOG_MSG->open("AceTP Test", ACE_Log_Msg::STDERR);
  {
    ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
    running = true;
  }
  RT_TRACE(5, "onThreadAttached", "Thread %d attached.", traceInt(threadId.load()));
}

void ReactorThreadImp::onThreadDeattached() {
  RT_TRACE(5, "onThreadDeattached", "Thread %d deattached.", traceInt(threadId.load()));
  ACE_Guard<ACE_Thread_Mutex> guard(stateLock);
  running = false;
}

ACE_THR_FUNC_RETURN ReactorThreadImp::threadProc(void* arg) {
  auto* self = static_cast<ReactorThreadImp*>(arg);
  // The spawning thread stores the id only once the spawn has returned.
  self->threadId.store(ACE_Thread::self());
  self->onThreadStart();
  int result = self->runEventLoop();
  self->loopEnded.store(true);
  self->onThreadStop();
  if (self->orphaned.load()) {
    // Its owner is gone: the thread frees what its loop read, now that the loop has ended.
    for (auto& work : self->afterLoop) work();
    delete self;
  }
  // An integer on Windows, a pointer elsewhere.
  return (ACE_THR_FUNC_RETURN)(std::intptr_t)result;
}

void ReactorThreadImp::processEvents(std::list<IEvent*>& events) {
  for (IEvent*& slot : events) {
    IEvent* event = slot;
    slot = nullptr;  // the node outlives the event
    try {
      event->run();
      event->release();
    } catch (...) {
      RT_TRACE(2, "processEvents", "Run event %@ error.", static_cast<void*>(event));
    }
  }
}

void ReactorThreadImp::takeEvents(std::list<IEvent*>& events) {
  ACE_Guard<ACE_Thread_Mutex> guard(queueLock);
  events.swap(eventQueue);
  queued.store(false);
}

void ReactorThreadImp::recycleNodes(std::list<IEvent*>& ran) {
  if (ran.empty()) return;
  ACE_Guard<ACE_Thread_Mutex> guard(queueLock);
  spareNodes.splice(spareNodes.end(), ran);
}

void ReactorThreadImp::drainQueue() {
  std::list<IEvent*> events;
  takeEvents(events);
  processEvents(events);
  recycleNodes(events);
}

}  // namespace halv
