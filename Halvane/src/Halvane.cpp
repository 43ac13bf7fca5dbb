#include "Halvane.h"

#include "CallbackGate.h"
#include "CallbackRelay.h"
#include "ControllerSettings.h"
#include "ControllerTrace.h"
#include "DiscoveryRecords.h"
#include "DottedAddress.h"
#include "MediaDescriptions.h"
#include "MirrorProfile.h"
#include "QuorrelIntf.h"

#include "ResultCodes.h"
#include "SecretWipe.h"
#include "ServerAddr.h"

#include "platform/clock.h"
#include "platform/computer_name.h"
#include "platform/ipv4.h"
#include "platform/socket_errors.h"

#include <boost/make_shared.hpp>

#include <cstring>

using halvane::CallbackRelay;

namespace {

constexpr const char* kUserName = "pc-client";
constexpr std::uint16_t kFirstDiscoveryPort = 8090;
constexpr unsigned kConnResetPauseMs = 1000;
constexpr std::size_t kMaxAddressText = 15;  // the longest dotted IPv4 text

// The value printed for a broadcast address: its first octet in the lowest
// byte, as the address sits in memory in network order.
std::uint32_t networkOrderValue(std::uint32_t ip) {
  return ((ip & 0xFF) << 24) | ((ip & 0xFF00) << 8) | ((ip >> 8) & 0xFF00) | (ip >> 24);
}

}  // namespace

Halvane::Halvane(HalvaneNotify* notify)
    : notify(notify),
      sessionManager(halv::ClientSessionManager::instance()),  // before any socket: it starts Windows Sockets
      gate(boost::make_shared<halvane::CallbackGate>(this, this)),
      adapter(createQuorrel()),
      replyEvent(0),
      replyTimeoutSeconds(halvane::ControllerSettings::kDefaultReplyTimeoutSeconds) {
  std::memset(&mediaConfig, 0, sizeof mediaConfig);
  HV_TRACE(4, "Halvane", "");
  adapter->initMedia();

  platform::SocketHandle socket = platform::udpOpen();
  if (socket == platform::kInvalidSocket) return;
  int rc;
  std::uint32_t port = kFirstDiscoveryPort - 1;
  do {
    ++port;
    rc = port <= 0xFFFF ? platform::udpBind(socket, static_cast<std::uint16_t>(port)) : platform::kWsaEAddrInUse;
  } while (rc == platform::kWsaEAddrInUse && port < 0xFFFF);
  if (rc != 0) {
    platform::socketClose(socket);
    return;
  }
  discoverySocket = socket;
  recvThread = platform::startThread(&Halvane::recvProc, this);
  if (!recvThread) {
    platform::socketClose(socket);
    discoverySocket = platform::kInvalidSocket;
  }
}

Halvane::~Halvane() {
  // The receive thread uses this object: it ends first.
  if (recvThread) stopServerDetecting();
  // No session or call callback reaches this object from here on, nor is
  // one still running on another thread.
  gate->close();
  Current was = dropSession();
  if (was.call && was.session) was.session->destroyCall(was.call);
  // Letting the last shares go gives the session back (destroySession).
}

std::uint32_t Halvane::parseDottedAddress(const char* text) { return halvane::parseDottedAddress(text); }

std::uint16_t Halvane::discoveryPort() const {
  platform::SocketHandle s = discoverySocket.load();
  return s == platform::kInvalidSocket ? 0 : platform::udpLocalPort(s);
}

// ---- discovery ----

int Halvane::sendDiscoveryRequest(std::uint32_t ip, std::uint32_t sequence) {
  halvane::DiscoveryRequest request = halvane::makeDiscoveryRequest(sequence);
  return platform::udpSendTo(discoverySocket.load(), ip, halvane::kDiscoveryPort, request.bytes, sizeof request.bytes);
}

int Halvane::startServerDetecting() {
  std::uint32_t sequence = ++discoverySequence;
  platform::udpSetBroadcast(discoverySocket.load(), true);
  std::vector<std::uint32_t> targets;
  for (std::uint32_t ip : platform::localIPv4Addresses()) targets.push_back((ip & 0xFFFFFF00u) | 0xFFu);
  std::size_t subnets = targets.size();
  targets.push_back(0xFFFFFFFFu);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i < subnets) HV_TRACE(4, "startServerDetecting", "%x", networkOrderValue(targets[i]));
    int rc = sendDiscoveryRequest(targets[i], sequence);
    if (rc != 0) {
      HV_TRACE(2, "startServerDetecting", "sendto ret:%d", rc);
      stopServerDetecting();
      return rc;
    }
  }
  return 0;
}

int Halvane::detectServer(const ServerInfo* server) {
  if (!server) return platform::kWsaEInval;
  // The text need not be terminated within its field.
  char ip[sizeof server->ip + 1] = {};
  std::memcpy(ip, server->ip, sizeof server->ip);
  return sendDiscoveryRequest(platform::parseIPv4(ip), discoverySequence.load());
}

int Halvane::stopServerDetecting() {
  HV_TRACE(4, "stopServerDetecting", "stopServerDetecting now");
  platform::SocketHandle socket = discoverySocket.load();
  if (socket != platform::kInvalidSocket) platform::socketShutdownBoth(socket);
  int result = platform::waitThread(recvThread);
  if (recvThread) {
    platform::closeThread(recvThread);
    recvThread = nullptr;
    // A thread that ended early (it could not set its socket up) left the
    // socket open: nobody else will close it.
    if (!receiveThreadClosedSocket && socket != platform::kInvalidSocket) platform::socketClose(socket);
  }
  discoverySocket = platform::kInvalidSocket;
  return result;
}

unsigned Halvane::recvProc(void* self) {
  static_cast<Halvane*>(self)->receiveReplies();
  return 0;
}

void Halvane::receiveReplies() {
  HV_TRACE(4, "recvProc", "Halvane::recvProc running");
  int rc = platform::udpDisableConnReset(discoverySocket.load());
  if (rc != 0) {
    if (rc == platform::kWsaEWouldBlock)
      HV_TRACE(2, "recvProc", "WSAIoctl err ret:%d", rc);
    else
      HV_TRACE(2, "recvProc", "WSAIoctl(SIO_UDP_CONNRESET) Error: %d\n", rc);
    return;
  }
  HV_TRACE(4, "recvProc", "WSAIoctl(SIO_UDP_CONNRESET) success status %d", rc);
  for (;;) {
    unsigned char datagram[halvane::kDiscoveryReplySize];
    std::uint32_t from = 0;
    int error = 0;
    platform::SocketHandle socket = discoverySocket.load();
    int n = platform::udpReceiveFrom(socket, datagram, sizeof datagram, &from, &error);
    if (n < 0) {
      if (error == platform::kWsaEMsgSize) {
        HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return WSAEMSGSIZE");
        continue;
      }
      if (error == platform::kWsaEConnReset) {
        HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return WSAECONNRESET");
        platform::sleepMs(kConnResetPauseMs);
        continue;
      }
      HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return %d close SOCKET now", error);
      platform::socketClose(socket);
      receiveThreadClosedSocket = true;
      discoverySocket = platform::kInvalidSocket;
      return;
    }
    ServerInfo info;
    if (!halvane::readDiscoveryReply(datagram, static_cast<std::size_t>(n), discoverySequence.load(), from, info))
      continue;
    notify->onServerDetected(&info);
    HV_TRACE(5, "recvProc", "onServerDetected ip:%s,name %s", info.ip, info.name);
  }
}

// ---- session and call state ----

Halvane::Current Halvane::current() {
  std::lock_guard<std::mutex> guard(stateLock);
  return Current{session, call, relay};
}

Halvane::Current Halvane::dropSession() {
  Current was;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    was.session.swap(session);
    was.call.swap(call);
    was.relay.swap(relay);
  }
  if (was.relay) was.relay->detach();
  return was;
}

void Halvane::reply(int result) {
  {
    std::lock_guard<std::mutex> guard(stateLock);
    replyResult = result;
  }
  replyEvent.signal();
}

bool Halvane::waitForReply(unsigned timeoutSeconds) {
  ACE_Time_Value timeout(static_cast<time_t>(timeoutSeconds), 0);
  return replyEvent.wait(&timeout, 0 /* relative */) == 0;
}

// ---- login and mirroring ----

int Halvane::connectServer(const char* ip, unsigned short port) {
  if (!ip || std::strlen(ip) > kMaxAddressText) {
    HV_TRACE(2, "connectServer", "address text of %d characters is not a dotted IPv4 address",
             ip ? static_cast<int>(std::strlen(ip)) : -1);
    return halv::ERR_FAILED;
  }
  {
    std::lock_guard<std::mutex> guard(stateLock);
    serverIp = ip;
  }
  halv::ServerAddr address{1, parseDottedAddress(ip), port, 1};
  auto newRelay = boost::make_shared<CallbackRelay>(gate);

  bool wasMirroring = adapter->isMediaRunning() != 0;
  if (wasMirroring) stopMirror();
  dropSession();  // the old session and its call go back

  halv::ClientSessionManager* manager = sessionManager;
  halv::ClientSession* created = manager->createSession(newRelay, newRelay.get(), nullptr, &address);
  SessionShare newSession(created, [manager](halv::ClientSession* s) { manager->destroySession(s); });
  {
    std::lock_guard<std::mutex> guard(stateLock);
    session = newSession;
    relay = newRelay;
  }
  replyEvent.reset();

  halvane::ControllerSettings settings = halvane::ControllerSettings::read();
  replyTimeoutSeconds = settings.replyTimeoutSeconds;
  int rc = newSession->login(kUserName, settings.loginPassword);
  halv::wipeSecret(settings.loginPassword);
  if (rc == halv::ERR_FAILED) return rc;  // nothing was sent: no answer will come

  if (!waitForReply(replyTimeoutSeconds)) {
    HV_TRACE(2, "connectServer", "no answer to the login within %d s", static_cast<int>(replyTimeoutSeconds.load()));
    dropSession();
    return halv::ERR_CONNECTION;
  }
  int result;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    result = replyResult;
  }
  if (result == 0) {
    boost::shared_ptr<halv::Call> newCall = newSession->createCall(newRelay.get());
    if (!newCall) return halv::ERR_FAILED;
    std::lock_guard<std::mutex> guard(stateLock);
    // A session lost meanwhile keeps no call.
    if (session == newSession) call = newCall;
  }
  replyEvent.reset();
  if (result == 0 && wasMirroring) result = startMirror();
  return result;
}

int Halvane::startMirror() {
  HV_TRACE(4, "startMirror", "");
  Current now = current();
  if (!now.session || !now.call) return halv::ERR_FAILED;

  int mode;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    mode = mediaMode;
  }
  halv::_MediaDesp media = halvane::setupDescription(mode);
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

  now.call->setup(info, media, equipment);
  if (!waitForReply(replyTimeoutSeconds)) {
    HV_TRACE(2, "startMirror", "no answer to the setup within %d s", static_cast<int>(replyTimeoutSeconds.load()));
    dropSession();
    return halv::ERR_CONNECTION;
  }
  int result;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    result = replyResult;
  }
  replyEvent.reset();
  if (result != 0) return result;
  {
    // The adapter reads the record while it is consistent.
    std::lock_guard<std::mutex> guard(stateLock);
    adapter->setRemoteAddress(mediaConfig.remoteIp, mediaConfig.remotePort, mediaConfig.remoteAuxPort);
    adapter->setMediaConfig(&mediaConfig);
  }
  adapter->startMedia();
  return 0;
}

int Halvane::stopMirror() {
  if (!adapter->isMediaRunning()) return 0;
  HV_TRACE(4, "stopMirror", "");
  adapter->stopMedia();
  Current now = current();
  if (now.call) now.call->hangUp();
  return 0;
}

int Halvane::sendUpdate(bool fullscreenNow) {
  int mode;
  boost::shared_ptr<halv::Call> now;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    mode = mediaMode;
    now = call;
  }
  if (!now) return 0;
  return now->update(halvane::updateDescription(mode, fullscreenNow));
}

int Halvane::requestFullscreen() {
  HV_TRACE(4, "requestFullscreen", "");
  {
    std::lock_guard<std::mutex> guard(stateLock);
    fullscreen = true;
  }
  return sendUpdate(true);
}

int Halvane::exitFullscreen() {
  HV_TRACE(4, "exitFullscreen", "");
  {
    std::lock_guard<std::mutex> guard(stateLock);
    fullscreen = false;
  }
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
    std::lock_guard<std::mutex> guard(stateLock);
    mediaConfig.*field = value;
  };
  store(&MediaConfig::framerate, tree.get<unsigned>(prefix + "framerate"));
  store(&MediaConfig::preset, static_cast<std::uint32_t>(halvane::presetIndex(tree.get<std::string>(prefix + "preset"))));
  store(&MediaConfig::rf, tree.get<unsigned>(prefix + "rf"));
  store(&MediaConfig::maxbitrate, tree.get<unsigned>(prefix + "maxbitrate"));
  store(&MediaConfig::width, tree.get<unsigned>(prefix + "width"));
  store(&MediaConfig::height, tree.get<unsigned>(prefix + "height"));
  bool fullscreenNow;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    mediaMode = halvane::profileMediaMode(mode, mediaMode);
    fullscreenNow = fullscreen;
    adapter->setMediaConfig(&mediaConfig);
  }
  return sendUpdate(fullscreenNow);
}

int Halvane::onDisplayChange() {
  HV_TRACE(4, "onDisplayChange", "onDisplayChange");
  std::lock_guard<std::mutex> guard(stateLock);
  adapter->handleDisplayChange(&mediaConfig);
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

void Halvane::onLogin(unsigned, unsigned, const int& result) {
  HV_TRACE(4, "onLogin", "result = %d", result);
  reply(result);
}

void Halvane::onError(const int& reason) {
  HV_TRACE(4, "onError", "reason = %d", reason);
  // This callback runs to its end; later ones of this session stop at its
  // detached relay.
  dropSession();
  reply(reason);
}

void Halvane::onCallIn(boost::shared_ptr<halv::Call>, int, int) { HV_TRACE(4, "onCallIn", ""); }

void Halvane::onConnectCall(boost::shared_ptr<halv::Call>, int) { HV_TRACE(4, "onConnectCall", ""); }

void Halvane::onCallAccepted(boost::shared_ptr<halv::Call>, const halv::_MediaDesp& media) {
  MediaConfig config;
  boost::shared_ptr<halv::Call> now;
  SessionShare answered;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    std::strncpy(mediaConfig.remoteIp, serverIp.c_str(), sizeof mediaConfig.remoteIp - 1);
    mediaConfig.remoteIp[sizeof mediaConfig.remoteIp - 1] = '\0';
    mediaConfig.remotePort = static_cast<std::uint16_t>(media.transport2.port & 0xFFFF);
    mediaConfig.remoteAuxPort = static_cast<std::uint16_t>(media.transport1.port & 0xFFFF);
    config = mediaConfig;
    now = call;
    answered = session;
  }
  HV_TRACE(4, "onCallAccepted", "ip = %s, port = %d", config.remoteIp, static_cast<int>(config.remotePort));
  if (now) now->connect(halvane::connectDescription(config));
  {
    std::lock_guard<std::mutex> guard(stateLock);
    // A connect that could not be written closed the session just now, and
    // its close has answered the wait already: that failure stands.
    if (session != answered || !answered) return;
    replyResult = 0;
  }
  replyEvent.signal();
}

void Halvane::onCallRejected(boost::shared_ptr<halv::Call>, const int& status) {
  HV_TRACE(4, "onCallRejected", "reason = %d", status);
  int reason = status;
  reply(reason);
  notify->onMirrorEnd(&reason);
}

void Halvane::onCallEnd(boost::shared_ptr<halv::Call>, const int& reason) {
  HV_TRACE(4, "onCallEnd", "reason = %d", reason);
  int ended = reason;
  if (ended < 0) {
    SessionShare owner;
    boost::shared_ptr<halv::Call> gone;
    {
      std::lock_guard<std::mutex> guard(stateLock);
      owner = session;
      if (owner) gone.swap(call);
    }
    if (owner && gone) owner->destroyCall(gone);
  }
  notify->onMirrorEnd(&ended);
}

void Halvane::onCallUpdate(boost::shared_ptr<halv::Call>, const halv::_MediaDesp& media) {
  HV_TRACE(4, "onCallUpdate", "width = %d", static_cast<int>(media.params2.width));
  bool fullscreenNow = media.params2.width != 0;
  {
    std::lock_guard<std::mutex> guard(stateLock);
    fullscreen = fullscreenNow;
  }
  notify->onFullscreenChange(fullscreenNow ? 1 : 0);
}

void Halvane::onRequestIFrame(boost::shared_ptr<halv::Call>) {
  adapter->forceIFrame();
  HV_TRACE(4, "onRequestIFrame", "");
}
