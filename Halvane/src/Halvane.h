#pragma once
// The mirroring controller behind createHalvane: discovery of receiving
// servers, mirror profiles, login and the mirroring call over the
// signalling client, and the bridge to the media adapter.
//
// Threads: host threads call the HalvaneIntf slots; the I/O thread calls the
// session and call callbacks (through a CallbackRelay per session); the
// controller's discovery receive thread runs recvProc. The fields they share
// are guarded by stateLock, which is never held while the signalling client
// is called (it may call back at once on the I/O thread) and never while a
// HalvaneNotify callback runs. The host/I-O hand-over of a result is
// replyEvent with replyResult.
#include "HalvaneIntf.h"

#include "Call.h"
#include "ClientSession.h"
#include "ClientSessionManager.h"
#include "ICallUser.h"
#include "IClientSessionUser.h"
#include "WendrowPdu.h"

#include "platform/thread.h"
#include "platform/udp_socket.h"

#include <ace/Manual_Event.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace halvane {
class CallbackGate;
class CallbackRelay;
}

class Halvane : public HalvaneIntf, public halv::IClientSessionUser, public halv::ICallUser {
 public:
  explicit Halvane(HalvaneNotify* notify);
  // Ends discovery, detaches the controller from its session and gives the
  // session back; no callback reaches the controller afterwards. Any thread,
  // the I/O thread included (from inside a notification).
  ~Halvane() override;

  int startServerDetecting() override;
  int stopServerDetecting() override;
  int detectServer(const ServerInfo* server) override;
  int connectServer(const char* ip, unsigned short port) override;
  int setMirrorMode(int mode) override;
  int onDisplayChange() override;
  int screenCount() override;
  int setScreen(int index) override;
  int passThroughA(int value) override;
  int passThroughB(int value) override;
  int passThroughC(int value) override;
  int startMirror() override;
  int stopMirror() override;
  int requestFullscreen() override;
  int exitFullscreen() override;
  QuorrelIntf* mediaAdapter() override;

  // Session callbacks (I/O thread).
  void onLogin(unsigned sessionId, unsigned extraId, const int& result) override;
  void onError(const int& reason) override;
  // Call callbacks (I/O thread).
  void onCallIn(boost::shared_ptr<halv::Call> call, int value1, int value2) override;
  void onCallAccepted(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) override;
  void onCallRejected(boost::shared_ptr<halv::Call> call, const int& status) override;
  void onConnectCall(boost::shared_ptr<halv::Call> call, int value) override;
  void onCallEnd(boost::shared_ptr<halv::Call> call, const int& reason) override;
  void onCallUpdate(boost::shared_ptr<halv::Call> call, const halv::_MediaDesp& media) override;
  void onRequestIFrame(boost::shared_ptr<halv::Call> call) override;

  // The local port the discovery socket took, 0 without one (diagnostics).
  std::uint16_t discoveryPort() const;

 private:
  // The session is shared with host operations that use it, so that it is
  // given back (destroySession) only once none does.
  typedef boost::shared_ptr<halv::ClientSession> SessionShare;

  struct Current {
    SessionShare session;
    boost::shared_ptr<halv::Call> call;
    boost::shared_ptr<halvane::CallbackRelay> relay;
  };

  static std::uint32_t parseDottedAddress(const char* text);
  static unsigned recvProc(void* self);
  void receiveReplies();
  int sendDiscoveryRequest(std::uint32_t ip, std::uint32_t sequence);

  Current current();
  // Takes the current session (and its call and relay) out of the
  // controller and detaches its relay; letting the returned shares go gives
  // the session back. Call without stateLock held.
  Current dropSession();
  // Waits for replyEvent at most the reply time-out; false on time-out.
  bool waitForReply(unsigned timeoutSeconds);
  void reply(int result);
  int sendUpdate(bool fullscreen);

  HalvaneNotify* notify;  // not owned
  halv::ClientSessionManager* sessionManager;
  boost::shared_ptr<halvane::CallbackGate> gate;  // closed as the controller goes
  SessionShare session;                     // guarded by stateLock
  boost::shared_ptr<halv::Call> call;        // guarded by stateLock
  boost::shared_ptr<halvane::CallbackRelay> relay;  // the current session's; guarded by stateLock
  QuorrelIntf* adapter;                      // never released
  MediaConfig mediaConfig;                   // guarded by stateLock; the adapter reads it under it
  ACE_Manual_Event replyEvent;
  int replyResult = 0;                       // guarded by stateLock
  std::atomic<platform::SocketHandle> discoverySocket{platform::kInvalidSocket};
  std::atomic<std::uint32_t> discoverySequence{0};
  platform::ThreadHandle recvThread = nullptr;  // host threads only
  bool receiveThreadClosedSocket = false;       // set by the receive thread before it ends
  int mediaMode = 0;                         // guarded by stateLock
  bool fullscreen = false;                   // guarded by stateLock
  std::string serverIp;                      // guarded by stateLock
  std::atomic<unsigned> replyTimeoutSeconds;  // from the last connectServer's settings
  std::mutex stateLock;
};
