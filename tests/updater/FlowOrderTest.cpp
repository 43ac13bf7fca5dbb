// The order of the updater's steps for each shape of command line, against
// recorded steps: the report first, the wait (a check at once, a 500 ms pause
// after every check), the copy, the outcome, the launch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "UpdateFlow.h"

namespace {

// Records every step as a short text; answers the checks and the copy as told.
class RecordedSteps : public tolvern::UpdateSteps {
 public:
  // The answers come in by value because the checks use them up, while the FlowCase they are
  // copied from is const and stays whole.
  RecordedSteps(std::deque<int> runningAnswers, int copyResult)
      : runningAnswers_(std::move(runningAnswers)), copyResult_(copyResult) {}

  // The line's own newline is kept in the entry, which is why kInit, kComplete and kError end in
  // one.
  void report(const char* line) override { log.push_back(std::string("report ") + line); }
  // Logs the check, then hands out the next answer from the front: {1, 1, 0} means running at two
  // checks and gone at the third. With no answers left it returns 0, so a flow that checks more
  // often than planned still ends and shows the extra checks in the log.
  int isProcessRunning(const char* imageName) override {
    log.push_back(std::string("check ") + imageName);
    if (runningAnswers_.empty()) return 0;
    const int answer = runningAnswers_.front();
    runningAnswers_.pop_front();
    return answer;
  }
  void pause(unsigned ms) override { log.push_back("pause " + std::to_string(ms)); }
  int copyTree(const char* srcDir, const char* desDir) override {
    log.push_back(std::string("copy ") + srcDir + " " + desDir);
    return copyResult_;
  }
  void openProgram(const char* path) override { log.push_back(std::string("open ") + path); }

  std::vector<std::string> log;

 private:
  std::deque<int> runningAnswers_;
  int copyResult_;
};

const std::string kInit = "report {\"action\":\"updateInit\"}\n";
const std::string kComplete = "report {\"action\":\"updateComplete\"}\n";
const std::string kError = "report {\"action\":\"updateError\"}\n";

struct FlowCase {
  const char* what;
  std::vector<const char*> args;  // after the program's own name
  std::deque<int> runningAnswers;
  // Where a copy is expected, 1 goes with kComplete and -2 or -3 with kError. The first two cases
  // expect no copy, so their value plays no part.
  int copyResult;
  std::vector<std::string> steps;
};

class UpdateFlowOrder : public testing::TestWithParam<FlowCase> {};

TEST_P(UpdateFlowOrder, RunsTheStepsInOrder) {
  const FlowCase& c = GetParam();
  // fromArgv gets no count, so the list needs a program name in front and a null pointer at the
  // end, as main's argv has: {"S", "D"} becomes "Tolvern", "S", "D", nullptr.
  std::vector<const char*> argv{"Tolvern"};
  argv.insert(argv.end(), c.args.begin(), c.args.end());
  argv.push_back(nullptr);
  RecordedSteps steps(c.runningAnswers, c.copyResult);

  tolvern::UpdateFlow(steps).run(tolvern::UpdateArguments::fromArgv(argv.data()));
  // Compares number, order and text of the entries, so an additional step fails the case just as a
  // missing one does.
  EXPECT_THAT(steps.log, testing::ElementsAreArray(c.steps));
}

// The lambda at the end turns what into the test's name, so it must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, UpdateFlowOrder,
    testing::Values(
        FlowCase{"NoArguments", {}, {}, 1, {kInit}},
        FlowCase{"SourceAlone", {"S"}, {}, 1, {kInit}},
        FlowCase{"SourceAndDestination", {"S", "D"}, {}, 1, {kInit, "copy S D", kComplete}},
        FlowCase{"FailedCopyWithoutLaunch", {"S", "D"}, {}, -3, {kInit, "copy S D", kError}},
        FlowCase{"ProgramWithoutProcessName", {"S", "D", "P"}, {}, 1, {kInit, "copy S D", kComplete}},
        FlowCase{"NoSuchProcess", {"S", "D", "P", "N"}, {0}, 1,
                 {kInit, "check N", "pause 500", "copy S D", kComplete, "open P"}},
        FlowCase{"ProcessGoesAfterTwoChecks", {"S", "D", "P", "N"}, {1, 1, 0}, 1,
                 {kInit, "check N", "pause 500", "check N", "pause 500", "check N", "pause 500", "copy S D", kComplete,
                  "open P"}},
        FlowCase{"FailedCopyStillLaunches", {"S", "D", "P", "N"}, {0}, -2,
                 {kInit, "check N", "pause 500", "copy S D", kError, "open P"}},
        FlowCase{"EmptyArgumentsArePresent", {"", "", "", ""}, {0}, 1,
                 {kInit, "check ", "pause 500", "copy  ", kComplete, "open "}},
        FlowCase{"ArgumentsAfterTheFourthAreIgnored", {"S", "D", "P", "N", "extra"}, {0}, 1,
                 {kInit, "check N", "pause 500", "copy S D", kComplete, "open P"}}),
    [](const testing::TestParamInfo<FlowCase>& info) { return std::string(info.param.what); });

}  // namespace
