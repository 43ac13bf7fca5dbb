/*
 * Turns the operations on one call into signalling messages and sends them through the call's
 * session. A public operation packs its arguments into a job for the thread proxy; the matching
 * InLoop method runs on the I/O thread, builds header and body in a stack buffer and passes them
 * to sendToSession. The ids in callBase go into each message. The equipment information can be
 * reached from several threads, so its pointer is read and swapped under equipmentLock.
 */
#include "CallAgent.h"

#include "IOThread.h"
#include "ResultCodes.h"
#include "SessionBase.h"
#include "ThreadProxy.h"
#include "Trace.h"

#include <cstring>
#include <string>

// op must be a string literal, because it is joined to the class name at compile time. The ##
// drops the comma when no arguments follow the format.
#define CALL_TRACE(level, op, format, ...) \
  HALV_TRACE(level, "..\\..\\..\\CallAgent", "halv::CallAgent::" op, format, ##__VA_ARGS__)

namespace halv {

boost::shared_ptr<Call> CallAgent::create(ICallUser* callUser, std::uint32_t sessionId, std::uint32_t callSeq,
                                          SessionBase* session, Liveness::Tie sessionTie, IOThread* ioThread,
                                          boost::shared_ptr<ThreadProxy> threadProxy) {
  // A shared_ptr has to own the call before any operation runs, since each one calls
  // shared_from_this().
  return boost::shared_ptr<Call>(
      new CallAgent(callUser, sessionId, callSeq, session, std::move(sessionTie), ioThread, threadProxy));
}

CallAgent::CallAgent(ICallUser* callUser, std::uint32_t sessionId, std::uint32_t callSeq, SessionBase* session,
                     Liveness::Tie sessionTie, IOThread* ioThread, boost::shared_ptr<ThreadProxy> threadProxy)
    : callUser(callUser),
      callBase{sessionId, callSeq},
      session(session),
      sessionTie(std::move(sessionTie)),
      ioThread(ioThread),
      threadProxy(threadProxy) {}

CallAgent::~CallAgent() { delete equipment; }

const CallBase& CallAgent::callId() { return callBase; }
int CallAgent::valueA() { return valueAInt; }
void CallAgent::setValueA(int value) { valueAInt = value; }
int CallAgent::valueB() { return valueBInt; }
void CallAgent::setValueB(int value) { valueBInt = value; }
int CallAgent::valueC() { return valueCInt; }
bool CallAgent::flagD() { return flagDValue; }
int CallAgent::reserved() { return 0; }
// The value is ignored and no message goes out.
int CallAgent::unsupportedA(int) { return ERR_NOT_SUPPORTED; }
int CallAgent::unsupportedB(int) { return ERR_NOT_SUPPORTED; }

// The lock covers reading the pointer, not using the object: a later setup or setEquipmentInfo
// deletes it, so do not keep the result across either.
UserEquipmentInfo* CallAgent::equipmentInfo() {
  std::lock_guard<std::mutex> guard(equipmentLock);
  return equipment;
}

// The pointer must come from new and must not be the one already held, which would be stored and
// then deleted. Null clears the information.
void CallAgent::setEquipmentInfo(UserEquipmentInfo* info) {
  UserEquipmentInfo* old;
  {
    std::lock_guard<std::mutex> guard(equipmentLock);
    old = equipment;
    equipment = info;
  }
  // Deleted outside the lock, so other threads wait only for the pointer swap.
  delete old;
}

// Each operation binds a share of the call into its job: the call lives
// until the job has run, even when every other owner lets go meanwhile.

int CallAgent::setup(const _CallInfo& info, const _MediaDesp& media, const UserEquipmentInfo& equipmentIn) {
  boost::shared_ptr<CallAgent> self = shared_from_this();
  // The job copies all three arguments, because a posted job can run after the caller's objects
  // are gone. The second callable refers to equipmentIn itself and must therefore run before
  // setup() returns.
  return threadProxy->runInLoop([self, info, media, equipmentIn] { return self->setupInLoop(info, media, equipmentIn); },
                                [this, &equipmentIn] {
                                  CALL_TRACE(5, "setup", "session setup call, to proxy.");
                                  setEquipmentInfo(new UserEquipmentInfo(equipmentIn));
                                });
}

int CallAgent::connect(const _MediaDesp& media) {
  boost::shared_ptr<CallAgent> self = shared_from_this();
  return threadProxy->runInLoop([self, media] { return self->connectInLoop(media); });
}

int CallAgent::update(const _MediaDesp& media) {
  boost::shared_ptr<CallAgent> self = shared_from_this();
  return threadProxy->runInLoop([self, media] { return self->updateInLoop(media); });
}

int CallAgent::hangUp() {
  boost::shared_ptr<CallAgent> self = shared_from_this();
  return threadProxy->runInLoop([self] { return self->hangUpInLoop(); });
}

int CallAgent::requestIFrame() {
  boost::shared_ptr<CallAgent> self = shared_from_this();
  return threadProxy->runInLoop([self] { return self->requestIFrameInLoop(); });
}

int CallAgent::setupInLoop(const _CallInfo& info, const _MediaDesp& media, const UserEquipmentInfo& equipmentIn) {
  HALV_ASSERT_IN_LOOP(ioThread);
  // The kept copy may be replaced at once by a setup on another thread: the
  // line reads the argument, which holds the same bytes.
  setEquipmentInfo(new UserEquipmentInfo(equipmentIn));
  // The field need not hold a terminator; the line shows what it holds.
  std::string deviceName(equipmentIn.deviceName, strnlen(equipmentIn.deviceName, sizeof equipmentIn.deviceName));
  CALL_TRACE(5, "setup", "session setup call, in io thread,deviceName %s.\n", deviceName.c_str());
  char message[PDU_HEADER_SIZE + SETUP_CALL_RQST_SIZE];
  // The length given to the header counts the body alone, while the buffer and the send cover
  // both.
  writePduHeader(message, PDU_SETUP_CALL_RQST, SETUP_CALL_RQST_SIZE);
  SetupCallRqst request;
  request.callBase = callBase;
  request.callInfo = info;
  request.media = media;
  request.equipment = equipmentIn;
  encodeSetupCallRqst(message + PDU_HEADER_SIZE, request);
  return sendToSession(message, sizeof message);
}

int CallAgent::connectInLoop(const _MediaDesp& media) {
  HALV_ASSERT_IN_LOOP(ioThread);
  CALL_TRACE(4, "connect", "session connect call [%d:%d], in io thread.", traceInt(callBase.sessionId),
             traceInt(callBase.callSeq));
  return sendMediaMessage(PDU_CONNECT_CALL_RQST, media);
}

int CallAgent::updateInLoop(const _MediaDesp& media) {
  HALV_ASSERT_IN_LOOP(ioThread);
  CALL_TRACE(4, "update", "session update call, in io thread.\n");
  return sendMediaMessage(PDU_MODIFY_CALL_RQST, media);
}

int CallAgent::hangUpInLoop() {
  HALV_ASSERT_IN_LOOP(ioThread);
  CALL_TRACE(4, "hangUp", "session hangup call, in io thread.");
  return sendCallBaseMessage(PDU_HANGUP_CALL_RQST);
}

int CallAgent::requestIFrameInLoop() {
  HALV_ASSERT_IN_LOOP(ioThread);
  CALL_TRACE(4, "requestIFrame", "session request IFrame, in io thread.call:[%d,%d]", traceInt(callBase.sessionId),
             traceInt(callBase.callSeq));
  return sendCallBaseMessage(PDU_REQUEST_IFRAME_RQST);
}

// Connect and update share this body and differ only in the message type: the call's ids come
// first, then the media description at CALL_MEDIA_OFFSET.
int CallAgent::sendMediaMessage(std::uint32_t type, const _MediaDesp& media) {
  char message[PDU_HEADER_SIZE + CALL_MEDIA_BODY_SIZE];
  writePduHeader(message, type, CALL_MEDIA_BODY_SIZE);
  if (encodeCallBase(message + PDU_HEADER_SIZE, callBase) == 0)
    encodeMediaDesp(message + PDU_HEADER_SIZE + CALL_MEDIA_OFFSET, MEDIA_DESP_SIZE, media);
  return sendToSession(message, sizeof message);
}

// Hang-up and I-frame requests carry nothing but the call's ids.
int CallAgent::sendCallBaseMessage(std::uint32_t type) {
  char message[PDU_HEADER_SIZE + CALL_BASE_SIZE];
  writePduHeader(message, type, CALL_BASE_SIZE);
  encodeCallBase(message + PDU_HEADER_SIZE, callBase);
  return sendToSession(message, sizeof message);
}

// Runs on the I/O thread, as its callers assert. The result reaches the user only when the
// operation was called on that thread; a posted one has already returned 0.
int CallAgent::sendToSession(const char* message, unsigned length) {
  // The raw session pointer cannot tell whether the session still exists, so the tie is asked
  // before the pointer is used. The guard stays in scope until send has returned.
  Liveness::Guard alive(sessionTie);
  if (!session || !alive) {
    CALL_TRACE(2, "sendToSession", "call [%d:%d] has no session.", traceInt(callBase.sessionId),
               traceInt(callBase.callSeq));
    return ERR_NULL;
  }
  // A failed write closes the session inside send; nothing of this call is
  // touched afterwards.
  return session->send(message, length);
}

}  // namespace halv
