// isProcessRunning against real processes: a process of a known image name
// is found while it runs, whatever the case of the ASCII letters, and no
// longer once it has gone; names with a directory part never match.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "ProcessCheck.h"
#include "StandInClient.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"

using namespace tolverntest;

namespace {

// The answer once it is wanted, waiting at most 10 s for the process list to
// catch up with a process that was just started or ended.
int settledAnswer(const std::string& name, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int answer = tolvern::isProcessRunning(name.c_str());
  while (answer != wanted && std::chrono::steady_clock::now() < deadline) {
    // The process list has no notification to wait on: poll it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = tolvern::isProcessRunning(name.c_str());
  }
  return answer;
}

TEST(ProcessCheck, FindsAProcessByImageNameIgnoringAsciiCase) {
  TempDir temp;
  const std::string image = "TolvernStandIn" + std::to_string(currentProcessId()) + programSuffix();
  StandInClient client(temp.path(), image);
  ASSERT_TRUE(client.started());

  EXPECT_EQ(1, settledAnswer(image, 1));
  EXPECT_EQ(1, tolvern::isProcessRunning(swapAsciiCase(image).c_str()));
  EXPECT_EQ(0, tolvern::isProcessRunning(temp.path(image).c_str())) << "the list holds file names only";
  EXPECT_EQ(0, tolvern::isProcessRunning(("x" + image).c_str()));

  client.process().kill();
  EXPECT_EQ(0, settledAnswer(image, 0));
}

}  // namespace
