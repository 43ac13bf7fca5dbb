#pragma once
// Trace line convention: every line is one trace() call whose format starts
// with "%s:%d (%s) ", followed by the source text, the line number and the
// qualified function text, then the message's own arguments.
#include "Fennick.h"

#include <cstdint>

#define HALV_TRACE(level, source, function, format, ...) \
  ::trace((level), "%s:%d (%s) " format, (source), __LINE__, (function), ##__VA_ARGS__)

namespace halv {

// Trace levels; a lower number is more severe.
enum TraceLevel : int {
  TRACE_ERROR = 2,
  TRACE_WARNING = 3,
  TRACE_INFO = 4,
  TRACE_DEBUG = 5,
  TRACE_DETAIL = 6,
};

// Values printed with "%d" or "%x" in trace lines are 32-bit: thread ids and
// object addresses are cut to their low 32 bits on 64-bit hosts.
// (A C-style conversion, because handles are integers on some systems and
// pointers on others.)
template <typename T>
inline int traceInt(T value) {
  return static_cast<int>((std::uintptr_t)(value));
}
inline unsigned traceAddress(const void* p) {
  return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(p));
}

}  // namespace halv
