#include "Halvane.h"

#include "CallbackRelay.h"
#include "ControllerSettings.h"
#include "ControllerTrace.h"
#include "DottedAddress.h"
#include "MediaDescriptions.h"
#include "MirrorProfile.h"
#include "QuorrelIntf.h"
#include "ServerDiscovery.h"

#include "ResultCodes.h"
#include "SecretWipe.h"
#include "ServerAddr.h"

#include "platform/computer_name.h"
#include "platform/ipv4.h"

#include <boost/make_shared.hpp>

#include <cstring>

using halvane::CallbackRelay;
using halvane::ReplyWait;

namespace {

constexpr std::uint16_t kFirstDiscoveryPort = 8090;

}  // namespace

Halvane::Halvane(HalvaneNotify* notify)
    : notify(notify),
      sessionManager(halv::ClientSessionManager::instance()),  // before any socket: it starts Windows Sockets
      adapter(createQuorrel()),
      replyTimeoutSeconds(halvane::ControllerSettings::kDefaultReplyTimeoutSeconds) {
  std::memset(&state.mediaConfig, 0, sizeof state.mediaConfig);
  HV_TRACE(4, "Halvane", "");
  adapter->initMedia();
  discovery.reset(new halvane::ServerDiscovery(notify, kFirstDiscoveryPort));
}

Halvane::~Halvane() {
  // A host call waiting for the server (on a host thread, on the discovery
  // thread, or inside a notification that the close below would wait for)
  // returns ERR_CONNECTION now, and is gone before anything it uses; a call
  // made from now on returns it at once.
  replies.close();
  // No session or call callback reaches this object from here on, nor is
  // one still running on another thread.
  liveness.close();
  // The adapter streams to the server and reads mediaConfig while it runs.
  if (adapter->isMediaRunning()) adapter->stopMedia();
  // Its receive thread uses the notify; it ends (or, when this runs on that
  // thread, is told to end) before the controller goes.
  discovery.reset();
  State was = dropSession();
  if (was.call && was.session) was.session->destroyCall(was.call);
  // Letting the last shares go gives the session back (destroySession).
}

std::uint32_t Halvane::parseDottedAddress(const char* text) { return halvane::parseDottedAddress(text); }

std::uint16_t Halvane::discoveryPort() const { return discovery->port(); }

// ---- discovery ----

int Halvane::startServerDetecting() {
  int rc = discovery->broadcast();
  if (rc != 0) stopServerDetecting();
  return rc;
}

int Halvane::detectServer(const ServerInfo* server) { return discovery->probe(server); }

int Halvane::stopServerDetecting() { return discovery->stop(); }

// ---- session and call state ----

Halvane::State Halvane::snapshot() {
  std::lock_guard<std::mutex> guard(stateLock);
  return state;
}

template <typename Edit>
void Halvane::change(Edit edit) {
  std::lock_guard<std::mutex> guard(stateLock);
  edit(state);
}

Halvane::State Halvane::dropSession(const CallbackRelay* onlyOf) {
  State was;
  change([&](State& s) {
    if (onlyOf && s.relay.get() != onlyOf) return;
    was.session.swap(s.session);
    was.call.swap(s.call);
    was.relay.swap(s.relay);
  });
  if (was.relay) was.relay->detach();
  return was;
}

bool Halvane::fromCurrentSession(const State& s) {
  return s.relay && s.relay.get() == CallbackRelay::forwarding();
}

int Halvane::awaitReply(unsigned serial, const CallbackRelay* session, const char* function, const char* what) {
  unsigned seconds = replyTimeoutSeconds;
  int result = replies.await(serial, seconds);
  if (result != ReplyWait::kTimedOut) return result;
  HALV_TRACE(2, "src\\Halvane", function, "no answer to the %s within %d s", what, static_cast<int>(seconds));
  dropSession(session);
  return halv::ERR_CONNECTION;
}

// ---- login and mirroring ----

int Halvane::connectServer(const char* ip, unsigned short port) {
  ReplyWait::Caller caller(replies);
  if (!caller) return halv::ERR_CONNECTION;  // the controller is being deleted
  // The login and the media must reach one host: only the one text form
  // that every reader takes alike.
  if (!halvane::isCanonicalDottedAddress(ip)) {
    HV_TRACE(2, "connectServer", "address text of %d characters is not a dotted IPv4 address",
             ip ? static_cast<int>(std::strlen(ip)) : -1);
    return halv::ERR_FAILED;
  }
  change([&](State& s) { s.serverIp = ip; });
  halv::ServerAddr address{1, parseDottedAddress(ip), port, 1};
  auto newRelay = boost::make_shared<CallbackRelay>(liveness.tie(), this, this);

  bool wasMirroring = adapter->isMediaRunning() != 0;
  if (wasMirroring) stopMirror();
  dropSession();  // the old session and its call go back

  halv::ClientSessionManager* manager = sessionManager;
  halv::ClientSession* created = manager->createSession(newRelay, newRelay.get(), nullptr, &address);
  SessionShare newSession(created, [manager](halv::ClientSession* s) { manager->destroySession(s); });
  change([&](State& s) {
    s.session = newSession;
    s.relay = newRelay;
  });

  halvane::ControllerSettings settings = halvane::ControllerSettings::read();
  replyTimeoutSeconds = settings.replyTimeoutSeconds;
  if (!settings.loginPasswordSet)
    HV_TRACE(3, "connectServer",
             "the login password is not set: it belongs in VexoClient.ini, section [Login], key password");
  if (settings.replyTimeoutInvalid)
    HV_TRACE(3, "connectServer",
             "replyTimeoutSeconds in VexoClient.ini, section [Login], is not a whole number of seconds from %u to "
             "%u: the default of %u s applies",
             halvane::ControllerSettings::kMinReplyTimeoutSeconds, halvane::ControllerSettings::kMaxReplyTimeoutSeconds,
             halvane::ControllerSettings::kDefaultReplyTimeoutSeconds);
  unsigned login = replies.expect(ReplyWait::Request::kLogin, newRelay.get());
  if (login == 0) {
    halv::wipeSecret(settings.loginPassword);
    return halv::ERR_CONNECTION;
  }
  int rc = newSession->login(halv::kLoginUserName, settings.loginPassword);
  halv::wipeSecret(settings.loginPassword);
  if (rc == halv::ERR_FAILED) return rc;  // nothing was sent: no answer will come

  int result = awaitReply(login, newRelay.get(), "Halvane::connectServer", "login");
  if (result == 0) {
    boost::shared_ptr<halv::Call> newCall = newSession->createCall(newRelay.get());
    if (!newCall) return halv::ERR_FAILED;
    // A session lost meanwhile keeps no call.
    change([&](State& s) {
      if (s.session == newSession) s.call = newCall;
    });
  }
  if (result == 0 && wasMirroring) result = startMirror();
  return result;
}

int Halvane::startMirror() {
  HV_TRACE(4, "startMirror", "");
  ReplyWait::Caller caller(replies);
  if (!caller) return halv::ERR_CONNECTION;  // the controller is being deleted
  State now = snapshot();
  if (!now.session || !now.call) return halv::ERR_FAILED;

  halv::_MediaDesp media = halvane::setupDescription(now.mediaMode);
  halv::_CallInfo info;
  std::memset(&info, 0, sizeof info);
  halv::UserEquipmentInfo equipment;
  std::memset(&equipment, 0, sizeof equipment);
  std::string name = platform::computerName();
  std::strncpy(equipment.deviceName, name.c_str(), sizeof equipment.deviceName - 1);
  std::strcpy(equipment.ipAddress, "127.0.0.1");
  std::strcpy(equipment.macAddress, "00-00-00-00-00-00");
  equipment.deviceType = 5;
  std::strcpy(equipment.softwareVersion, "0.0.00000");
  std::strcpy(equipment.systemVersion, "0.0.0.0");

  unsigned setup = replies.expect(ReplyWait::Request::kSetup, now.relay.get());
  if (setup == 0) return halv::ERR_CONNECTION;
  now.call->setup(info, media, equipment);
  int result = awaitReply(setup, now.relay.get(), "Halvane::startMirror", "setup");
  if (result != 0) return result;
  // The adapter reads the record while it is consistent.
  change([&](State& s) {
    adapter->setRemoteAddress(s.mediaConfig.remoteIp, s.mediaConfig.remotePort, s.mediaConfig.remoteAuxPort);
    adapter->setMediaConfig(&s.mediaConfig);
  });
  adapter->startMedia();
  return 0;
}

int Halvane::stopMirror() {
  if (!adapter->isMediaRunning()) return 0;
  HV_TRACE(4, "stopMirror", "");
  adapter->stopMedia();
  State now = snapshot();
  if (now.call) now.call->hangUp();
  return 0;
}

int Halvane::sendUpdate(bool fullscreenNow) {
  State now = snapshot();
  if (!now.call) return 0;
  return now.call->update(halvane::updateDescription(now.mediaMode, fullscreenNow));
}

int Halvane::requestFullscreen() {
  HV_TRACE(4, "requestFullscreen", "");
  change([](State& s) { s.fullscreen = true; });
  return sendUpdate(true);
}

int Halvane::exitFullscreen() {
  HV_TRACE(4, "exitFullscreen", "");
  change([](State& s) { s.fullscreen = false; });
  return sendUpdate(false);
}

// ---- profiles ----

int Halvane::setMirrorMode(int mode) {
  HV_TRACE(4, "setMirrorMode", "%d", mode);
  boost::property_tree::ptree tree = halvane::readProfileFile();  // throws: the host catches
  const char* section = halvane::profileSection(mode);
  if (!section) return halv::ERR_FAILED;
  const std::string prefix = std::string(section) + ".";
  // Each value goes into the record as soon as it is read: a failing key
  // leaves the ones before it loaded and the ones after it as they were.
  auto store = [this](std::uint32_t MediaConfig::*field, std::uint32_t value) {
    change([&](State& s) { s.mediaConfig.*field = value; });
  };
  store(&MediaConfig::framerate, halvane::readProfileNumber(tree, prefix + "framerate"));
  store(&MediaConfig::preset, static_cast<std::uint32_t>(halvane::presetIndex(tree.get<std::string>(prefix + "preset"))));
  store(&MediaConfig::rf, halvane::readProfileNumber(tree, prefix + "rf"));
  store(&MediaConfig::maxbitrate, halvane::readProfileNumber(tree, prefix + "maxbitrate"));
  store(&MediaConfig::width, halvane::readProfileNumber(tree, prefix + "width"));
  store(&MediaConfig::height, halvane::readProfileNumber(tree, prefix + "height"));
  bool fullscreenNow = false;
  change([&](State& s) {
    s.mediaMode = halvane::profileMediaMode(mode, s.mediaMode);
    fullscreenNow = s.fullscreen;
    adapter->setMediaConfig(&s.mediaConfig);
  });
  return sendUpdate(fullscreenNow);
}

int Halvane::onDisplayChange() {
  HV_TRACE(4, "onDisplayChange", "onDisplayChange");
  change([&](State& s) { adapter->handleDisplayChange(&s.mediaConfig); });
  return 0;
}

// ---- adapter pass-throughs ----

int Halvane::screenCount() {
  int count = adapter->getScreenCount();
  HV_TRACE(4, "screenCount", "%d", count);
  return count;
}

int Halvane::setScreen(int index) {
  int result = adapter->selectScreen(index);
  HV_TRACE(4, "setScreen", "%d", index);
  return result;
}

int Halvane::passThroughA(int value) { return adapter->passThroughA(value); }
int Halvane::passThroughB(int value) { return adapter->passThroughB(value); }
int Halvane::passThroughC(int value) { return adapter->passThroughC(value); }
QuorrelIntf* Halvane::mediaAdapter() { return adapter; }

// ---- callbacks (I/O thread) ----
// Each runs inside the controller's guard, through its session's relay. A
// host may delete the controller in the notification that ends a callback,
// so nothing of the controller is touched after a HalvaneNotify call.

void Halvane::onLogin(unsigned, unsigned, const int& result) {
  HV_TRACE(4, "onLogin", "result = %d", result);
  replies.answer(ReplyWait::Request::kLogin, result, CallbackRelay::forwarding());
}

void Halvane::onError(const int& reason) {
  HV_TRACE(4, "onError", "reason = %d", reason);
  const CallbackRelay* from = CallbackRelay::forwarding();
  // Later callbacks of this session stop at its detached relay.
  State was = dropSession(from);
  if (!was.relay) return;  // a session given back already
  replies.answer(ReplyWait::Request::kAny, reason, from);
  // Without its session the mirror has ended: the media stop rather than
  // stream to a server that no longer hears this client. A call the close
  // already ended (onCallEnd took it) has told the host.
  if (!adapter->isMediaRunning()) return;
  adapter->stopMedia();
  if (!was.call) return;
  int ended = reason;
  notify->onMirrorEnd(&ended);
}

void Halvane::onCallIn(boost::shared_ptr<halv::Call>, int, int) { HV_TRACE(4, "onCallIn", ""); }

void Halvane::onConnectCall(boost::shared_ptr<halv::Call>, int) { HV_TRACE(4, "onConnectCall", ""); }

void Halvane::onCallAccepted(boost::shared_ptr<halv::Call>, const halv::_MediaDesp& media) {
  const CallbackRelay* from = CallbackRelay::forwarding();
  State now;
  bool current = false;
  change([&](State& s) {
    current = fromCurrentSession(s);
    if (!current) return;
    std::strncpy(s.mediaConfig.remoteIp, s.serverIp.c_str(), sizeof s.mediaConfig.remoteIp - 1);
    s.mediaConfig.remoteIp[sizeof s.mediaConfig.remoteIp - 1] = '\0';
    s.mediaConfig.remotePort = static_cast<std::uint16_t>(media.transport2.port & 0xFFFF);
    s.mediaConfig.remoteAuxPort = static_cast<std::uint16_t>(media.transport1.port & 0xFFFF);
    now = s;
  });
  if (!current) return;  // the answer of a session given back changes nothing
  HV_TRACE(4, "onCallAccepted", "ip = %s, port = %d", now.mediaConfig.remoteIp,
           static_cast<int>(now.mediaConfig.remotePort));
  if (now.call) now.call->connect(halvane::connectDescription(now.mediaConfig));
  // A connect that could not be written closed the session just now, and
  // its close has answered the wait already: that failure stands.
  if (!now.session || snapshot().session != now.session) return;
  replies.answer(ReplyWait::Request::kSetup, 0, from);
}

void Halvane::onCallRejected(boost::shared_ptr<halv::Call>, const int& status) {
  HV_TRACE(4, "onCallRejected", "reason = %d", status);
  int reason = status;
  replies.answer(ReplyWait::Request::kSetup, reason, CallbackRelay::forwarding());
  notify->onMirrorEnd(&reason);
}

void Halvane::onCallEnd(boost::shared_ptr<halv::Call>, const int& reason) {
  HV_TRACE(4, "onCallEnd", "reason = %d", reason);
  int ended = reason;
  if (ended < 0) {
    SessionShare owner;
    boost::shared_ptr<halv::Call> gone;
    change([&](State& s) {
      if (!fromCurrentSession(s)) return;
      owner = s.session;
      if (owner) gone.swap(s.call);
    });
    if (owner && gone) owner->destroyCall(gone);
  }
  notify->onMirrorEnd(&ended);
}

void Halvane::onCallUpdate(boost::shared_ptr<halv::Call>, const halv::_MediaDesp& media) {
  HV_TRACE(4, "onCallUpdate", "width = %d", static_cast<int>(media.params2.width));
  bool fullscreenNow = media.params2.width != 0;
  change([&](State& s) { s.fullscreen = fullscreenNow; });
  notify->onFullscreenChange(fullscreenNow ? 1 : 0);
}

void Halvane::onRequestIFrame(boost::shared_ptr<halv::Call>) {
  adapter->forceIFrame();
  HV_TRACE(4, "onRequestIFrame", "");
}
