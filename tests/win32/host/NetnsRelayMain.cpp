// The namespace relay: runs a Windows test program (under Wine) inside the
// library's side of a NetnsPair, with the discovery responder answering in
// the responder's side, as the Linux discovery tests have it in one process.
//
//   netns_relay [--limit SECONDS] [--wineserver PATH] -- COMMAND [ARGS...]
//
// The command runs in the library's namespace with
//   HALV_DISCOVERY_RELAY   address:port of the relay's connection for the
//                          test's responder (fixtures/win32/RelayFrames.h)
//   HALV_NETNS_LIBRARY, HALV_NETNS_RESPONDER   the namespaces' names
// Where namespaces cannot be made (no root, no iproute2) it runs where it is
// with HALV_NETNS_UNAVAILABLE set to the reason, so that the test can skip.
// With --wineserver, the Wine server of the command's prefix (WINEPREFIX) is
// shut down once the command has ended: it was started inside the namespace
// and must not serve a later program. The command is killed after the limit
// (default 240 s). Exit status: the command's (128 + signal when killed).
#include "ControlSession.h"
#include "DiscoveryResponder.h"
#include "NetnsPair.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Options {
  int limitSeconds = 240;
  std::string wineserver;
  std::vector<char*> command;  // null-terminated for execvp
};

bool parse(int argc, char** argv, Options* o) {
  int i = 1;
  for (; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    if (std::strcmp(argv[i], "--limit") == 0 && i + 1 < argc) {
      o->limitSeconds = std::atoi(argv[++i]);
    } else if (std::strcmp(argv[i], "--wineserver") == 0 && i + 1 < argc) {
      o->wineserver = argv[++i];
    } else {
      return false;
    }
  }
  for (++i; i < argc; ++i) o->command.push_back(argv[i]);
  o->command.push_back(nullptr);
  return o->command.size() > 1 && o->limitSeconds > 0;
}

// Starts argv in a process group of its own, in the network namespace open
// as netnsFd (-1: the caller's), and waits for it within limitSeconds.
int runAndWait(const std::vector<char*>& argv, int netnsFd, int limitSeconds) {
  pid_t child = fork();
  if (child < 0) {
    std::perror("relay: fork");
    return 1;
  }
  if (child == 0) {
    setpgid(0, 0);
    if (netnsFd >= 0 && setns(netnsFd, CLONE_NEWNET) != 0) _exit(126);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  int status = 0;
  for (;;) {
    pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done < 0 && errno != EINTR) return 1;
    if (std::chrono::steady_clock::now() >= deadline) {
      std::fprintf(stderr, "relay: %s still runs after %d s, killed\n", argv[0], limitSeconds);
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 1;
}

void stopWineServer(const std::string& wineserver) {
  if (wineserver.empty()) return;
  // -k asks the prefix's server to end, -w waits until it has.
  for (const char* flag : {"-k", "-w"}) {
    std::vector<char*> argv{const_cast<char*>(wineserver.c_str()), const_cast<char*>(flag), nullptr};
    runAndWait(argv, -1, 30);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, &options)) {
    std::fprintf(stderr, "usage: %s [--limit SECONDS] [--wineserver PATH] -- COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  std::string why;
  if (!halvtest::NetnsPair::available(&why)) {
    setenv("HALV_NETNS_UNAVAILABLE", why.c_str(), 1);
    int rc = runAndWait(options.command, -1, options.limitSeconds);
    stopWineServer(options.wineserver);
    return rc;
  }
  int rc = 1;
  try {
    halvtest::NetnsPair pair;
    halvtest::ControlSession control;
    std::uint16_t port = control.listen(pair.responderName(), halvtest::NetnsPair::kResponderAddress);
    halvtest::DiscoveryResponder responder(pair.responderName());
    responder.setScript([&control](const halvtest::DiscoveryRequestSeen& r) { return control.forward(r); });

    std::string relayAddress = std::string(halvtest::NetnsPair::kResponderAddress) + ":" + std::to_string(port);
    setenv("HALV_DISCOVERY_RELAY", relayAddress.c_str(), 1);
    setenv("HALV_NETNS_LIBRARY", pair.libraryName().c_str(), 1);
    setenv("HALV_NETNS_RESPONDER", pair.responderName().c_str(), 1);
    int netnsFd = open(("/run/netns/" + pair.libraryName()).c_str(), O_RDONLY | O_CLOEXEC);
    if (netnsFd < 0) throw std::runtime_error("cannot open namespace " + pair.libraryName());
    rc = runAndWait(options.command, netnsFd, options.limitSeconds);
    close(netnsFd);
    stopWineServer(options.wineserver);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "relay: %s\n", e.what());
    stopWineServer(options.wineserver);
    return 1;
  }
  return rc;
}
