#include "ThreadProxy.h"

#include "ReactorThread.h"

namespace halv {

ThreadProxy::ProxyEvent::ProxyEvent(boost::function<void()> job) : job(job) {}

int ThreadProxy::ProxyEvent::run() {
  job();
  return 0;
}

ThreadProxy::ThreadProxy(ReactorThread* thread) : thread(thread) {}

void ThreadProxy::post(boost::function<void()> job) {
  auto* event = new ProxyEvent(job);
  // A refused event would never run nor be released: free it now, so that
  // nothing it keeps alive outlives its purpose.
  if (!thread || thread->postEvent(event) != 0) delete event;
}

int ThreadProxy::runInLoop(boost::function<int()> job, const boost::function<void()>& beforePosting) {
  if (isCurrentThread()) return job();
  if (beforePosting) beforePosting();
  post(job);
  return 0;
}

bool ThreadProxy::isCurrentThread() const { return thread && thread->isCurrentThread(); }

}  // namespace halv
