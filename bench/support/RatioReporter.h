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

  struct Pair {
    std::string subject;
    std::string baseline;
    double goal;  // the largest ratio that meets the goal; 0 for none
  };

  // Prints subject/baseline time for each pair; a ratio of 1.0 means as fast.
  void printRatios(const std::vector<Pair>& pairs) const {
    std::printf("\n%-36s %-36s %8s  %s\n", "subject", "baseline", "ratio", "goal");
    for (const Pair& p : pairs) {
      auto a = times.find(p.subject), b = times.find(p.baseline);
      if (a == times.end() || b == times.end() || b->second <= 0) continue;
      double ratio = a->second / b->second;
      if (p.goal > 0)
        std::printf("%-36s %-36s %8.2f  <= %.2f %s\n", p.subject.c_str(), p.baseline.c_str(), ratio, p.goal,
                    ratio <= p.goal ? "met" : "MISSED");
      else
        std::printf("%-36s %-36s %8.2f  (none)\n", p.subject.c_str(), p.baseline.c_str(), ratio);
    }
  }

 private:
  std::map<std::string, double> times;
};

}  // namespace halvbench
