// Cutting the received byte stream into whole messages.
#include "ResultCodes.h"
#include "SessionTestKit.h"
#include "TraceCapture.h"
#include "WendrowPdu.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace halv;
using halvtest::TestSession;
using halvtest::TraceCapture;

namespace {

std::string message(std::uint32_t bodyLength, char fill) {
  std::string m(PDU_HEADER_SIZE + bodyLength, fill);
  writePduHeader(&m[0], 0x99999, bodyLength);
  return m;
}

void feed(TestSession& s, const std::string& data, const std::vector<std::size_t>& cuts) {
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    s.onData(data.data() + from, static_cast<unsigned>(cut - from));
    from = cut;
  }
  s.onData(data.data() + from, static_cast<unsigned>(data.size() - from));
}

}  // namespace

TEST(SessionFraming, TwoWholeMessagesInOneReadAreHandedOverInPlace) {
  TraceCapture capture;
  TestSession s;
  std::string stream = message(8, 'a') + message(1172, 'b');
  s.onData(stream.data(), static_cast<unsigned>(stream.size()));
  ASSERT_EQ(2u, s.messages.size());
  EXPECT_EQ(message(8, 'a'), s.messages[0]);
  EXPECT_EQ(message(1172, 'b'), s.messages[1]);
  EXPECT_EQ(stream.data(), s.pointers[0]);
  EXPECT_EQ(stream.data() + 36, s.pointers[1]);
  EXPECT_EQ(0u, capture.count(4, "BufferState from"));
  EXPECT_EQ(1u, capture.count(5, "(halv::SessionBase::onData) session recv 1236 bytes"));
}

TEST(SessionFraming, SplitAfterTenBytesWalksTheStates) {
  TraceCapture capture;
  TestSession s;
  std::string m = message(100, 'x');
  feed(s, m, {10});
  ASSERT_EQ(1u, s.messages.size());
  EXPECT_EQ(m, s.messages[0]);
  long a = capture.indexOf(4, "BufferState from 0 to 1");
  long b = capture.indexOf(4, "BufferState from 1 to 2");
  long c = capture.indexOf(4, "BufferState from 2 to 0");
  EXPECT_TRUE(a >= 0 && a < b && b < c) << capture.dump();
  EXPECT_EQ(SessionBase::BS_IDLE, s.currentBufferState());
}

TEST(SessionFraming, ReadEndingExactlyAfterAHeaderWaitsForTheBody) {
  TestSession s;
  std::string m = message(8, 'h');
  s.onData(m.data(), 28);
  EXPECT_EQ(SessionBase::BS_PART_BODY, s.currentBufferState());
  EXPECT_EQ(28u, s.partialBytes());
  EXPECT_TRUE(s.messages.empty());
  s.onData(m.data() + 28, 8);
  ASSERT_EQ(1u, s.messages.size());
  EXPECT_EQ(m, s.messages[0]);
}

TEST(SessionFraming, EndOfOneMessageAndTheWholeNextInOneRead) {
  TestSession s;
  std::string first = message(50, '1'), second = message(20, '2');
  std::string stream = first + second;
  s.onData(stream.data(), 40);
  s.onData(stream.data() + 40, static_cast<unsigned>(stream.size() - 40));
  ASSERT_EQ(2u, s.messages.size());
  EXPECT_EQ(first, s.messages[0]);
  EXPECT_EQ(second, s.messages[1]);
  EXPECT_NE(stream.data() + 40, s.pointers[0]);       // reassembled in the session's buffer
  EXPECT_EQ(stream.data() + first.size(), s.pointers[1]);  // straight from the input
}

TEST(SessionFraming, EmptyBodyMessageSplitInsideItsHeaderIsHandedOverAtOnce) {
  TestSession s;
  std::string m = message(0, 'z');
  s.onData(m.data(), 5);
  s.onData(m.data() + 5, 23);
  ASSERT_EQ(1u, s.messages.size());
  EXPECT_EQ(SessionBase::BS_IDLE, s.currentBufferState());
}

TEST(SessionFraming, RandomSplitsOfALongStreamKeepEveryMessage) {
  std::mt19937 random(20261221);
  std::vector<std::string> sent;
  std::string stream;
  const std::uint32_t sizes[] = {8, 8, 132, 1172, 1176, 1908, 0, 3000, 8164};
  for (int i = 0; i < 400; ++i) {
    std::uint32_t size = sizes[random() % (sizeof sizes / sizeof sizes[0])];
    sent.push_back(message(size, static_cast<char>('A' + i % 26)));
    stream += sent.back();
  }
  for (int pass = 0; pass < 3; ++pass) {
    TestSession s;
    std::size_t at = 0;
    while (at < stream.size()) {
      std::size_t step = pass == 0 ? 1 : 1 + random() % (pass == 1 ? 64 : 9000);
      step = std::min(step, stream.size() - at);
      s.onData(stream.data() + at, static_cast<unsigned>(step));
      at += step;
    }
    ASSERT_EQ(sent, s.messages) << "pass " << pass;
  }
}

struct Oversized {
  const char* name;
  std::uint32_t bodyLength;
  std::vector<std::size_t> cuts;  // where the reads end; the bytes fed are header + up to 9000 body bytes
};

class SessionFramingOversized : public ::testing::TestWithParam<Oversized> {};

TEST_P(SessionFramingOversized, ClosesTheSessionWithoutWritingPastTheBuffer) {
  TraceCapture capture;
  TestSession s;
  const Oversized& c = GetParam();
  std::string data(PDU_HEADER_SIZE + 9000, 'o');
  writePduHeader(&data[0], 0x15006, c.bodyLength);
  std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), PDU_HEADER_SIZE + std::uint64_t{c.bodyLength}));
  data.resize(end);
  feed(s, data, c.cuts);
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(std::vector<int>{ERR_DECODE}, s.closes);
  EXPECT_EQ(1u, capture.count(2, "longer than 8192 bytes, closing.")) << capture.dump();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SessionFramingOversized,
    ::testing::Values(Oversized{"WholeInOneRead", 8165, {}}, Oversized{"SplitInTheBody", 8165, {100, 5000}},
                      Oversized{"SplitInTheHeader", 9000, {3}}, Oversized{"LengthOverflows", 0xFFFFFFF0u, {}},
                      Oversized{"LengthOverflowsSplit", 0xFFFFFFFFu, {27}}),
    [](const ::testing::TestParamInfo<Oversized>& info) { return std::string(info.param.name); });

TEST(SessionFraming, LargestReassemblableMessageStillPasses) {
  TestSession s;
  std::string m = message(SessionBase::kPartBufferSize - PDU_HEADER_SIZE, 'L');
  feed(s, m, {1, 4000});
  ASSERT_EQ(1u, s.messages.size());
  EXPECT_EQ(m, s.messages[0]);
  EXPECT_TRUE(s.closes.empty());
}
