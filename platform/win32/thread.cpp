#include "platform/thread.h"

#include <windows.h>

namespace platform {

struct ThreadRecord {
  HANDLE handle;
};

namespace {

// What the new thread runs; owned by that thread, so that the caller may
// close its handle before the thread has even started.
struct ThreadStart {
  unsigned (*body)(void*);
  void* argument;
};

DWORD WINAPI trampoline(LPVOID p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  return start.body(start.argument);
}

}  // namespace

ThreadHandle startThread(unsigned (*body)(void*), void* argument) {
  auto* start = new ThreadStart{body, argument};
  HANDLE handle = CreateThread(nullptr, 0, &trampoline, start, 0, nullptr);
  if (!handle) {
    delete start;
    return nullptr;
  }
  return new ThreadRecord{handle};
}

int waitThread(ThreadHandle thread) {
  if (!thread) return static_cast<int>(WAIT_FAILED);
  return static_cast<int>(WaitForSingleObject(thread->handle, INFINITE));
}

void closeThread(ThreadHandle thread) {
  if (!thread) return;
  CloseHandle(thread->handle);
  delete thread;
}

}  // namespace platform
