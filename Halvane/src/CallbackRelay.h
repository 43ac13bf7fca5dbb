#pragma once
// Stands between one session and the controller: the session calls the
// relay (on the I/O thread), and the relay calls the controller only inside
// a guard of the controller's Liveness, so that no callback reaches a
// controller that is gone or going. The controller detaches the relay as it
// gives that session back, so that the session's later callbacks reach
// nobody. Shared by the session, which keeps it as its user, so it outlives
// the controller where needed.
//
// Detaching never waits: a callback of that session already under way (a
// host's notification may take as long as it likes) runs to its end. The
// controller tells such a callback from its current session's by
// forwarding(), the relay whose callback runs on the thread.
#include "ICallUser.h"
#include "IClientSessionUser.h"
#include "Liveness.h"

#include <boost/shared_ptr.hpp>

#include <atomic>

namespace halvane {

class CallbackRelay : public halv::IClientSessionUser, public halv::ICallUser {
 public:
  // The targets are the controller's, reached only while its tie holds.
  CallbackRelay(halv::Liveness::Tie controller, halv::IClientSessionUser* sessionTarget,
                halv::ICallUser* callTarget);

  // Any thread; at once. No callback of this session starts afterwards.
  void detach();
  // The relay whose callback is being forwarded on this thread, null
  // outside one.
  static const CallbackRelay* forwarding();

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
  // lives; the controller's guard is held for the whole callback.
  template <typename Target, typename Forward>
  void relay(Target* target, Forward forward);

  std::atomic<bool> attached{true};  // cleared by detach()
  const halv::Liveness::Tie controller;
  halv::IClientSessionUser* const sessionTarget;  // not owned
  halv::ICallUser* const callTarget;              // not owned
};

}  // namespace halvane
