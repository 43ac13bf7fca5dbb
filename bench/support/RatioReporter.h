#pragma once
// A console reporter that also keeps each benchmark's median time per
// iteration and its counters, so that a bench program can print rows of the
// summary table for pairs run side by side.
#include "TableRow.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace halvbench {

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Plain text: a reporter handed to RunSpecifiedBenchmarks does not follow
  // --benchmark_color.
  RatioReporter() : ConsoleReporter(OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      const std::string& name = run.run_name.function_name;
      seconds[name] = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      for (const auto& counter : run.counters) counters[name][counter.first] = counter.second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  struct Pair {
    std::string subject;
    std::string baseline;
    double goal;        // the largest subject/baseline ratio that meets it
    std::string floor = {};  // a benchmark of the raw loopback cost of the same exchanges, or empty
  };

  // A row per pair of median times; a ratio of 1.0 means as fast.
  void printRatios(const std::vector<Pair>& pairs) const {
    for (const Pair& p : pairs) {
      auto a = seconds.find(p.subject), b = seconds.find(p.baseline);
      if (a == seconds.end() || b == seconds.end() || b->second <= 0) continue;
      auto f = p.floor.empty() ? seconds.end() : seconds.find(p.floor);
      double ratio = a->second / b->second;
      printRow({p.subject, p.baseline, formatSeconds(a->second), formatSeconds(b->second),
                f == seconds.end() ? "-" : formatSeconds(f->second), formatNumber(ratio),
                "<= " + formatNumber(p.goal), ratio <= p.goal});
    }
  }

  // A row per pair of medians of a counter in microseconds (a latency the
  // benchmark measured itself); a ratio of 1.0 means as fast.
  void printCounterRatio(const std::string& subject, const std::string& baseline, const std::string& counter,
                         double goal) const {
    double a, b;
    if (!counterOf(subject, counter, a) || !counterOf(baseline, counter, b) || b <= 0) return;
    printRow({subject + " " + counter, baseline, formatSeconds(a * 1e-6), formatSeconds(b * 1e-6), "-",
              formatNumber(a / b), "<= " + formatNumber(goal), a / b <= goal});
  }

  // A row for a counter of the subject that must stay at or below limit,
  // with the baseline's value of the same counter where it has one.
  void printCounter(const std::string& subject, const std::string& baseline, const std::string& counter,
                    double limit) const {
    double value;
    if (!counterOf(subject, counter, value)) return;
    double other;
    printRow({subject + " " + counter, baseline.empty() ? "-" : baseline,
              formatNumber(value, "%.3g"), counterOf(baseline, counter, other) ? formatNumber(other, "%.3g") : "-",
              "-", "-", "<= " + formatNumber(limit, "%g"), value <= limit});
  }

 private:
  bool counterOf(const std::string& name, const std::string& counter, double& value) const {
    auto run = counters.find(name);
    if (run == counters.end()) return false;
    auto c = run->second.find(counter);
    if (c == run->second.end()) return false;
    value = c->second;
    return true;
  }

  std::map<std::string, double> seconds;
  std::map<std::string, std::map<std::string, double>> counters;
};

}  // namespace halvbench
