#pragma once
// Doubles for controller tests that drive the library only through its
// public header: a host's notification receiver that records everything,
// and a working directory of the test's own (for "VexoClient.ini" and
// "log.properties").
#include "HalvaneIntf.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvtest {

// A controller deleted as the host deletes it, through slot 0.
struct ControllerDeleter {
  void operator()(HalvaneIntf* h) const { delete h; }
};
typedef std::unique_ptr<HalvaneIntf, ControllerDeleter> Controller;

class RecordingNotify : public HalvaneNotify {
 public:
  void onServerDetected(const ServerInfo* server) override {
    std::lock_guard<std::mutex> g(lock);
    servers.push_back(*server);
    changed.notify_all();
  }
  void onMirrorEnd(const int* reason) override {
    std::lock_guard<std::mutex> g(lock);
    mirrorEnds.push_back(*reason);
    changed.notify_all();
  }
  void onFullscreenChange(int fullscreen) override {
    std::lock_guard<std::mutex> g(lock);
    fullscreenChanges.push_back(fullscreen);
    changed.notify_all();
  }

  template <typename Pred>
  bool waitUntil(Pred pred, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, timeout, [&] { return pred(); });
  }
  std::vector<ServerInfo> serversSeen() {
    std::lock_guard<std::mutex> g(lock);
    return servers;
  }
  std::vector<int> mirrorEndsSeen() {
    std::lock_guard<std::mutex> g(lock);
    return mirrorEnds;
  }
  std::vector<int> fullscreenChangesSeen() {
    std::lock_guard<std::mutex> g(lock);
    return fullscreenChanges;
  }

  std::mutex lock;
  std::condition_variable changed;
  std::vector<ServerInfo> servers;
  std::vector<int> mirrorEnds;
  std::vector<int> fullscreenChanges;
};

// Makes a fresh temporary directory the process's working directory while
// it lives, with helpers to write the files the library reads there.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  void write(const std::string& name, const std::string& content);
  void remove(const std::string& name);
  const std::string& path() const { return dir; }

 private:
  std::string dir;
  std::string previous;
};

// Whether a UDP port can be bound now, that is no controller's discovery
// socket holds it.
bool portIsFree(std::uint16_t port);
// The first of the candidate ports that is taken (binding it fails), 0 when
// none is: how a test sees which port a controller's socket holds.
std::uint16_t boundPortOf(HalvaneIntf* controller, const std::vector<std::uint16_t>& candidates);

// A discovery reply as a server sends it: 380 bytes, the reply magic and the
// given sequence (little-endian), the server's id and name texts and its
// port (big-endian).
std::vector<unsigned char> discoveryReply(std::uint32_t sequence, const char* serverId, std::uint16_t port);
// Sends a datagram to a port of loopback; whether it went.
bool sendToLoopback(std::uint16_t port, const std::vector<unsigned char>& datagram);

// The result of work that must end within bound. A thread stuck inside the
// library cannot be let go, so a hang ends the whole program, saying what
// hung, rather than holding the suite until its own time-out.
template <typename T>
T resultWithin(std::future<T>& work, std::chrono::seconds bound, const char* what) {
  if (work.wait_for(bound) != std::future_status::ready) {
    std::fprintf(stderr, "FAILED: %s did not end within %d s\n", what, static_cast<int>(bound.count()));
    std::fflush(stderr);
    std::_Exit(1);
  }
  return work.get();
}

}  // namespace halvtest
