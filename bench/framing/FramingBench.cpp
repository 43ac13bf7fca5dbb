// Framing throughput: a realistic message mix (36 to 1936 bytes) cut at
// random read boundaries through SessionBase::onData, beside memcpy of the
// same bytes. Allocations are counted while the framing runs.
#include "SessionBase.h"
#include "WendrowPdu.h"

#include "AllocationCount.h"
#include "RatioReporter.h"

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

class CountingSession : public halv::SessionBase {
 public:
  CountingSession() : SessionBase(nullptr) {}
  void onMessage(const char* data, unsigned length) override {
    ++messages;
    checksum += static_cast<unsigned char>(data[length - 1]);
  }
  void onSessionClose(int) override {}
  long messages = 0;
  unsigned long checksum = 0;
};

struct Stream {
  std::string bytes;
  std::vector<unsigned> reads;  // read sizes that cover bytes
  long messages = 0;
};

const Stream& stream() {
  static const Stream s = [] {
    Stream out;
    std::mt19937 random(7);
    // Bodies of the protocol's messages: hang-up/key frame, login reply,
    // connect/modify, setup reply, login request, setup request.
    const unsigned bodies[] = {8, 8, 8, 132, 1172, 1172, 1176, 384, 1908};
    while (out.bytes.size() < (8u << 20)) {
      unsigned body = bodies[random() % (sizeof bodies / sizeof bodies[0])];
      std::string m(halv::PDU_HEADER_SIZE + body, static_cast<char>(random()));
      halv::writePduHeader(&m[0], 0x15009, body);
      out.bytes += m;
      ++out.messages;
    }
    std::size_t covered = 0;
    while (covered < out.bytes.size()) {
      unsigned read = 1 + random() % 4096;
      if (covered + read > out.bytes.size()) read = static_cast<unsigned>(out.bytes.size() - covered);
      out.reads.push_back(read);
      covered += read;
    }
    return out;
  }();
  return s;
}

void BM_FramingOnData(benchmark::State& state) {
  const Stream& s = stream();
  CountingSession session;
  long allocated = 0, messages = 0;
  for (auto _ : state) {
    long before = halvbench::allocationCount();
    const char* p = s.bytes.data();
    for (unsigned read : s.reads) {
      session.onData(p, read);
      p += read;
    }
    allocated += halvbench::allocationCount() - before;
    messages += s.messages;
  }
  benchmark::DoNotOptimize(session.checksum);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
  state.counters["allocs_per_message"] = static_cast<double>(allocated) / static_cast<double>(messages);
}
BENCHMARK(BM_FramingOnData)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_MemcpySameReads(benchmark::State& state) {
  const Stream& s = stream();
  std::vector<char> target(s.bytes.size());
  for (auto _ : state) {
    const char* p = s.bytes.data();
    char* q = target.data();
    for (unsigned read : s.reads) {
      std::memcpy(q, p, read);
      p += read;
      q += read;
    }
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * s.bytes.size()));
}
BENCHMARK(BM_MemcpySameReads)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  halvbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Goal: at least a quarter of memcpy's rate (a time ratio of 4 or less),
  // and zero allocations per whole message (the allocs_per_message counter).
  reporter.printRatios({{"BM_FramingOnData", "BM_MemcpySameReads", 4.0}});
  reporter.printCounter("BM_FramingOnData", "", "allocs_per_message", 0);
  benchmark::Shutdown();
  return 0;
}
