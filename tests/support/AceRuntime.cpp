/*
 * Starts ACE exactly once; concurrent callers wait until the first has finished.
 */
#include "AceRuntime.h"

#include <ace/Init_ACE.h>

#include <mutex>

namespace halvtest {

void ensureAceStarted() {
  static std::once_flag once;
  std::call_once(once, [] { ACE::init(); });
}

}  // namespace halvtest
