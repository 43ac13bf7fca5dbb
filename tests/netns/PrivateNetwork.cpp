#include "PrivateNetwork.h"

#include "NetnsPair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sched.h>

namespace halvtest {

bool enterPrivateNetwork(std::string* why) {
  if (!NetnsPair::available(why)) return false;
  if (unshare(CLONE_NEWNET) != 0) {
    *why = std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    return false;
  }
  // The shell that runs ip is forked from this thread and so is inside.
  if (std::system("ip link set lo up >/dev/null 2>&1") != 0) {
    *why = "ip link set lo up failed in the new namespace";
    return false;
  }
  return true;
}

}  // namespace halvtest
