#pragma once
// Counts every operator new of the program, so that a benchmark can print
// the allocations its subject makes. Replaces the global allocation
// operators: include it from exactly one source file of a benchmark program.
#include <atomic>
#include <cstdlib>
#include <new>

namespace halvbench {

inline std::atomic<long>& allocationCounter() {
  static std::atomic<long> counter{0};
  return counter;
}

// Any thread: allocations so far, by every thread of the program.
inline long allocationCount() { return allocationCounter().load(std::memory_order_relaxed); }

}  // namespace halvbench

namespace halvbench {

// Any thread: counts one allocation and makes it; null when out of memory.
inline void* countedAllocation(std::size_t n) noexcept {
  allocationCounter().fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

}  // namespace halvbench

// Every form a library may call, so that no block is made by one allocator
// and freed by the other (a sanitizer's operators stand in for those not
// replaced here). Kept out of line: inlined, the compiler would pair malloc
// and free across the replaced operators and warn of a mismatch that is
// none.
[[gnu::noinline]] void* operator new(std::size_t n) {
  if (void* p = halvbench::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new[](std::size_t n) {
  if (void* p = halvbench::countedAllocation(n)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  return halvbench::countedAllocation(n);
}
[[gnu::noinline]] void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  return halvbench::countedAllocation(n);
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
