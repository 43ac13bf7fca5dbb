#include "IOThread.h"

namespace halv {

IOThread::IOThread() = default;

IOThread::IOThread(ReactorThreadImp* impl) : ReactorThread(impl) {}

IOThread::~IOThread() {
  // The loop may still read into the buffer: it goes only once the loop has ended.
  char* owned = buffer;
  buffer = nullptr;
  if (isCurrentThread()) {
    freeWhenLoopEnds([owned] { delete[] owned; });
    return;
  }
  stopAndWait();
  delete[] owned;
}

char* IOThread::recvBuffer() {
  if (!buffer) buffer = new char[kRecvBufferSize];
  return buffer;
}

}  // namespace halv
