#pragma once

namespace halv {

// A unit of work posted to the I/O thread. The thread runs it once and then
// releases it; release() deletes it through the virtual destructor.
class IEvent {
 public:
  virtual int run() = 0;  // the queue ignores the result
  virtual void release();
  virtual ~IEvent();
};

}  // namespace halv
