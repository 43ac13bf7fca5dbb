/*
 * Builds a pair of joined network namespaces by running ip commands through the shell, and moves
 * single threads into them with setns. The constructor runs its commands in a fixed order, and the
 * first one that fails throws, which removes whatever was made so far. Enter opens a namespace by
 * name and keeps a descriptor of the thread's previous one, which its destructor uses to go back.
 */
#include "NetnsPair.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace halvtest {

namespace {

void run(const std::string& command) {
  std::string quiet = command + " >/dev/null 2>&1";
  if (std::system(quiet.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

}  // namespace

bool NetnsPair::available(std::string* why) {
  if (geteuid() != 0) {
    *why = "private network namespaces need root";
    return false;
  }
  if (std::system("ip -V >/dev/null 2>&1") != 0) {
    *why = "iproute2 (ip) is not installed";
    return false;
  }
  return true;
}

NetnsPair::NetnsPair() {
  // The process id keeps concurrent test programs apart: process 4321 gets halvt4321l, halvt4321r
  // and links hva4321 to hvd4321.
  std::string id = std::to_string(getpid());
  library = "halvt" + id + "l";
  responder = "halvt" + id + "r";
  const std::string inLib = "ip netns exec " + library + " ";
  const std::string inResp = "ip netns exec " + responder + " ";
  try {
    run("ip netns add " + library);
    run("ip netns add " + responder);
    run("ip link add hva" + id + " netns " + library + " type veth peer name hvb" + id + " netns " + responder);
    run("ip link add hvc" + id + " netns " + library + " type veth peer name hvd" + id + " netns " + responder);
    run(inLib + "ip link set lo up");
    run(inResp + "ip link set lo up");
    run(inLib + "ip addr add 10.77.0.1/24 brd + dev hva" + id);
    run(inLib + "ip addr add 10.88.0.1/24 brd + dev hvc" + id);
    run(inResp + "ip addr add 10.77.0.2/24 brd + dev hvb" + id);
    run(inResp + "ip addr add 10.88.0.2/24 brd + dev hvd" + id);
    run(inLib + "ip link set hva" + id + " up");
    run(inLib + "ip link set hvc" + id + " up");
    run(inResp + "ip link set hvb" + id + " up");
    run(inResp + "ip link set hvd" + id + " up");
    // Comes last because the gateway is reachable only once hva has its address and is up.
    run(inLib + "ip route add default via 10.77.0.2");
  } catch (...) {
    remove();
    throw;
  }
}

NetnsPair::~NetnsPair() { remove(); }

// Exit codes are ignored, since after a failed constructor one or both namespaces may not exist.
void NetnsPair::remove() {
  // Deleting a namespace takes its veth ends, and with them their peers.
  std::system(("ip netns del " + library + " >/dev/null 2>&1").c_str());
  std::system(("ip netns del " + responder + " >/dev/null 2>&1").c_str());
}

NetnsPair::Enter::Enter(const std::string& name) {
  // thread-self, not self: the namespace belongs to the calling thread, and self would name the
  // main thread's.
  original = open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
  int target = open(("/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
  if (original < 0 || target < 0 || setns(target, CLONE_NEWNET) != 0) {
    // Saved first, as close may change errno.
    int e = errno;
    if (target >= 0) close(target);
    if (original >= 0) close(original);
    throw std::runtime_error("cannot enter network namespace " + name + ": " + std::strerror(e));
  }
  close(target);
}

// Must run on the thread that entered, because setns moves only its caller.
NetnsPair::Enter::~Enter() {
  if (original >= 0) {
    setns(original, CLONE_NEWNET);
    close(original);
  }
}

}  // namespace halvtest
