#include "FreedBytesWatch.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace halvtest {

namespace {

// Written only while no watch is armed and no freeing thread is past its
// look at armed; read by freeing threads that saw armed set.
char watched[FreedBytesWatch::kMaxBytes];
std::size_t watchedLength = 0;
std::atomic<bool> armed{false};
std::atomic<int> looking{0};  // freeing threads between their look at armed and the end of their search
std::atomic<unsigned long> hitCount{0};

void* allocate(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (!block) throw std::bad_alloc();
  return block;
}

void giveBack(void* block) noexcept {
  if (!block) return;
  looking.fetch_add(1);
  if (armed.load()) {
    const char* begin = static_cast<const char*>(block);
    const char* end = begin + allocatedSize(block);
    if (std::search(begin, end, watched, watched + watchedLength) != end) hitCount.fetch_add(1);
  }
  looking.fetch_sub(1);
  std::free(block);
}

}  // namespace

FreedBytesWatch::FreedBytesWatch(const std::string& bytes) {
  // A search of the previous watch may still run: a few microseconds.
  for (int i = 0; i < 1000000 && looking.load() != 0; ++i) std::this_thread::yield();
  watchedLength = std::min(bytes.size(), kMaxBytes);
  std::memcpy(watched, bytes.data(), watchedLength);
  hitCount.store(0);
  armed.store(watchedLength != 0);
}

FreedBytesWatch::~FreedBytesWatch() { armed.store(false); }

unsigned long FreedBytesWatch::hits() const { return hitCount.load(); }

}  // namespace halvtest

// The replaceable global forms, all of them, so that every block the
// program's code news is one that malloc gave and giveBack may search.
void* operator new(std::size_t size) { return halvtest::allocate(size); }
void* operator new[](std::size_t size) { return halvtest::allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return std::malloc(size != 0 ? size : 1); }
void operator delete(void* block) noexcept { halvtest::giveBack(block); }
void operator delete[](void* block) noexcept { halvtest::giveBack(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { halvtest::giveBack(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { halvtest::giveBack(block); }
void operator delete(void* block, std::size_t) noexcept { halvtest::giveBack(block); }
void operator delete[](void* block, std::size_t) noexcept { halvtest::giveBack(block); }
