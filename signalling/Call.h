#pragma once
#include "WendrowPdu.h"

namespace halv {

// One call of a logged-in session. The five operations that send a message
// (setup, connect, update, hangUp, requestIFrame) may be called on any
// thread: off the I/O thread they post themselves and return 0. All other
// slots run on the calling thread.
class Call {
 public:
  virtual const CallBase& callId() = 0;
  virtual int valueA() = 0;
  virtual void setValueA(int value) = 0;
  virtual int valueB() = 0;
  virtual void setValueB(int value) = 0;
  virtual UserEquipmentInfo* equipmentInfo() = 0;           // still owned by the call
  virtual void setEquipmentInfo(UserEquipmentInfo* info) = 0;  // ownership passes to the call
  virtual int valueC() = 0;
  virtual bool flagD() = 0;
  virtual int setup(const _CallInfo& info, const _MediaDesp& media, const UserEquipmentInfo& equipment) = 0;
  virtual int reserved() = 0;
  virtual int connect(const _MediaDesp& media) = 0;
  virtual int unsupportedA(int value) = 0;
  virtual int unsupportedB(int value) = 0;
  virtual int update(const _MediaDesp& media) = 0;
  virtual int hangUp() = 0;
  virtual int requestIFrame() = 0;
  virtual ~Call() {}
};

}  // namespace halv
