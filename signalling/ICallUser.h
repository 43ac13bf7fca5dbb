#pragma once
#include "WendrowPdu.h"

#include <boost/shared_ptr.hpp>

namespace halv {

class Call;

// The call callbacks, implemented by the controller. The session calls the
// ICallUser given to createSession, on the I/O thread only, for every call
// of the session. Each gets its own share of the call.
class ICallUser {
 public:
  virtual void onCallIn(boost::shared_ptr<Call> call, int value1, int value2) = 0;  // never sent
  virtual void onCallAccepted(boost::shared_ptr<Call> call, const _MediaDesp& media) = 0;
  virtual void onCallRejected(boost::shared_ptr<Call> call, const int& status) = 0;
  virtual void onConnectCall(boost::shared_ptr<Call> call, int value) = 0;  // never sent
  virtual void onCallEnd(boost::shared_ptr<Call> call, const int& reason) = 0;
  virtual void onCallUpdate(boost::shared_ptr<Call> call, const _MediaDesp& media) = 0;
  virtual void onRequestIFrame(boost::shared_ptr<Call> call) = 0;
  virtual ~ICallUser() {}
};

}  // namespace halv
