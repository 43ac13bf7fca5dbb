// Proves that the cross-built GoogleTest/GoogleMock link and run under Wine,
// and that a failing test reaches the exit code (scripts/win32-deps runs the
// disabled case on purpose and expects exit code 1).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace {

struct LineSink {
  virtual ~LineSink() = default;
  virtual void put(int level, const std::string& line) = 0;
};

struct MockLineSink : LineSink {
  MOCK_METHOD(void, put, (int level, const std::string& line), (override));
};

TEST(CrossBuiltGMock, ExpectationsAndMatchersWork) {
  MockLineSink sink;
  testing::InSequence order;
  EXPECT_CALL(sink, put(3, testing::HasSubstr("warn")));
  EXPECT_CALL(sink, put(testing::Ge(4), testing::StartsWith("info")));
  LineSink& s = sink;
  s.put(3, "a warn line");
  s.put(4, "info line");
}

TEST(CrossBuiltGTest, DISABLED_FailsOnPurpose) { EXPECT_EQ(1, 2) << "expected failure"; }

}  // namespace
