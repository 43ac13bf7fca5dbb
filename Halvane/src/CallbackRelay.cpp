#include "CallbackRelay.h"

namespace halvane {

CallbackRelay::CallbackRelay(halv::Liveness::Tie controller, halv::IClientSessionUser* sessionTarget,
                             halv::ICallUser* callTarget)
    : controller(controller), sessionTarget(sessionTarget), callTarget(callTarget) {}

namespace {

thread_local const CallbackRelay* forwardingNow = nullptr;

// Marks the relay forwarding on this thread, and restores the one before it
// (a callback's write may close the session and so nest further callbacks).
class Forwarding {
 public:
  explicit Forwarding(const CallbackRelay* relay) : before(forwardingNow) { forwardingNow = relay; }
  ~Forwarding() { forwardingNow = before; }
  Forwarding(const Forwarding&) = delete;
  Forwarding& operator=(const Forwarding&) = delete;

 private:
  const CallbackRelay* const before;
};

}  // namespace

void CallbackRelay::detach() { attached.store(false); }

const CallbackRelay* CallbackRelay::forwarding() { return forwardingNow; }

template <typename Target, typename Forward>
void CallbackRelay::relay(Target* target, Forward forward) {
  if (!attached.load()) return;
  halv::Liveness::Guard alive(controller);
  if (!alive) return;
  Forwarding scope(this);
  forward(target);
}

void CallbackRelay::onLogin(unsigned sessionId, unsigned extraId, const int& result) {
  relay(sessionTarget, [&](halv::IClientSessionUser* t) { t->onLogin(sessionId, extraId, result); });
}

// The controller's onError detaches this same relay while both guards are held here, so detach()
// must not wait for the callback it runs in.
void CallbackRelay::onError(const int& reason) {
  relay(sessionTarget, [&](halv::IClientSessionUser* t) { t->onError(reason); });
}

void CallbackRelay::onCallIn(boost::shared_ptr<halv::Call> call, int value1, int value2) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onCallIn(call, value1, value2); });
}

void CallbackRelay::onCallAccepted(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onCallAccepted(call, media); });
}

void CallbackRelay::onCallRejected(boost::shared_ptr<halv::Call> call, const int& status) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onCallRejected(call, status); });
}

void CallbackRelay::onConnectCall(boost::shared_ptr<halv::Call> call, int value) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onConnectCall(call, value); });
}

void CallbackRelay::onCallEnd(boost::shared_ptr<halv::Call> call, const int& reason) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onCallEnd(call, reason); });
}

void CallbackRelay::onCallUpdate(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onCallUpdate(call, media); });
}

void CallbackRelay::onRequestIFrame(boost::shared_ptr<halv::Call> call) {
  relay(callTarget, [&](halv::ICallUser* t) { t->onRequestIFrame(call); });
}

}  // namespace halvane
