// Posting jobs to the I/O thread: order, copies, lifetimes, a dead thread.
#include "IOThread.h"
#include "ThreadProxy.h"
#include "ClientSessionManager.h"
#include "IClientSessionUser.h"

#include <gtest/gtest.h>

#include <boost/bind/bind.hpp>
#include <boost/make_shared.hpp>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace halv;

namespace {

// Both vectors grow under one hold of the lock, so values[i] and threads[i] describe the same
// call; jobs add from the I/O thread, and a test takes the lock itself before it reads them.
struct Recorder {
  std::mutex lock;
  std::vector<int> values;
  std::vector<std::thread::id> threads;
  void add(int v) {
    std::lock_guard<std::mutex> g(lock);
    values.push_back(v);
    threads.push_back(std::this_thread::get_id());
  }
};

struct Tracked {
  explicit Tracked(std::atomic<int>& deaths) : deaths(deaths) {}
  ~Tracked() { ++deaths; }
  void touch(Recorder& r, int v) { r.add(v); }
  // Held by reference because the count is read after the object is gone, so the counter must
  // outlive every share, including one still inside a queued job.
  std::atomic<int>& deaths;
};

}  // namespace

TEST(ThreadProxy, JobsRunOnTheIOThreadInPostingOrderWithCopiedArguments) {
  IOThread thread;
  ASSERT_EQ(0, thread.start(true));
  ThreadProxy proxy(&thread);
  Recorder recorder;
  int value = 0;
  for (int i = 0; i < 100; ++i) {
    value = i;
    proxy.post(boost::bind(&Recorder::add, &recorder, value));  // value bound by copy
  }
  // A job that read this variable when it ran, instead of the copy made at binding, could record
  // -1 or a later i.
  value = -1;
  std::promise<std::thread::id> ioThreadId;
  // Posted last, this job doubles as a barrier: once its promise is set, the 100 adds ahead of it
  // have run and the size check cannot come early.
  proxy.post([&] { ioThreadId.set_value(std::this_thread::get_id()); });
  std::thread::id io = ioThreadId.get_future().get();
  std::lock_guard<std::mutex> g(recorder.lock);
  ASSERT_EQ(100u, recorder.values.size());
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(i, recorder.values[static_cast<std::size_t>(i)]);
    EXPECT_EQ(io, recorder.threads[static_cast<std::size_t>(i)]);
  }
  EXPECT_NE(std::this_thread::get_id(), io);
}

TEST(ThreadProxy, AJobKeepsWhatItTouchesAliveAfterItsLastOwnerLetGo) {
  IOThread thread;
  ASSERT_EQ(0, thread.start(true));
  ThreadProxy proxy(&thread);
  std::atomic<int> deaths{0};
  Recorder recorder;
  std::promise<void> entered, open;
  std::shared_future<void> opened = open.get_future().share();
  // Occupies the I/O thread until open is set, so the touch job posted next is still queued when
  // deaths is first read.
  proxy.post([&] {
    entered.set_value();
    opened.wait();
  });
  entered.get_future().wait();
  {
    auto object = boost::make_shared<Tracked>(deaths);
    // Binding copies the shared_ptr, so the use count goes from 1 to 2 and falls back to 1 when
    // object leaves scope; boost::ref is needed since a Recorder holds a mutex and cannot be
    // copied.
    proxy.post(boost::bind(&Tracked::touch, object, boost::ref(recorder), 42));
  }  // the owner lets go while the job still waits
  EXPECT_EQ(0, deaths.load());
  open.set_value();
  // deaths reaches 1 only once the finished touch job has been destroyed, and the check below
  // relies on that happening before the next job runs.
  std::promise<void> drained;
  proxy.post([&] { drained.set_value(); });
  drained.get_future().wait();
  EXPECT_EQ(1, deaths.load());
  std::lock_guard<std::mutex> g(recorder.lock);
  EXPECT_EQ(std::vector<int>{42}, recorder.values);
}

TEST(ThreadProxy, RunInLoopActsAtOnceOnTheIOThreadAndPostsElsewhere) {
  IOThread thread;
  ASSERT_EQ(0, thread.start(true));
  ThreadProxy proxy(&thread);
  std::vector<std::string> steps;  // written by one thread at a time, in the order below
  // On the I/O thread: the job's own result, no posting step.
  std::promise<int> onThread;
  proxy.post([&] {
    onThread.set_value(proxy.runInLoop([&] {
      steps.push_back("job at once");
      return -7;
    }, [&] { steps.push_back("posting"); }));
  });
  EXPECT_EQ(-7, onThread.get_future().get());
  // Elsewhere: the posting step on the caller, 0, and the job later on the I/O thread.
  std::promise<std::thread::id> ranOn;
  EXPECT_EQ(0, proxy.runInLoop([&] {
    steps.push_back("job posted");
    ranOn.set_value(std::this_thread::get_id());
    return -7;
  }, [&] { steps.push_back("posting"); }));
  EXPECT_NE(std::this_thread::get_id(), ranOn.get_future().get());
  EXPECT_EQ((std::vector<std::string>{"job at once", "posting", "job posted"}), steps);
  EXPECT_FALSE(proxy.isCurrentThread());
}

TEST(ThreadProxy, ADeadIOThreadDropsJobsAndWhatTheyHold) {
  IOThread neverStarted;
  ThreadProxy proxy(&neverStarted);
  std::atomic<int> deaths{0};
  Recorder recorder;
  {
    auto object = boost::make_shared<Tracked>(deaths);
    proxy.post(boost::bind(&Tracked::touch, object, boost::ref(recorder), 1));
  }
  EXPECT_EQ(1, deaths.load());  // released at once, not leaked with the refused event
  EXPECT_TRUE(recorder.values.empty());

  IOThread noImplementation(nullptr);
  ThreadProxy proxy2(&noImplementation);
  proxy2.post(boost::bind(&Recorder::add, &recorder, 2));
  EXPECT_TRUE(recorder.values.empty());
}

namespace {
struct CountingUser : IClientSessionUser {
  explicit CountingUser(std::atomic<int>& deaths) : deaths(deaths) {}
  ~CountingUser() override { ++deaths; }
  void onLogin(unsigned, unsigned, const int&) override {}
  void onError(const int&) override {}
  std::atomic<int>& deaths;
};
}  // namespace

TEST(SessionInterfaces, BaseManagerReleasesTheUserAndMakesNoSession) {
  std::atomic<int> deaths{0};
  ClientSessionManager base;
  ServerAddr addr{1, 0x7F000001, 8000, 1};
  {
    boost::shared_ptr<IClientSessionUser> user(new CountingUser(deaths));
    EXPECT_EQ(nullptr, base.createSession(user, nullptr, nullptr, &addr));
    EXPECT_EQ(1, user.use_count());  // the manager kept no share
  }
  EXPECT_EQ(1, deaths.load());
  // There is no value to check: the test passes if a null session is accepted without a crash.
  base.destroySession(nullptr);
}
