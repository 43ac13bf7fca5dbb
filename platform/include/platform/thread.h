#pragma once
// Plain threads with a handle the caller waits on and closes, as the
// controller's discovery receive thread needs (Windows: CreateThread,
// WaitForSingleObject, CloseHandle).

namespace platform {

struct ThreadRecord;
using ThreadHandle = ThreadRecord*;

// Runs body(argument) on a new thread at once, with the system's default
// security and stack size. Null when the thread cannot be created.
ThreadHandle startThread(unsigned (*body)(void* argument), void* argument);

// Waits without a time-out until the thread has ended: 0 (WAIT_OBJECT_0)
// then, -1 (WAIT_FAILED) for a null handle. Any thread but the waited one.
int waitThread(ThreadHandle thread);

// Releases the handle (CloseHandle) once the thread has been waited for.
// Null is ignored.
void closeThread(ThreadHandle thread);

}  // namespace platform
