// The I/O thread: start, posting order and batching, notifications, failing
// events, timers, stop and destruction.
#include "Eventually.h"
#include "IOThread.h"
#include "ReactorThreadImp.h"
#include "Recorder.h"
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace halv;
using halvtest::TraceCapture;
using halvtest::onIOThread;
using namespace std::chrono_literals;

namespace {

// Records runs and releases into a shared journal.
struct Journal {
  halvtest::Recorder<int> runs;
  halvtest::Recorder<int> releases;
};

// Runs a body; no journal.
class TestEventless : public IEvent {
 public:
  explicit TestEventless(std::function<void()> body) : body(std::move(body)) {}
  int run() override {
    body();
    return 0;
  }

 private:
  std::function<void()> body;
};

class TestEvent : public IEvent {
 public:
  TestEvent(Journal& journal, int id, std::function<void()> body = {}) : journal(journal), id(id), body(std::move(body)) {}
  int run() override {
    journal.runs.add(id);
    if (body) body();
    return 0;
  }
  void release() override {
    journal.releases.add(id);
    IEvent::release();
  }

 private:
  Journal& journal;
  int id;
  std::function<void()> body;
};

// Holds the I/O thread inside an event until opened.
struct Gate {
  std::promise<void> entered;
  std::promise<void> open;
  std::shared_future<void> opened{open.get_future().share()};
};

class IOThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, thread.start(true)); }
  IOThread thread;
  Journal journal;
};

}  // namespace

TEST_F(IOThreadTest, StartWithWaitReturnsOnceRunningAndEventsRunOnTheThread) {
  std::atomic<bool> onThread{false};
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 1, [&] { onThread = thread.isCurrentThread(); })));
  ASSERT_TRUE(journal.releases.waitFor(1));
  EXPECT_TRUE(onThread);
  EXPECT_FALSE(thread.isCurrentThread());
  EXPECT_NE(nullptr, thread.reactor());
}

// The thread takes the queue before it runs a batch, so that a burst posted
// while an event runs finds the queue empty once: its first post notifies,
// the rest wait behind it and run in the same later batch, in posting order.
TEST_F(IOThreadTest, BurstToABusyThreadCostsOneNotificationAndRunsInPostingOrder) {
  Gate gate;
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 0, [&] {
              gate.entered.set_value();
              gate.opened.wait();
            })));
  gate.entered.get_future().wait();
  unsigned long before = thread.implementation()->notificationCount();
  for (int i = 1; i <= 500; ++i) ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, i)));
  EXPECT_EQ(before + 1, thread.implementation()->notificationCount());
  gate.open.set_value();
  ASSERT_TRUE(journal.releases.waitFor(501));
  std::vector<int> runs = journal.runs.items();
  for (int i = 0; i <= 500; ++i) EXPECT_EQ(i, runs[static_cast<std::size_t>(i)]);
}

// Whatever the thread is doing (just done with a batch, or asleep in its
// reactor wait), a post that finds the queue empty notifies it, once.
TEST_F(IOThreadTest, EveryPostToAnEmptyQueueNotifiesOnce) {
  ReactorThreadImp* impl = thread.implementation();
  for (int round = 0; round < 20; ++round) {
    if (round % 2 == 1) std::this_thread::sleep_for(std::chrono::milliseconds(5));  // asleep in its wait
    unsigned long before = impl->notificationCount();
    ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, round)));
    EXPECT_EQ(before + 1, impl->notificationCount()) << "round " << round;
    ASSERT_TRUE(journal.releases.waitFor(static_cast<std::size_t>(round) + 1));
  }
}

// The queue reuses the nodes of batches that have run: bursts smaller and
// larger than the ones before still run whole, once each, in posting order.
TEST_F(IOThreadTest, LaterBurstsRunInPostingOrderAndEachEventOnce) {
  const int bursts[] = {300, 100, 700};
  int next = 0;
  std::size_t expected = 0;
  for (int size : bursts) {
    Gate gate;
    ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, next++, [&] {
                gate.entered.set_value();
                gate.opened.wait();
              })));
    gate.entered.get_future().wait();
    for (int i = 0; i < size; ++i) ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, next++)));
    gate.open.set_value();
    expected += static_cast<std::size_t>(size) + 1;
    ASSERT_TRUE(journal.releases.waitFor(expected));
  }
  std::vector<int> inOrder(static_cast<std::size_t>(next));
  for (int i = 0; i < next; ++i) inOrder[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(inOrder, journal.runs.items());
  EXPECT_EQ(inOrder, journal.releases.items());
}

TEST_F(IOThreadTest, EventPostedFromAnEventRunsInALaterBatch) {
  Gate gate;
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 0, [&] {
              gate.entered.set_value();
              gate.opened.wait();
            })));
  gate.entered.get_future().wait();
  // 1 and 3 wait in the queue together; 1 posts 2 while their batch runs.
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 1, [&] { thread.postEvent(new TestEvent(journal, 2)); })));
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 3)));
  gate.open.set_value();
  ASSERT_TRUE(journal.releases.waitFor(4));
  EXPECT_EQ((std::vector<int>{0, 1, 3, 2}), journal.runs.items());
}

TEST_F(IOThreadTest, ThrowingEventIsLoggedNotReleasedAndTheBatchGoesOn) {
  TraceCapture capture;
  Gate gate;
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 0, [&] {
              gate.entered.set_value();
              gate.opened.wait();
            })));
  gate.entered.get_future().wait();
  auto* thrower = new TestEvent(journal, 1, [] { throw std::runtime_error("boom"); });
  ASSERT_EQ(0, thread.postEvent(thrower));
  ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 2)));
  gate.open.set_value();
  ASSERT_TRUE(journal.releases.waitFor(2));
  EXPECT_EQ((std::vector<int>{0, 1, 2}), journal.runs.items());
  EXPECT_EQ((std::vector<int>{0, 2}), journal.releases.items());
  char address[32];
  std::snprintf(address, sizeof address, "%p", static_cast<void*>(static_cast<IEvent*>(thrower)));
  EXPECT_TRUE(capture.contains(2, std::string("(halv::ReactorThreadImp::processEvents) Run event ") + address + " error."))
      << capture.dump();
  delete thrower;  // the queue gave it up without releasing it
}

TEST(IOThreadLifecycle, PostBeforeStartIsRefusedAndLeavesTheEventWithTheCaller) {
  Journal journal;
  IOThread thread;
  TestEvent event(journal, 1);
  EXPECT_EQ(ERR_NOT_STARTED, thread.postEvent(&event));
  EXPECT_TRUE(journal.runs.items().empty());
  EXPECT_TRUE(journal.releases.items().empty());
}

TEST(IOThreadLifecycle, WithoutImplementationEveryOperationGivesNull) {
  Journal journal;
  IOThread thread(nullptr);
  TestEvent event(journal, 1);
  EXPECT_EQ(ERR_NULL, thread.start(true));
  EXPECT_EQ(ERR_NULL, thread.stop());
  EXPECT_EQ(ERR_NULL, thread.scheduleTimer(nullptr, nullptr, ACE_Time_Value(1), false));
  EXPECT_EQ(ERR_NULL, thread.cancelTimer(1));
  EXPECT_EQ(ERR_NULL, thread.runEventLoop());
  EXPECT_EQ(ERR_NULL, thread.postEvent(&event));
  EXPECT_EQ(nullptr, thread.reactor());
  EXPECT_FALSE(thread.isCurrentThread());
}

TEST(IOThreadLifecycle, RunEventLoopWithoutThreadIsNotStarted) {
  IOThread thread;
  EXPECT_EQ(ERR_NOT_STARTED, thread.runEventLoop());
}

TEST(IOThreadLifecycle, RecvBufferIsAllocatedOnceAndKept) {
  IOThread thread(nullptr);
  char* first = thread.recvBuffer();
  ASSERT_NE(nullptr, first);
  first[IOThread::kRecvBufferSize - 1] = 'x';  // the whole 2 MiB is ours
  EXPECT_EQ(first, thread.recvBuffer());
}

TEST(IOThreadLifecycle, StopEndsTheLoopAndTheThreadReportsItsEnd) {
  TraceCapture capture;
  {
    IOThread thread;
    ASSERT_EQ(0, thread.start(true));
    EXPECT_TRUE(capture.waitFor(4, "start run event loop."));
    ASSERT_EQ(0, thread.stop());
    EXPECT_TRUE(capture.waitFor(4, ") exit."));
    EXPECT_TRUE(capture.waitFor(5, "stopped."));
  }
  EXPECT_LE(1u, capture.count(4, "(halv::ReactorThreadImp::stop) Thread 'halv.iothread', id("));
  EXPECT_EQ(1u, capture.count(5, "(halv::ReactorThreadImp::onThreadStart) Thread "));
  long started = capture.indexOf(5, "started.");
  long loop = capture.indexOf(4, "start run event loop.");
  long exited = capture.indexOf(4, ") exit.");
  long stopped = capture.indexOf(5, "stopped.");
  EXPECT_TRUE(started >= 0 && started < loop && loop < exited && exited < stopped) << capture.dump();
  EXPECT_TRUE(capture.contains(4, "..\\..\\..\\ReactorThreadImp:")) << capture.dump();
}

TEST(IOThreadLifecycle, DestructorReleasesQueuedEventsWithoutRunningThem) {
  Journal journal;
  {
    IOThread thread;
    ASSERT_EQ(0, thread.start(true));
    ReactorThreadImp* impl = thread.implementation();
    std::promise<void> stopped;
    // The event queues another and ends the loop: the other may or may not
    // get its turn before the loop sees the stop; either way it is released
    // exactly once, by the loop or by the destructor.
    ASSERT_EQ(0, thread.postEvent(new TestEvent(journal, 0, [&] {
                impl->postEvent(new TestEvent(journal, 1));
                impl->stop();
                stopped.set_value();
              })));
    stopped.get_future().wait();
  }
  EXPECT_EQ(2u, journal.releases.items().size());
}

// Tearing the thread down while its loop runs.
TEST(IOThreadTeardown, TheReceiveBufferOutlivesTheEventsStillRunning) {
  auto* thread = new IOThread;
  ASSERT_EQ(0, thread->start(true));
  std::promise<void> entered;
  std::atomic<bool> destroying{false};
  ASSERT_EQ(0, thread->postEvent(new TestEventless([&, buffer = thread->recvBuffer()] {
              entered.set_value();
              while (!destroying) std::this_thread::yield();
              // Nothing tells that the destructor has begun: a pause lets it get that far.
              std::this_thread::sleep_for(50ms);
              buffer[0] = 'x';                    // as a read into the buffer would
            })));
  entered.get_future().wait();
  destroying = true;
  delete thread;
}

TEST(IOThreadTeardown, AThreadDeletedOnItsOwnThreadEndsItsLoopFirst) {
  TraceCapture capture;
  auto* thread = new IOThread;
  ASSERT_EQ(0, thread->start(true));
  Journal journal;
  ASSERT_EQ(0, thread->postEvent(new TestEvent(journal, 0, [thread] { delete thread; })));
  ASSERT_TRUE(capture.waitFor(5, "(halv::ReactorThreadImp::onThreadStop) Thread "));
  EXPECT_TRUE(capture.contains(4, ") exit."));
  EXPECT_EQ(std::vector<int>{0}, journal.releases.items());
  // No handle is left to join: a pause lets the thread free what is left before the test ends.
  std::this_thread::sleep_for(100ms);
}

namespace {

// Records the act of every expiry.
class CountingTimer : public ACE_Event_Handler {
 public:
  int handle_timeout(const ACE_Time_Value&, const void* act) override {
    acts.add(act);
    return 0;
  }
  halvtest::Recorder<const void*> acts;
};

}  // namespace

TEST_F(IOThreadTest, OneShotTimerFiresOnceAndRepeatingTimerKeepsFiring) {
  CountingTimer once, repeating;
  int act = 0;
  long onceId = onIOThread(thread, [&] { return thread.scheduleTimer(&once, &act, ACE_Time_Value(0, 30000), false); });
  long repeatId =
      onIOThread(thread, [&] { return thread.scheduleTimer(&repeating, nullptr, ACE_Time_Value(0, 30000), true); });
  ASSERT_GE(onceId, 0);
  ASSERT_GE(repeatId, 0);
  EXPECT_TRUE(repeating.acts.waitFor(4));
  EXPECT_TRUE(once.acts.waitFor(1));
  EXPECT_EQ(1u, once.acts.size());
  EXPECT_EQ(&act, once.acts.items().back());
  EXPECT_EQ(1, onIOThread(thread, [&] { return thread.cancelTimer(repeatId); }));
  EXPECT_EQ(0, onIOThread(thread, [&] { return thread.cancelTimer(onceId); }));  // already gone
}

namespace {

// Posts itself again each time it runs, until told to stop: the queue is
// never empty while it goes on.
class ReturningEvent : public IEvent {
 public:
  ReturningEvent(IOThread& thread, std::atomic<bool>& stop, std::atomic<long>& runs)
      : thread(thread), stop(stop), runs(runs) {}
  int run() override {
    runs.fetch_add(1);
    if (!stop.load()) thread.postEvent(new ReturningEvent(thread, stop, runs));
    return 0;
  }

 private:
  IOThread& thread;
  std::atomic<bool>& stop;
  std::atomic<long>& runs;
};

}  // namespace

// Posts that never let the queue run dry still leave the reactor its turn:
// a timer fires while an event keeps posting itself.
TEST_F(IOThreadTest, AnEventThatKeepsPostingItselfLeavesTheTimersTheirTurn) {
  std::atomic<bool> stop{false};
  std::atomic<long> runs{0};
  ASSERT_EQ(0, thread.postEvent(new ReturningEvent(thread, stop, runs)));
  CountingTimer timer;
  long id = onIOThread(thread, [&] { return thread.scheduleTimer(&timer, nullptr, ACE_Time_Value(0, 1000), false); });
  ASSERT_GE(id, 0);
  EXPECT_TRUE(timer.acts.waitFor(1));
  long before = runs.load();
  EXPECT_TRUE(halvtest::eventually([&] { return runs.load() > before; }));  // the chain ran on meanwhile
  stop.store(true);
  onIOThread(thread, [] { return 0; });  // the last link has run
}
