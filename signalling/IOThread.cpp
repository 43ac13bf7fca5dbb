#include "IOThread.h"

namespace halv {

IOThread::IOThread() = default;

IOThread::IOThread(ReactorThreadImp* impl) : ReactorThread(impl) {}

IOThread::~IOThread() {
  delete[] buffer;
  buffer = nullptr;
}

char* IOThread::recvBuffer() {
  if (!buffer) buffer = new char[kRecvBufferSize];
  return buffer;
}

}  // namespace halv
