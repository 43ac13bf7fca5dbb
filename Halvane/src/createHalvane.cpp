// The library's one export.
#include "ControllerTrace.h"
#include "Fennick.h"
#include "Halvane.h"
#include "HalvaneIntf.h"
#include "QuorrelIntf.h"

HALVANE_API HalvaneIntf* createHalvane(HalvaneNotify* notify) {
  // Logging is set up and the media adapter's trace routed to trace_fun before the controller is
  // constructed, so that messages from its construction can be logged.
  logModuleInitByConfigFile("log.properties", "vexo_halv");
  HALV_TRACE(4, "src\\Halvane", "createHalvane", "");
  set_quorrel_tracefun([](unsigned int level, const char* tag, char* message) { trace_fun(level, tag, message); });
  return new Halvane(notify);
}
