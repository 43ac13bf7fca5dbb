#pragma once
// One row of the summary table that scripts/bench prints at its end: every
// benchmark program writes its rows to standard output as tab-separated
// lines that start with "@row", and the script gathers them.
#include <cstdio>
#include <optional>
#include <string>

namespace halvbench {

// A time in seconds as the table shows it.
inline std::string formatSeconds(double seconds) {
  char text[32];
  if (seconds < 1e-3)
    std::snprintf(text, sizeof text, "%.1f us", seconds * 1e6);
  else if (seconds < 1.0)
    std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
  else
    std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

inline std::string formatNumber(double value, const char* format = "%.2f") {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Figures are already formatted; "-" where a column does not apply. A row
// without a goal (a figure shown for what it is) has goal "-" and no met.
struct TableRow {
  std::string subject;
  std::string baseline;
  std::string subjectFigure;
  std::string baselineFigure;
  std::string floorFigure;  // the raw loopback cost of the same exchanges
  std::string ratio;
  std::string goal;
  std::optional<bool> met;
};

inline void printRow(const TableRow& row) {
  std::printf("@row\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n", row.subject.c_str(), row.baseline.c_str(),
              row.subjectFigure.c_str(), row.baselineFigure.c_str(), row.floorFigure.c_str(), row.ratio.c_str(),
              row.goal.c_str(), !row.met ? "-" : *row.met ? "met" : "not met");
  std::fflush(stdout);
}

}  // namespace halvbench
