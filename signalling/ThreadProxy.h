#pragma once
// Hands jobs to the I/O thread. A session makes one and shares it with its
// calls; it lives as long as any of them holds a share.
//
// The thread rule of the session and call operations that touch the
// network is runInLoop: on the I/O thread, act at once and return the work's
// result; elsewhere, post the work (bound with copies of its arguments) and
// return 0. A job never reaches a freed object: it either checks its
// object's Liveness tie (Liveness::guarded, the sessions) or holds a share of
// it (the calls); see Liveness.h.
#include "IEvent.h"

#include <boost/function.hpp>

namespace halv {

class ReactorThread;

class ThreadProxy {
 public:
  // The event that carries one job through the I/O thread's queue; the job
  // and the argument copies bound into it go with the event.
  class ProxyEvent : public IEvent {
   public:
    explicit ProxyEvent(boost::function<void()> job);
    int run() override;  // I/O thread

   private:
    boost::function<void()> job;
  };

  explicit ThreadProxy(ReactorThread* thread);

  // Any thread. The job runs once on the I/O thread, in posting order. When
  // the thread cannot take it (never started), the job is dropped at once,
  // with whatever it holds.
  void post(boost::function<void()> job);

  // Any thread. On the I/O thread runs job at once and returns its result.
  // Elsewhere runs beforePosting (when given) on the calling thread, posts
  // job (whose result is then dropped) and returns 0.
  int runInLoop(boost::function<int()> job, const boost::function<void()>& beforePosting = {});

  // Any thread; takes no lock.
  bool isCurrentThread() const;

 private:
  ReactorThread* thread;  // not owned
};

}  // namespace halv
