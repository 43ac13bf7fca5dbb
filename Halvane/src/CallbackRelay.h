#pragma once
// Stands between one session and the controller: the session calls the
// relay (on the I/O thread), the relay calls the controller through the
// controller's gate while the relay is attached. The controller detaches a
// session's relay when it gives the session back, so that no late callback
// of that session reaches it. Shared by the session, which keeps it as its
// user, so it outlives the controller where needed.
#include "CallbackGate.h"
#include "IClientSessionUser.h"
#include "ICallUser.h"

#include <boost/shared_ptr.hpp>

namespace halvane {

class CallbackRelay : public halv::IClientSessionUser, public halv::ICallUser {
 public:
  explicit CallbackRelay(boost::shared_ptr<CallbackGate> gate);

  // Any thread. Returns once no callback of this session is on its way any
  // more; from inside a callback it returns at once and that one is the last.
  void detach();

  void onLogin(unsigned sessionId, unsigned extraId, const int& result) override;
  void onError(const int& reason) override;
  void onCallIn(boost::shared_ptr<halv::Call> call, int value1, int value2) override;
  void onCallAccepted(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) override;
  void onCallRejected(boost::shared_ptr<halv::Call> call, const int& status) override;
  void onConnectCall(boost::shared_ptr<halv::Call> call, int value) override;
  void onCallEnd(boost::shared_ptr<halv::Call> call, const int& reason) override;
  void onCallUpdate(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) override;
  void onRequestIFrame(boost::shared_ptr<halv::Call> call) override;

 private:
  halv::IClientSessionUser* sessionTarget();  // with the gate's lock held
  halv::ICallUser* callTarget();

  boost::shared_ptr<CallbackGate> gate;
  bool attached = true;  // guarded by the gate's lock
};

}  // namespace halvane
