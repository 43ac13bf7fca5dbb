#include "ReactorThread.h"

#include "ReactorThreadImp.h"
#include "ResultCodes.h"

#include <cstdio>
#include <cstdlib>

namespace halv {

ReactorThread::ReactorThread() : impl(new ReactorThreadImp) {}

ReactorThread::ReactorThread(ReactorThreadImp* impl) : impl(impl) {}

ReactorThread::~ReactorThread() {
  if (impl && impl->isCurrentThread())
    ReactorThreadImp::deleteWhenLoopEnds(impl, std::move(afterLoop));
  else
    delete impl;
  impl = nullptr;
}

void ReactorThread::stopAndWait() {
  if (impl) impl->stopAndJoin();
}

// The work runs only if the destructor then finds itself on the I/O thread; otherwise it is
// dropped unrun.
void ReactorThread::freeWhenLoopEnds(std::function<void()> work) { afterLoop.push_back(std::move(work)); }

int ReactorThread::start(bool wait) { return impl ? impl->start(wait) : ERR_NULL; }

int ReactorThread::stop() { return impl ? impl->stop() : ERR_NULL; }

long ReactorThread::scheduleTimer(ACE_Event_Handler* handler, const void* act, const ACE_Time_Value& delay,
                                  bool repeat) {
  // ERR_NULL is -2, so it cannot pass for a timer id.
  return impl ? impl->scheduleTimer(handler, act, delay, repeat) : ERR_NULL;
}

int ReactorThread::cancelTimer(long timerId) { return impl ? impl->cancelTimer(timerId) : ERR_NULL; }

int ReactorThread::runEventLoop() { return impl ? impl->runEventLoop() : ERR_NULL; }

int ReactorThread::postEvent(IEvent* event) { return impl ? impl->postEvent(event) : ERR_NULL; }

ACE_Reactor* ReactorThread::reactor() const { return impl ? impl->reactor : nullptr; }

bool ReactorThread::isCurrentThread() const { return impl && impl->isCurrentThread(); }

void ReactorThread::assertInLoopThread(const char* function) const {
  if (!impl || !impl->loopAlive() || isCurrentThread()) return;
  std::fprintf(stderr, "halv: %s called off the I/O thread while its loop runs\n", function);
  std::abort();
}

}  // namespace halv
