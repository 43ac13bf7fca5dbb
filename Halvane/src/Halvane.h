#pragma once
// The mirroring controller behind createHalvane: discovery of receiving
// servers (ServerDiscovery), mirror profiles, login and the mirroring call
// over the signalling client, and the bridge to the media adapter.
//
// Threads: host threads call the HalvaneIntf slots; the I/O thread calls the
// session and call callbacks (through a CallbackRelay per session); the
// discovery receive thread calls onServerDetected.
//
// Lifetime: the controller owns a Liveness, and every session's relay
// reaches it only inside a guard of it. The destructor closes it first.
//
// Shared state: the fields in State are guarded by stateLock, read through
// snapshot() and changed through change(). The lock is never held while the
// signalling client is called (it may call back at once on the I/O thread)
// nor while a HalvaneNotify callback runs. The host/I-O hand-over of a
// result is replyEvent with State::replyResult.
#include "HalvaneIntf.h"

#include "Call.h"
#include "ClientSession.h"
#include "ClientSessionManager.h"
#include "ICallUser.h"
#include "IClientSessionUser.h"
#include "Liveness.h"
#include "WendrowPdu.h"

#include <ace/Manual_Event.h>

#include <boost/shared_ptr.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace halvane {
class CallbackRelay;
class ServerDiscovery;
}

class Halvane : public HalvaneIntf, public halv::IClientSessionUser, public halv::ICallUser {
 public:
  explicit Halvane(HalvaneNotify* notify);
  // Stops every callback first (waiting for one in progress on another
  // thread; from inside one it does not wait, and that one is the last),
  // then the media, then discovery, and gives the session back. Any thread:
  // a host thread, the I/O thread or the discovery receive thread (from
  // inside a notification).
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

  // The request whose answer a host thread waits for; an answer to any
  // other is stale and dropped.
  enum class Request { kNone, kLogin, kSetup, kAny };

  struct State {
    SessionShare session;
    boost::shared_ptr<halv::Call> call;
    boost::shared_ptr<halvane::CallbackRelay> relay;  // the current session's
    MediaConfig mediaConfig;  // the adapter holds its address and reads it under stateLock
    int replyResult = 0;
    Request awaited = Request::kNone;
    unsigned awaitedSerial = 0;  // of the awaited request; 0 for none yet
    unsigned lastSerial = 0;     // the last request's serial
    int mediaMode = 0;
    bool fullscreen = false;
    std::string serverIp;
  };

  static std::uint32_t parseDottedAddress(const char* text);

  // A copy of the shared state, taken under stateLock.
  State snapshot();
  // Runs edit(state) under stateLock.
  template <typename Edit>
  void change(Edit edit);
  // Takes the current session (and its call and relay) out of the
  // controller and detaches its relay; letting the returned shares go gives
  // the session back. Call without stateLock held.
  State dropSession();

  // Host thread, before a request is sent: clears replyEvent and names the
  // request whose answer alone may end the wait. Gives that request's
  // serial, for awaitReply.
  unsigned expectReply(Request request);
  // Host thread. Waits at most the reply time-out for the answer to the
  // request of that serial and returns its result; on time-out it gives the
  // session back and returns ERR_CONNECTION. function and what name the
  // trace line.
  int awaitReply(unsigned serial, const char* function, const char* what);
  // An answer from a callback; dropped unless it answers the awaited request
  // (kAny answers whichever is awaited).
  void reply(Request answers, int result);
  int sendUpdate(bool fullscreen);

  HalvaneNotify* notify;  // not owned
  halv::ClientSessionManager* sessionManager;
  halv::Liveness liveness;  // closed first by the destructor
  QuorrelIntf* adapter;     // never released
  std::unique_ptr<halvane::ServerDiscovery> discovery;
  ACE_Manual_Event replyEvent;
  std::atomic<unsigned> replyTimeoutSeconds;  // from the last connectServer's settings
  std::mutex stateLock;
  State state;  // guarded by stateLock
};
