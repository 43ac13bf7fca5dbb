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

// The header is 28 bytes, so message(8, 'a') is 36 bytes long and a body length of 0 gives a bare
// header. The caller's fill differs between neighbouring messages, so bytes handed over from the
// wrong message show up in a comparison.
std::string message(std::uint32_t bodyLength, char fill) {
  std::string m(PDU_HEADER_SIZE + bodyLength, fill);
  writePduHeader(&m[0], 0x99999, bodyLength);
  return m;
}

// The cuts are offsets from the start of data, not read lengths, and must ascend: cut - from is
// unsigned and would wrap. The rest always goes in as one last read, so {10} on a 128-byte message
// gives reads of 10 and 118 bytes, and no cuts give one read.
void feed(TestSession& s, const std::string& data, const std::vector<std::size_t>& cuts) {
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    s.onData(data.data() + from, static_cast<unsigned>(cut - from));
    from = cut;
  }
  s.onData(data.data() + from, static_cast<unsigned>(data.size() - from));
}

}  // namespace

// A stream of messages cut into reads: after each read the framer's state
// and the bytes it holds; at the end every message whole and in order,
// handed over in place (straight from the input) or from the session's
// buffer where a read ended inside it.
struct Split {
  const char* name;
  std::vector<std::uint32_t> bodyLengths;
  std::vector<std::size_t> cuts;  // where the reads end
  // One entry for each cut plus one for the last read, which ends with the stream; heldAfterRead
  // has the same length.
  std::vector<int> stateAfterRead;
  // Counts header bytes too: a read ending right after a header holds 28.
  std::vector<unsigned> heldAfterRead;
  std::vector<bool> inPlace;  // per message
};

class SessionFramingSplit : public ::testing::TestWithParam<Split> {};

TEST_P(SessionFramingSplit, HandsOverEveryMessageWholeAndHoldsOnlyTheUnfinishedOne) {
  const Split& c = GetParam();
  std::vector<std::string> sent;
  std::vector<std::size_t> offsets;
  std::string stream;
  for (std::size_t i = 0; i < c.bodyLengths.size(); ++i) {
    sent.push_back(message(c.bodyLengths[i], static_cast<char>('a' + i)));
    offsets.push_back(stream.size());
    stream += sent.back();
  }
  TestSession s;
  std::vector<std::size_t> ends = c.cuts;
  ends.push_back(stream.size());
  std::size_t from = 0;
  for (std::size_t r = 0; r < ends.size(); ++r) {
    s.onData(stream.data() + from, static_cast<unsigned>(ends[r] - from));
    from = ends[r];
    EXPECT_EQ(c.stateAfterRead[r], s.currentBufferState()) << "read " << r;
    EXPECT_EQ(c.heldAfterRead[r], s.partialBytes()) << "read " << r;
  }
  // Stops the test on a mismatch, before the loop below indexes pointers by message.
  ASSERT_EQ(sent, s.messages);
  for (std::size_t i = 0; i < sent.size(); ++i) {
    // An address inside stream means no copy was made; such a message must also start at its own
    // offset.
    const bool fromInput = s.pointers[i] >= stream.data() && s.pointers[i] < stream.data() + stream.size();
    EXPECT_EQ(c.inPlace[i], fromInput) << "message " << i;
    if (c.inPlace[i]) {
      EXPECT_EQ(stream.data() + offsets[i], s.pointers[i]) << "message " << i;
    }
  }
}

// In the fourth row the first message is 78 bytes, so the read ending at 40 leaves 12 of its body
// bytes held. The next read brings the missing 38 bytes and all 48 of the second message, which is
// therefore handed over in place. The names become test name suffixes and must stay unique.
INSTANTIATE_TEST_SUITE_P(
    Table, SessionFramingSplit,
    ::testing::Values(
        Split{"TwoWholeMessagesInOneRead", {8, 1172}, {}, {SessionBase::BS_IDLE}, {0}, {true, true}},
        Split{"SplitAfterTenBytes", {100}, {10}, {SessionBase::BS_PART_HEADER, SessionBase::BS_IDLE}, {10, 0}, {false}},
        Split{"ReadEndingExactlyAfterAHeader", {8}, {28}, {SessionBase::BS_PART_BODY, SessionBase::BS_IDLE}, {28, 0},
              {false}},
        Split{"EndOfOneMessageAndTheWholeNextInOneRead",
              {50, 20},
              {40},
              {SessionBase::BS_PART_BODY, SessionBase::BS_IDLE},
              {40, 0},
              {false, true}},
        Split{"EmptyBodySplitInsideItsHeader", {0}, {5}, {SessionBase::BS_PART_HEADER, SessionBase::BS_IDLE}, {5, 0},
              {false}}),
    [](const ::testing::TestParamInfo<Split>& info) { return std::string(info.param.name); });

TEST(SessionFraming, StateChangesAreTracedAndWholeReadsChangeNone) {
  TraceCapture capture;
  {
    TestSession s;
    std::string stream = message(8, 'a') + message(1172, 'b');
    s.onData(stream.data(), static_cast<unsigned>(stream.size()));
    EXPECT_EQ(0u, capture.count(4, "BufferState from"));
    EXPECT_EQ(1u, capture.count(5, "(halv::SessionBase::onData) session recv 1236 bytes"));
  }
  TestSession s;
  // The second read, of 118 bytes, completes the header and then the body, so one call goes
  // through 1 to 2 and 2 to 0. The Split table sees only the idle state at its end.
  feed(s, message(100, 'x'), {10});
  long a = capture.indexOf(4, "BufferState from 0 to 1");
  long b = capture.indexOf(4, "BufferState from 1 to 2");
  long c = capture.indexOf(4, "BufferState from 2 to 0");
  // A negative index fails the chain, so a missing trace fails the test as a wrong order does.
  EXPECT_TRUE(a >= 0 && a < b && b < c) << capture.dump();
}

TEST(SessionFraming, RandomSplitsOfALongStreamKeepEveryMessage) {
  // The fixed seed makes a failing split repeatable.
  std::mt19937 random(20261221);
  std::vector<std::string> sent;
  std::string stream;
  // Includes both ends of the range: an empty body, and 8164, which with its header makes 8192
  // bytes.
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
      // Pass 0 feeds single bytes, pass 1 reads of 1 to 64 bytes, and pass 2 up to 9000, more than
      // the longest message, so one read can span several.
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
  // The sum is taken in 64 bits because 0xFFFFFFF0 + 28 would wrap to 12 in 32 bits and cut the
  // data inside its header. Body length 8165 gives 8193 bytes, one above the limit; the huge
  // lengths keep all 9028.
  std::size_t end = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), PDU_HEADER_SIZE + std::uint64_t{c.bodyLength}));
  data.resize(end);
  feed(s, data, c.cuts);
  EXPECT_TRUE(s.messages.empty());
  // Exactly one close over all the reads: feed does not stop at a close, so any read after it must
  // add neither a second close nor a second trace.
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
  // With its header the message is exactly as long as the buffer, and the cuts at 1 and 4000 force
  // it to be assembled there instead of being handed over in place.
  std::string m = message(SessionBase::kPartBufferSize - PDU_HEADER_SIZE, 'L');
  feed(s, m, {1, 4000});
  ASSERT_EQ(1u, s.messages.size());
  EXPECT_EQ(m, s.messages[0]);
  EXPECT_TRUE(s.closes.empty());
}
