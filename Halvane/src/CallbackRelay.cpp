#include "CallbackRelay.h"

namespace halvane {

CallbackRelay::CallbackRelay(halv::IClientSessionUser* sessionTarget, halv::ICallUser* callTarget)
    : sessionTarget(sessionTarget), callTarget(callTarget) {}

void CallbackRelay::detach() {
  std::lock_guard<std::recursive_mutex> guard(lock);
  sessionTarget = nullptr;
  callTarget = nullptr;
}

void CallbackRelay::onLogin(unsigned sessionId, unsigned extraId, const int& result) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (sessionTarget) sessionTarget->onLogin(sessionId, extraId, result);
}

void CallbackRelay::onError(const int& reason) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (sessionTarget) sessionTarget->onError(reason);
}

void CallbackRelay::onCallIn(boost::shared_ptr<halv::Call> call, int value1, int value2) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onCallIn(call, value1, value2);
}

void CallbackRelay::onCallAccepted(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onCallAccepted(call, media);
}

void CallbackRelay::onCallRejected(boost::shared_ptr<halv::Call> call, const int& status) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onCallRejected(call, status);
}

void CallbackRelay::onConnectCall(boost::shared_ptr<halv::Call> call, int value) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onConnectCall(call, value);
}

void CallbackRelay::onCallEnd(boost::shared_ptr<halv::Call> call, const int& reason) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onCallEnd(call, reason);
}

void CallbackRelay::onCallUpdate(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onCallUpdate(call, media);
}

void CallbackRelay::onRequestIFrame(boost::shared_ptr<halv::Call> call) {
  std::lock_guard<std::recursive_mutex> guard(lock);
  if (callTarget) callTarget->onRequestIFrame(call);
}

}  // namespace halvane
