#pragma once
// Stands between one session and the controller: the session calls the
// relay (on the I/O thread), and the relay calls the controller only inside
// a guard of the controller's Liveness, so that no callback reaches a
// controller that is gone or going. A relay also has a Liveness of its own:
// the controller detaches the relay as it gives that session back, so that
// the session's late answers change nothing. Shared by the session, which
// keeps it as its user, so it outlives the controller where needed.
#include "ICallUser.h"
#include "IClientSessionUser.h"
#include "Liveness.h"

#include <boost/shared_ptr.hpp>

namespace halvane {

class CallbackRelay : public halv::IClientSessionUser, public halv::ICallUser {
 public:
  // The targets are the controller's, reached only while its tie holds.
  CallbackRelay(halv::Liveness::Tie controller, halv::IClientSessionUser* sessionTarget,
                halv::ICallUser* callTarget);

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
  // Runs forward(target) while this relay is attached and the controller
  // lives; the guards are held for the whole callback.
  template <typename Target, typename Forward>
  void relay(Target* target, Forward forward);

  halv::Liveness attached;            // closed by detach()
  const halv::Liveness::Tie controller;
  halv::IClientSessionUser* const sessionTarget;  // not owned
  halv::ICallUser* const callTarget;              // not owned
};

}  // namespace halvane
