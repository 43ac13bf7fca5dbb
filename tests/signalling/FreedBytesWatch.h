#pragma once
// Looks into the memory that the program gives back to the heap, for a test
// that a secret leaves no copy behind. A program linked with
// FreedBytesWatch.cpp has the global operator new and delete replaced by
// plain malloc and free; while a watch is armed, every block given back
// through delete is searched for the watched bytes before it is freed.
//
// Only what this program's own code deletes is seen: libraries that free
// through their own runtime (a Windows DLL's) are not. One watch at a time;
// any thread may free meanwhile.
#include <cstddef>
#include <string>

namespace halvtest {

class FreedBytesWatch {
 public:
  // Arms the watch for bytes (at most kMaxBytes of them).
  explicit FreedBytesWatch(const std::string& bytes);
  ~FreedBytesWatch();  // disarms it
  FreedBytesWatch(const FreedBytesWatch&) = delete;
  FreedBytesWatch& operator=(const FreedBytesWatch&) = delete;

  static constexpr std::size_t kMaxBytes = 256;

  // Blocks given back so far that held the bytes.
  unsigned long hits() const;
};

// The usable size of a block that malloc gave (one source per system).
std::size_t allocatedSize(void* block);

}  // namespace halvtest
