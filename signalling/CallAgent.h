#pragma once
// One call of a session. Its five network operations may be called on any
// thread: through the session's ThreadProxy::runInLoop each runs at once on
// the I/O thread (building its message and handing it to the session) or
// posts a copy of itself (the records copied whole, and a share of the call,
// so that the call lives until the job has run) and returns 0. The call
// reaches its session only through the session's liveness tie, so a call
// that outlives its session (the controller may hold it longer) finds no
// session instead of a freed one. A call keeps no call state.
#include "Call.h"
#include "Liveness.h"

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include <cstdint>
#include <mutex>

namespace halv {

class ICallUser;
class IOThread;
class SessionBase;
class ThreadProxy;

class CallAgent : public Call, public boost::enable_shared_from_this<CallAgent> {
 public:
  // Calls are always shared: the session's call table holds one share, the
  // creator another, and each posted job one more while it waits.
  // sessionTie: the session's liveness (SessionBase::tie).
  static boost::shared_ptr<Call> create(ICallUser* callUser, std::uint32_t sessionId, std::uint32_t callSeq,
                                        SessionBase* session, Liveness::Tie sessionTie, IOThread* ioThread,
                                        boost::shared_ptr<ThreadProxy> threadProxy);
  ~CallAgent() override;

  const CallBase& callId() override;
  int valueA() override;
  void setValueA(int value) override;
  int valueB() override;
  void setValueB(int value) override;
  UserEquipmentInfo* equipmentInfo() override;
  void setEquipmentInfo(UserEquipmentInfo* info) override;
  int valueC() override;
  bool flagD() override;
  int setup(const _CallInfo& info, const _MediaDesp& media, const UserEquipmentInfo& equipment) override;
  int reserved() override;
  int connect(const _MediaDesp& media) override;
  int unsupportedA(int value) override;
  int unsupportedB(int value) override;
  int update(const _MediaDesp& media) override;
  int hangUp() override;
  int requestIFrame() override;

 private:
  CallAgent(ICallUser* callUser, std::uint32_t sessionId, std::uint32_t callSeq, SessionBase* session,
            Liveness::Tie sessionTie, IOThread* ioThread, boost::shared_ptr<ThreadProxy> threadProxy);

  // The I/O-thread halves of the network operations.
  int setupInLoop(const _CallInfo& info, const _MediaDesp& media, const UserEquipmentInfo& equipment);
  int connectInLoop(const _MediaDesp& media);
  int updateInLoop(const _MediaDesp& media);
  int hangUpInLoop();
  int requestIFrameInLoop();
  // Sends connect's or update's message: the CallBase, then the description.
  int sendMediaMessage(std::uint32_t type, const _MediaDesp& media);
  // Sends a message that is only the CallBase.
  int sendCallBaseMessage(std::uint32_t type);
  // I/O thread. The session's send, or ERR_NULL when the session is gone.
  // A failed write closes the session inside send, and its callbacks may
  // drop every other share of this call: the caller touches nothing of the
  // call afterwards.
  int sendToSession(const char* message, unsigned length);

  ICallUser* callUser;  // kept, never called: the session calls its own user
  CallBase callBase;
  SessionBase* session;  // not owned; reached only under a guard of sessionTie
  Liveness::Tie sessionTie;
  int valueCInt = 0;
  bool flagDValue = true;
  IOThread* ioThread;  // not owned
  boost::shared_ptr<ThreadProxy> threadProxy;
  std::mutex equipmentLock;  // guards the equipment pointer as setup replaces it
  UserEquipmentInfo* equipment = nullptr;  // owned
  int valueBInt = 0;
  int valueAInt = 1;
};

}  // namespace halv
