// The trace library stand-in: configuration from a properties file, level
// filtering, the address conversion and concurrent use.
#include "Fennick.h"
#include "TraceCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using halvtest::TraceCapture;

namespace {

// A file that cannot be opened gives an empty string, so the checks for expected lines fail
// instead of the read.
std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The process id keeps test runs at the same time apart, as in /tmp/fennick_test_4711_out.log. An
// empty TMPDIR counts as unset.
std::string tempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  std::string base = dir && *dir ? dir : "/tmp";
  return base + "/fennick_test_" + std::to_string(::getpid()) + "_" + name;
}

}  // namespace

TEST(Fennick, PropertiesFileFiltersByModuleLevel) {
  std::string logPath = tempPath("out.log");
  std::string configPath = tempPath("log.properties");
  {
    // The inner block closes the stream, and so flushes it, before the file is read as
    // configuration.
    std::ofstream config(configPath);
    config << "log4cplus.rootLogger=OFF\n"
              "log4cplus.logger.vexo_halv=INFO, FILE\n"
              "log4cplus.appender.FILE=log4cplus::FileAppender\n"
              "log4cplus.appender.FILE.File="
           << logPath
           << "\n"
              "log4cplus.appender.FILE.ImmediateFlush=true\n"
              "log4cplus.appender.FILE.layout=log4cplus::PatternLayout\n"
              "log4cplus.appender.FILE.layout.ConversionPattern=%p %m%n\n";
  }
  ASSERT_EQ(0, logModuleInitByConfigFile(configPath.c_str(), "vexo_halv"));
  // Levels 2, 3 and 4 are written as ERROR, WARN and INFO. With the module at INFO, 5 and 6 are
  // dropped.
  for (int level = 2; level <= 6; ++level) trace(level, "line at %d", level);
  // The appender still has the log open here; ImmediateFlush=true is what makes its lines readable
  // already.
  std::string log = readFile(logPath);
  EXPECT_NE(std::string::npos, log.find("ERROR line at 2"));
  EXPECT_NE(std::string::npos, log.find("WARN line at 3"));
  EXPECT_NE(std::string::npos, log.find("INFO line at 4"));
  EXPECT_EQ(std::string::npos, log.find("line at 5"));
  EXPECT_EQ(std::string::npos, log.find("line at 6"));
  // Back to the default for the other tests.
  EXPECT_EQ(-1, logModuleInitByConfigFile("no-such-file.properties", "vexo_halv"));
  std::remove(logPath.c_str());
  std::remove(configPath.c_str());
}

TEST(Fennick, MissingConfigurationFallsBackWithoutCrashing) {
  EXPECT_EQ(-1, logModuleInitByConfigFile("does-not-exist.properties", "vexo_halv"));
  EXPECT_EQ(-1, logModuleInitByConfigFile(nullptr, nullptr));
  // Tracing keeps working after a failed configuration. Only a null format is turned down with -1.
  EXPECT_EQ(0, trace(2, "%s", "after a missing configuration"));
  EXPECT_EQ(-1, trace(2, nullptr));
}

TEST(Fennick, SinkSeesEveryLevelAndTheAddressConversion) {
  TraceCapture capture;
  int object = 0;
  // The conversions after %@ check that it uses up exactly one argument: otherwise 50 and "it"
  // would be read from the wrong place.
  trace(6, "obj %@ and %d%% of %s", static_cast<void*>(&object), 50, "it");
  char expected[64];
  // The text of %p differs between platforms, so the expected line is built with the same
  // conversion.
  std::snprintf(expected, sizeof expected, "obj %p and 50%% of it", static_cast<void*>(&object));
  ASSERT_EQ(1u, capture.lines().size());
  EXPECT_EQ(6, capture.lines()[0].level);
  EXPECT_EQ(std::string(expected), capture.lines()[0].text);
}

TEST(Fennick, TraceFunCarriesTagAndLevel) {
  TraceCapture capture;
  char message[] = "frame sent";
  trace_fun(5, "quorrel", message);
  // A null tag and message must still produce a line at the given level; its text is left open.
  trace_fun(3, nullptr, nullptr);
  ASSERT_EQ(2u, capture.lines().size());
  EXPECT_EQ(5, capture.lines()[0].level);
  EXPECT_EQ("[quorrel] frame sent", capture.lines()[0].text);
  EXPECT_EQ(3, capture.lines()[1].level);
}

TEST(Fennick, LongLinesAreWrittenWhole) {
  TraceCapture capture;
  std::string big(5000, 'x');
  // The closing "!" sits behind 5000 characters, so a cut at the end would show.
  trace(4, "%s!", big.c_str());
  ASSERT_EQ(1u, capture.lines().size());
  EXPECT_EQ(big + "!", capture.lines()[0].text);
}

TEST(Fennick, ConcurrentTracingAndReconfigurationLoseNoLine) {
  TraceCapture capture;
  constexpr int kThreads = 8;
  constexpr int kLines = 2000;
  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable is captured by value, since a reference would change under the running
    // threads.
    writers.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int i = 0; i < kLines; ++i) trace(5, "writer %d line %d", t, i);
    });
  }
  std::thread configurer([&] {
    while (!go) std::this_thread::yield();
    // Each call fails and falls back to the default, so the setup is replaced again and again
    // while the writers trace.
    for (int i = 0; i < 20; ++i) logModuleInitByConfigFile("missing.properties", "vexo_halv");
  });
  go = true;
  for (auto& w : writers) w.join();
  configurer.join();
  // Counted after all joins: 8 threads with 2000 lines each make 16000.
  EXPECT_EQ(static_cast<std::size_t>(kThreads * kLines), capture.count(5, "writer "));
}
