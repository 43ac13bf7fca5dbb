// copyDir side by side with `cp -r` on one tree of 2,000 files of mixed sizes,
// 200 MB in all, in the same run; prints both times and their ratio (goal:
// copyDir within 1.5 times cp's). Not a test: it asserts nothing.
//   tolvern_copy_bench [work directory (default: $TMPDIR or /tmp)] [rounds (default 3)]
// Each round copies to fresh destinations with both, the order alternating;
// the medians are compared. Removing the copies is not timed.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DirectoryCopy.h"
#include "TableRow.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 2000;
constexpr std::uint64_t kTotalBytes = 200ull * 1000 * 1000;

// File sizes spread log-uniformly from 512 bytes to 4 MB, scaled to the total.
std::vector<std::uint64_t> fileSizes() {
  std::vector<double> weights;
  std::uint32_t state = 12345;
  double sum = 0;
  for (int i = 0; i < kFiles; ++i) {
    state = state * 1664525u + 1013904223u;
    const double unit = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
    weights.push_back(512.0 * std::pow(8192.0, unit));
    sum += weights.back();
  }
  std::vector<std::uint64_t> sizes;
  std::uint64_t assigned = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::uint64_t size = i + 1 == kFiles ? kTotalBytes - assigned
                                               : static_cast<std::uint64_t>(weights[i] / sum * kTotalBytes);
    sizes.push_back(size);
    assigned += size;
  }
  return sizes;
}

// 2,000 files in 40 directories of 50, two levels deep.
void makeTree(const fs::path& root) {
  const std::vector<std::uint64_t> sizes = fileSizes();
  std::vector<char> block(1 << 20);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + (i >> 9));
  for (int i = 0; i < kFiles; ++i) {
    const fs::path dir = root / ("group" + std::to_string(i / 500)) / ("dir" + std::to_string(i / 50));
    fs::create_directories(dir);
    std::ofstream out(dir / ("file" + std::to_string(i) + ".bin"), std::ios::binary);
    for (std::uint64_t left = sizes[i]; left > 0;) {
      const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block.size()));
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
}

double millisecondsOf(const std::function<void()>& job) {
  const auto start = std::chrono::steady_clock::now();
  job();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::path(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp");
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  std::string pattern = (base / "tolvern-copy-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path work = pattern;
  const fs::path src = work / "src";
  std::printf("making %d files, %llu bytes, in %s\n", kFiles, static_cast<unsigned long long>(kTotalBytes),
              src.c_str());
  makeTree(src);
  // One untimed pass so that both start from a source in the page cache.
  fs::path warm = work / "warm";
  tolvern::copyDir(src.c_str(), warm.c_str());
  fs::remove_all(warm);

  std::vector<double> cpTimes;
  std::vector<double> copyDirTimes;
  bool failed = false;
  for (int round = 0; round < rounds; ++round) {
    const fs::path byCp = work / "by-cp";
    const fs::path byCopyDir = work / "by-copyDir";
    const std::string command = "cp -r '" + src.string() + "' '" + byCp.string() + "'";
    auto runCp = [&] { failed |= std::system(command.c_str()) != 0; };
    auto runCopyDir = [&] { failed |= tolvern::copyDir(src.c_str(), byCopyDir.c_str()) != 1; };
    if (round % 2 == 0) {
      cpTimes.push_back(millisecondsOf(runCp));
      copyDirTimes.push_back(millisecondsOf(runCopyDir));
    } else {
      copyDirTimes.push_back(millisecondsOf(runCopyDir));
      cpTimes.push_back(millisecondsOf(runCp));
    }
    std::printf("round %d: cp -r %.0f ms, copyDir %.0f ms\n", round + 1, cpTimes.back(), copyDirTimes.back());
    fs::remove_all(byCp);
    fs::remove_all(byCopyDir);
  }
  fs::remove_all(work);

  const double cp = median(cpTimes);
  const double copy = median(copyDirTimes);
  std::printf("median of %d rounds: cp -r %.0f ms, copyDir %.0f ms, ratio copyDir/cp %.2f (goal: 1.50 or less)%s\n",
              rounds, cp, copy, copy / cp, failed ? "; a copy FAILED" : "");
  halvbench::printRow({"tolvern::copyDir", "cp -r", halvbench::formatSeconds(copy / 1000),
                       halvbench::formatSeconds(cp / 1000), "-", halvbench::formatNumber(copy / cp), "<= 1.50",
                       !failed && copy / cp <= 1.5});
  return failed ? 1 : 0;
}
