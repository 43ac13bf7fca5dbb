#include "BusyWait.h"

#include <thread>

namespace halv {

bool busyWaitPays() {
  // Read once: the count can cost a file read each time it is asked.
  static const bool pays = std::thread::hardware_concurrency() > 1;
  return pays;
}

}  // namespace halv
