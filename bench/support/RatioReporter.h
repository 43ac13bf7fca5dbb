#pragma once
// A console reporter that also keeps each benchmark's time per iteration, so
// that a bench program can print ratios of pairs run side by side.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace halvbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      times[run.run_name.function_name] = run.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }

  // Prints subject/baseline for each pair; a ratio of 1.0 means as fast.
  void printRatios(const std::vector<std::pair<std::string, std::string>>& pairs, double goal) const {
    std::printf("\n%-40s %-40s %8s  goal <= %.2f\n", "subject", "baseline", "ratio", goal);
    for (const auto& p : pairs) {
      auto a = times.find(p.first), b = times.find(p.second);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      double ratio = a->second / b->second;
      std::printf("%-40s %-40s %8.2f  %s\n", p.first.c_str(), p.second.c_str(), ratio, ratio <= goal ? "met" : "MISSED");
    }
  }

 private:
  std::map<std::string, double> times;
};

}  // namespace halvbench
