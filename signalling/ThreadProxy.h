#pragma once
// Hands jobs to the I/O thread. A session makes one and shares it with its
// calls; it lives as long as any of them holds a share.
//
// The thread rule of the session and call operations that touch the
// network: on the I/O thread, act at once and return the work's result;
// elsewhere, bind the same operation with copies of its arguments, post it
// here and return 0. A job must keep alive what it will touch: calls bind a
// share of themselves (see CallAgent); a session's own jobs are ordered
// before its deletion, which is posted into the same queue.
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

 private:
  ReactorThread* thread;  // not owned
};

}  // namespace halv
