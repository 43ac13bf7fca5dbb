#include "CallbackRelay.h"

namespace halvane {

CallbackRelay::CallbackRelay(boost::shared_ptr<CallbackGate> gate) : gate(gate) {}

void CallbackRelay::detach() {
  std::lock_guard<std::recursive_mutex> guard(gate->lock);
  attached = false;
}

halv::IClientSessionUser* CallbackRelay::sessionTarget() { return attached ? gate->sessionTarget : nullptr; }

halv::ICallUser* CallbackRelay::callTarget() { return attached ? gate->callTarget : nullptr; }

#define RELAY_SESSION(call)                                   \
  std::lock_guard<std::recursive_mutex> guard(gate->lock);    \
  if (halv::IClientSessionUser* target = sessionTarget()) target->call

#define RELAY_CALL(call)                                      \
  std::lock_guard<std::recursive_mutex> guard(gate->lock);    \
  if (halv::ICallUser* target = callTarget()) target->call

void CallbackRelay::onLogin(unsigned sessionId, unsigned extraId, const int& result) {
  RELAY_SESSION(onLogin(sessionId, extraId, result));
}

void CallbackRelay::onError(const int& reason) { RELAY_SESSION(onError(reason)); }

void CallbackRelay::onCallIn(boost::shared_ptr<halv::Call> call, int value1, int value2) {
  RELAY_CALL(onCallIn(call, value1, value2));
}

void CallbackRelay::onCallAccepted(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  RELAY_CALL(onCallAccepted(call, media));
}

void CallbackRelay::onCallRejected(boost::shared_ptr<halv::Call> call, const int& status) {
  RELAY_CALL(onCallRejected(call, status));
}

void CallbackRelay::onConnectCall(boost::shared_ptr<halv::Call> call, int value) { RELAY_CALL(onConnectCall(call, value)); }

void CallbackRelay::onCallEnd(boost::shared_ptr<halv::Call> call, const int& reason) {
  RELAY_CALL(onCallEnd(call, reason));
}

void CallbackRelay::onCallUpdate(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  RELAY_CALL(onCallUpdate(call, media));
}

void CallbackRelay::onRequestIFrame(boost::shared_ptr<halv::Call> call) { RELAY_CALL(onRequestIFrame(call)); }

}  // namespace halvane
