// The liveness handle: a guard after close is empty, close on another thread
// waits for the guarded work, close from inside the guarded work returns at
// once and that work is the last.
#include "Liveness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace {

using halv::Liveness;

TEST(LivenessTest, GuardIsEngagedOnlyWhileOpen) {
  Liveness::Tie none;
  EXPECT_FALSE(Liveness::Guard(none));

  auto liveness = std::make_unique<Liveness>();
  Liveness::Tie tie = liveness->tie();
  EXPECT_TRUE(Liveness::Guard(tie));
  liveness->close();
  EXPECT_FALSE(Liveness::Guard(tie));
  liveness.reset();  // the tie outlives the object
  EXPECT_FALSE(Liveness::Guard(tie));
}

TEST(LivenessTest, CloseOnAnotherThreadWaitsForTheGuardedWork) {
  Liveness liveness;
  Liveness::Tie tie = liveness.tie();
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> workDone{false};
  std::thread worker([&] {
    Liveness::Guard guard(tie);
    ASSERT_TRUE(guard);
    entered.set_value();
    release.get_future().wait();
    workDone = true;
  });
  entered.get_future().wait();
  auto closing = std::async(std::launch::async, [&] {
    liveness.close();
    return workDone.load();
  });
  // The close cannot end while the worker holds its guard.
  EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  release.set_value();
  EXPECT_TRUE(closing.get());
  worker.join();
  EXPECT_FALSE(Liveness::Guard(tie));
}

TEST(LivenessTest, CloseFromInsideTheGuardedWorkReturnsAtOnce) {
  auto liveness = std::make_unique<Liveness>();
  Liveness::Tie tie = liveness->tie();
  {
    Liveness::Guard guard(tie);
    ASSERT_TRUE(guard);
    liveness.reset();  // the object is deleted inside its own callback
    EXPECT_FALSE(Liveness::Guard(tie));
  }
  EXPECT_FALSE(Liveness::Guard(tie));
}

}  // namespace
