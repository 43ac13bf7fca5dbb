#pragma once
// Captures every trace line with its level while it lives (the trace
// library's test sink). One capture at a time per process.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

namespace halvtest {

class TraceCapture {
 public:
  struct Line {
    int level;
    std::string text;
  };
  static constexpr int kAnyLevel = -1;

  TraceCapture();
  ~TraceCapture();
  TraceCapture(const TraceCapture&) = delete;
  TraceCapture& operator=(const TraceCapture&) = delete;

  std::vector<Line> lines() const;
  // Lines at level (or any level) whose text contains fragment.
  std::size_t count(int level, const std::string& fragment) const;
  bool contains(int level, const std::string& fragment) const { return count(level, fragment) > 0; }
  // Waits until count(level, fragment) >= n or the time-out passes.
  bool waitFor(int level, const std::string& fragment, std::chrono::milliseconds timeout = std::chrono::seconds(10),
               std::size_t n = 1) const;
  // Index of the first line at or after from that matches, or -1.
  long indexOf(int level, const std::string& fragment, std::size_t from = 0) const;
  void clear();
  // All lines, one per row with the level in front: for failure messages.
  std::string dump() const;

 private:
  static void sink(int level, const char* line, void* context);
  std::size_t countLocked(int level, const std::string& fragment) const;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<Line> captured;
};

}  // namespace halvtest
