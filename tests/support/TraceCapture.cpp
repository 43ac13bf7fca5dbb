/*
 * Registers the object as the trace library's sink for its lifetime, stores the incoming lines
 * under one mutex and answers queries over them. The static callback finds its object through the
 * context pointer, then wakes waitFor(), which counts the matches again.
 */
#include "TraceCapture.h"

#include "FennickSink.h"

#include <sstream>

namespace halvtest {

TraceCapture::TraceCapture() { fennickSetSink(&TraceCapture::sink, this); }

TraceCapture::~TraceCapture() { fennickSetSink(nullptr, nullptr); }

void TraceCapture::sink(int level, const char* line, void* context) {
  auto* self = static_cast<TraceCapture*>(context);
  {
    std::lock_guard<std::mutex> guard(self->lock);
    // A null line is stored as empty text, because a std::string must not be built from a null
    // pointer.
    self->captured.push_back(Line{level, line ? line : ""});
  }
  // The guard's scope has ended, so a woken waiter can take the mutex at once.
  self->changed.notify_all();
}

std::vector<TraceCapture::Line> TraceCapture::lines() const {
  std::lock_guard<std::mutex> guard(lock);
  return captured;
}

// The caller holds the mutex: waitFor()'s predicate runs with it locked, and calling count() there
// would lock it twice. An empty fragment matches every text.
std::size_t TraceCapture::countLocked(int level, const std::string& fragment) const {
  std::size_t n = 0;
  for (const Line& l : captured)
    if ((level == kAnyLevel || l.level == level) && l.text.find(fragment) != std::string::npos) ++n;
  return n;
}

std::size_t TraceCapture::count(int level, const std::string& fragment) const {
  std::lock_guard<std::mutex> guard(lock);
  return countLocked(level, fragment);
}

bool TraceCapture::waitFor(int level, const std::string& fragment, std::chrono::milliseconds timeout,
                           std::size_t n) const {
  std::unique_lock<std::mutex> guard(lock);
  // The predicate is tested before the first wait, so lines captured earlier count too.
  return changed.wait_for(guard, timeout, [&] { return countLocked(level, fragment) >= n; });
}

long TraceCapture::indexOf(int level, const std::string& fragment, std::size_t from) const {
  std::lock_guard<std::mutex> guard(lock);
  for (std::size_t i = from; i < captured.size(); ++i) {
    const Line& l = captured[i];
    if ((level == kAnyLevel || l.level == level) && l.text.find(fragment) != std::string::npos)
      return static_cast<long>(i);
  }
  return -1;
}

void TraceCapture::clear() {
  std::lock_guard<std::mutex> guard(lock);
  captured.clear();
}

std::string TraceCapture::dump() const {
  std::lock_guard<std::mutex> guard(lock);
  std::ostringstream out;
  for (const Line& l : captured) out << l.level << ": " << l.text << "\n";
  return out.str();
}

}  // namespace halvtest
