#pragma once
// Stands between one session and the controller: the session calls the
// relay (on the I/O thread), the relay calls the controller while it is
// attached. The controller detaches a session's relay when it gives the
// session back or is destroyed, so that no late callback of that session
// reaches it. Shared by the session, which keeps it as its user, so it
// outlives the controller where needed.
#include "IClientSessionUser.h"
#include "ICallUser.h"

#include <mutex>

namespace halvane {

class CallbackRelay : public halv::IClientSessionUser, public halv::ICallUser {
 public:
  CallbackRelay(halv::IClientSessionUser* sessionTarget, halv::ICallUser* callTarget);

  // Any thread. Returns once no callback is on its way to the target any
  // more; from inside a callback (on the I/O thread) it returns at once and
  // the running callback is the last.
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
  // Held while a callback is forwarded; recursive, so that the target may
  // detach from inside its own callback.
  std::recursive_mutex lock;
  halv::IClientSessionUser* sessionTarget;  // not owned; null once detached
  halv::ICallUser* callTarget;              // not owned; null once detached
};

}  // namespace halvane
