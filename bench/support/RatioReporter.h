#pragma once
// A console reporter that also keeps each benchmark's median time per
// iteration and its counters, so that a bench program can print rows of the
// summary table for pairs run side by side.
#include "TableRow.h"

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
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

  // The largest subject/baseline ratio that meets a goal; none: the row
  // shows the figures without a goal.
  using Goal = std::optional<double>;

  struct Pair {
    std::string subject;
    std::string baseline;
    Goal goal;
    std::string floor = {};  // a benchmark of the raw loopback cost of the same exchanges, or empty
  };

  // A row per pair of median times; a ratio of 1.0 means as fast.
  void printRatios(const std::vector<Pair>& pairs) const {
    for (const Pair& p : pairs) {
      auto a = seconds.find(p.subject), b = seconds.find(p.baseline);
      if (a == seconds.end() || b == seconds.end() || b->second <= 0) continue;
      auto f = p.floor.empty() ? seconds.end() : seconds.find(p.floor);
      printRatioRow(p.subject, p.baseline, a->second, b->second,
                    f == seconds.end() ? "-" : formatSeconds(f->second), p.goal);
    }
  }

  // A row per pair of medians of a counter in microseconds (a latency or a
  // CPU time the benchmark measured itself); a ratio of 1.0 means as fast.
  void printCounterRatio(const std::string& subject, const std::string& baseline, const std::string& counter,
                         Goal goal) const {
    double a, b;
    if (!counterOf(subject, counter, a) || !counterOf(baseline, counter, b) || b <= 0) return;
    printRatioRow(subject + " " + counter, baseline, a * 1e-6, b * 1e-6, "-", goal);
  }

  // A row for a counter of the subject that must stay at or below limit (or
  // is shown without one), with the baseline's value of the same counter
  // where it has one.
  void printCounter(const std::string& subject, const std::string& baseline, const std::string& counter,
                    Goal limit) const {
    double value;
    if (!counterOf(subject, counter, value)) return;
    double other;
    printRow({subject + " " + counter, baseline.empty() ? "-" : baseline,
              formatNumber(value, "%.3g"), counterOf(baseline, counter, other) ? formatNumber(other, "%.3g") : "-",
              "-", "-", limit ? "<= " + formatNumber(*limit, "%g") : "-",
              limit ? std::optional<bool>(value <= *limit) : std::nullopt});
  }

  // A row for a counter of the subject in microseconds, alone: under
  // limitSeconds to meet its goal, or with none.
  void printTimeCounter(const std::string& subject, const std::string& counter, Goal limitSeconds) const {
    double value;
    if (!counterOf(subject, counter, value)) return;
    const double figure = value * 1e-6;
    printRow({subject + " " + counter, "-", formatSeconds(figure), "-", "-", "-",
              limitSeconds ? "< " + formatSeconds(*limitSeconds) : "-",
              limitSeconds ? std::optional<bool>(figure < *limitSeconds) : std::nullopt});
  }

 private:
  static void printRatioRow(const std::string& subject, const std::string& baseline, double a, double b,
                            const std::string& floor, Goal goal) {
    const double ratio = a / b;
    printRow({subject, baseline, formatSeconds(a), formatSeconds(b), floor, formatNumber(ratio),
              goal ? "<= " + formatNumber(*goal) : "-", goal ? std::optional<bool>(ratio <= *goal) : std::nullopt});
  }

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
