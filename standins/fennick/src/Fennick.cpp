#include "Fennick.h"
#include "FennickSink.h"

#include <log4cplus/configurator.h>
#include <log4cplus/consoleappender.h>
#include <log4cplus/hierarchy.h>
#include <log4cplus/initializer.h>
#include <log4cplus/layout.h>
#include <log4cplus/logger.h>
#include <log4cplus/loggingmacros.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace {

// Process-wide state. Never destroyed: threads may trace while the process
// exits; after exit has begun tracing becomes a no-op (see closeAtExit).
struct TraceState {
  std::once_flag setUp;
  std::shared_mutex lock;  // shared by writers of lines, exclusive for (re)configuration
  bool closed = false;
  log4cplus::Logger logger;
  FennickSink sink = nullptr;
  void* sinkContext = nullptr;
  // Lines above this level are dropped before any lock or formatting, unless
  // a sink wants every line. Kept in step with the configuration.
  std::atomic<int> highestEnabledLevel{6};
  std::atomic<bool> sinkInstalled{false};
};

TraceState& state() {
  static TraceState* s = new TraceState;
  return *s;
}

void closeAtExit() {
  TraceState& s = state();
  std::unique_lock<std::shared_mutex> guard(s.lock);
  s.closed = true;
}

void applyDefaultConfiguration();

log4cplus::LogLevel toLog4cplus(int level);

// Caller holds the exclusive lock, after (re)configuring.
void refreshHighestEnabledLevel(TraceState& s) {
  int highest = 1;
  for (int level = 2; level <= 6; ++level)
    if (s.logger.isEnabledFor(toLog4cplus(level))) highest = level;
  s.highestEnabledLevel.store(highest, std::memory_order_relaxed);
}


// Once per process, before the first line or configuration.
void ensureLog4cplus(TraceState& s) {
  std::call_once(s.setUp, [&s] {
    log4cplus::initialize();
    // Registered after log4cplus set itself up, so it runs before log4cplus
    // tears itself down at exit.
    std::atexit(closeAtExit);
    std::unique_lock<std::shared_mutex> guard(s.lock);
    applyDefaultConfiguration();
    s.logger = log4cplus::Logger::getInstance(LOG4CPLUS_TEXT("vexo_halv"));
    refreshHighestEnabledLevel(s);
  });
}

void applyDefaultConfiguration() {
  log4cplus::SharedAppenderPtr console(new log4cplus::ConsoleAppender(true /*stderr*/, true /*flush*/));
  console->setLayout(std::unique_ptr<log4cplus::Layout>(
      new log4cplus::PatternLayout(LOG4CPLUS_TEXT("%D{%H:%M:%S.%q} %-5p %c - %m%n"))));
  log4cplus::Logger root = log4cplus::Logger::getRoot();
  root.addAppender(console);
  root.setLogLevel(log4cplus::WARN_LOG_LEVEL);
}

log4cplus::LogLevel toLog4cplus(int level) {
  if (level <= 1) return log4cplus::FATAL_LOG_LEVEL;
  switch (level) {
    case 2: return log4cplus::ERROR_LOG_LEVEL;
    case 3: return log4cplus::WARN_LOG_LEVEL;
    case 4: return log4cplus::INFO_LOG_LEVEL;
    case 5: return log4cplus::DEBUG_LOG_LEVEL;
    default: return log4cplus::TRACE_LOG_LEVEL;
  }
}

// "%@" is this library's address conversion; printf knows it as "%p".
// Returns false when the format has none (the original can be used as is).
bool translateFormat(const char* format, std::string& out) {
  bool changed = false;
  for (const char* p = format; *p; ++p) {
    if (*p == '%' && p[1] == '%') {
      out += "%%";
      ++p;
    } else if (*p == '%' && p[1] == '@') {
      out += "%p";
      ++p;
      changed = true;
    } else {
      out += *p;
    }
  }
  return changed;
}

std::string formatLine(const char* format, va_list args) {
  std::string translated;
  const char* fmt = translateFormat(format, translated) ? translated.c_str() : format;
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, fmt, copy);
  va_end(copy);
  if (n < 0) return std::string("(bad trace format) ") + format;
  if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
  std::vector<char> big(static_cast<size_t>(n) + 1);
  std::vsnprintf(big.data(), big.size(), fmt, args);
  return std::string(big.data(), static_cast<size_t>(n));
}

void writeLine(TraceState& s, int level, const std::string& line) {
  log4cplus::LogLevel ll = toLog4cplus(level);
  if (s.logger.isEnabledFor(ll)) s.logger.forcedLog(ll, line);
  if (s.sink) s.sink(level, line.c_str(), s.sinkContext);
}

}  // namespace

extern "C" FENNICK_API int logModuleInitByConfigFile(const char* configFile, const char* moduleName) {
  TraceState& s = state();
  ensureLog4cplus(s);
  std::unique_lock<std::shared_mutex> guard(s.lock);
  if (s.closed) return -1;
  log4cplus::Logger::getDefaultHierarchy().resetConfiguration();
  int result = -1;
  if (configFile && std::ifstream(configFile).good()) {
    log4cplus::PropertyConfigurator::doConfigure(LOG4CPLUS_C_STR_TO_TSTRING(configFile));
    result = 0;
  } else {
    applyDefaultConfiguration();
  }
  const char* module = (moduleName && *moduleName) ? moduleName : "vexo_halv";
  s.logger = log4cplus::Logger::getInstance(LOG4CPLUS_C_STR_TO_TSTRING(module));
  refreshHighestEnabledLevel(s);
  return result;
}

extern "C" FENNICK_API int trace(int level, const char* format, ...) {
  if (!format) return -1;
  TraceState& s = state();
  if (level > s.highestEnabledLevel.load(std::memory_order_relaxed) && !s.sinkInstalled.load(std::memory_order_relaxed))
    return 0;
  ensureLog4cplus(s);  // lines written before any configuration get the default
  std::shared_lock<std::shared_mutex> guard(s.lock);
  if (s.closed) return -1;
  if (!s.sink && !s.logger.isEnabledFor(toLog4cplus(level))) return 0;
  va_list args;
  va_start(args, format);
  std::string line = formatLine(format, args);
  va_end(args);
  writeLine(s, level, line);
  return 0;
}

extern "C" FENNICK_API void trace_fun(unsigned int level, const char* tag, char* message) {
  std::string line;
  if (tag && *tag) line.append("[").append(tag).append("] ");
  if (message) line.append(message);
  trace(static_cast<int>(level), "%s", line.c_str());
}

extern "C" FENNICK_API void fennickSetSink(FennickSink sink, void* context) {
  TraceState& s = state();
  ensureLog4cplus(s);
  std::unique_lock<std::shared_mutex> guard(s.lock);
  s.sink = sink;
  s.sinkContext = context;
  s.sinkInstalled.store(sink != nullptr, std::memory_order_relaxed);
}
