#pragma once
#include "ReactorThread.h"

#include <cstddef>

namespace halv {

// The process's I/O thread: a ReactorThread that also owns the one receive
// buffer shared by every connection of the thread.
class IOThread : public ReactorThread {
 public:
  static constexpr std::size_t kRecvBufferSize = 2097152;  // 2 MiB

  IOThread();
  explicit IOThread(ReactorThreadImp* impl);  // see ReactorThread
  // Stops the loop and waits for the thread before the buffer goes (see
  // ReactorThread's destructor for a thread deleted on itself).
  ~IOThread() override;

  // I/O thread only. Allocated on the first call; the same buffer afterwards.
  char* recvBuffer();

 private:
  char* buffer = nullptr;  // owned, kRecvBufferSize bytes once allocated
};

}  // namespace halv
