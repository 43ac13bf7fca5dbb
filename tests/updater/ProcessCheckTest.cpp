// isProcessRunning against real processes: a process of a known image name
// is found while it runs, whatever the case of the ASCII letters, and no
// longer once it has gone; names with a directory part never match.
#include <gtest/gtest.h>

#include "ProcessCheck.h"
#include "StandInClient.h"
#include "TempDir.h"
#include "TestFiles.h"
#include "TestPlatform.h"

using namespace tolverntest;

namespace {

TEST(ProcessCheck, FindsAProcessByImageNameIgnoringAsciiCase) {
  TempDir temp;
  const std::string image = "TolvernStandIn" + std::to_string(currentProcessId()) + programSuffix();
  StandInClient client(temp.path(), image);
  ASSERT_TRUE(client.started());

  EXPECT_EQ(1, settledProcessAnswer(image, 1));
  EXPECT_EQ(1, tolvern::isProcessRunning(swapAsciiCase(image).c_str()));
  EXPECT_EQ(0, tolvern::isProcessRunning(temp.path(image).c_str())) << "the list holds file names only";
  EXPECT_EQ(0, tolvern::isProcessRunning(("x" + image).c_str()));

  client.process().kill();
  EXPECT_EQ(0, settledProcessAnswer(image, 0));
}

}  // namespace
