#include "platform/thread.h"

#include <pthread.h>

namespace platform {

struct ThreadRecord {
  pthread_t thread;
  unsigned (*body)(void*);
  void* argument;
  bool joined = false;
};

namespace {
void* trampoline(void* p) {
  auto* record = static_cast<ThreadRecord*>(p);
  record->body(record->argument);
  return nullptr;
}
}  // namespace

ThreadHandle startThread(unsigned (*body)(void*), void* argument) {
  auto* record = new ThreadRecord{pthread_t(), body, argument};
  if (pthread_create(&record->thread, nullptr, &trampoline, record) != 0) {
    delete record;
    return nullptr;
  }
  return record;
}

int waitThread(ThreadHandle thread) {
  if (!thread) return -1;
  // Like waiting on a thread handle again: a thread that was already waited
  // for has ended.
  if (!thread->joined) {
    if (pthread_join(thread->thread, nullptr) != 0) return -1;
    thread->joined = true;
  }
  return 0;
}

void closeThread(ThreadHandle thread) {
  if (!thread) return;
  if (!thread->joined) pthread_detach(thread->thread);
  delete thread;
}

}  // namespace platform
