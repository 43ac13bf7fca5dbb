// Stand-in of the media adapter: it keeps what it is told and, while running,
// sends one small datagram per frame interval to the remote address and port,
// so that a test sees the media go where the server said.
#include "QuorrelIntf.h"
#include "QuorrelStandin.h"

#include "platform/ipv4.h"
#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The adapter reads MediaConfig by its fixed layout: framerate is the first
// little-endian word of the 44-byte record.
constexpr std::size_t kMediaConfigSize = 44;
constexpr unsigned kDefaultFrameRate = 10;
constexpr unsigned kMaxFrameRate = 120;

std::mutex traceLock;
QuorrelTraceFun traceFun;
std::atomic<int> createdCount{0};

void emitTrace(unsigned level, const char* tag, const std::string& message) {
  QuorrelTraceFun fn;
  {
    std::lock_guard<std::mutex> guard(traceLock);
    fn = traceFun;
  }
  if (!fn) return;
  std::string copy = message;
  fn(level, tag, &copy[0]);
}

class QuorrelStandin : public QuorrelIntf {
 public:
  QuorrelStandin() { ++createdCount; }
  ~QuorrelStandin() override { stopStream(); }

  int initMedia() override { return note("initMedia", [this] { ++state_.initCount; return 0; }); }
  int getScreenCount() override { return note("getScreenCount", [] { return 1; }); }
  int selectScreen(int index) override {
    return note("selectScreen " + std::to_string(index), [this, index] {
      state_.selectedScreen = index;
      return index == 0 ? 0 : -1;
    });
  }
  // Recognisable results, so a caller can see its value came back through.
  int passThroughA(int value) override { return note("passThroughA " + std::to_string(value), [value] { return value + 100; }); }
  int passThroughB(int value) override { return note("passThroughB " + std::to_string(value), [value] { return value + 200; }); }
  int passThroughC(int value) override { return note("passThroughC " + std::to_string(value), [value] { return value + 300; }); }

  int setMediaConfig(const MediaConfig* config) override {
    return note("setMediaConfig", [this, config] {
      if (!config) return -1;
      std::memcpy(state_.config, config, kMediaConfigSize);
      state_.hasConfig = true;
      return 0;
    });
  }
  int setRemoteAddress(const char* ip, unsigned short port, unsigned short auxPort) override {
    std::string text = ip ? ip : "";
    return note("setRemoteAddress " + text + " " + std::to_string(port) + " " + std::to_string(auxPort),
                [this, &text, port, auxPort] {
                  state_.remoteIp = text;
                  state_.remotePort = port;
                  state_.remoteAuxPort = auxPort;
                  return 0;
                });
  }
  int startMedia() override {
    int r = note("startMedia", [this] {
      if (state_.running) return 0;
      state_.running = true;
      return 1;
    });
    if (r == 1) startStream();
    return 0;
  }
  int stopMedia() override {
    note("stopMedia", [this] { state_.running = false; return 0; });
    stopStream();
    return 0;
  }
  int forceIFrame() override {
    return note("forceIFrame", [this] {
      ++state_.forceIFrameCount;
      state_.forceIFrameThread = std::this_thread::get_id();
      return 0;
    });
  }
  int isMediaRunning() override { return note("isMediaRunning", [this] { return state_.running ? 1 : 0; }); }
  int reserved() override { return note("reserved", [] { return 0; }); }
  int handleDisplayChange(const MediaConfig* config) override {
    return note("handleDisplayChange", [this, config] {
      ++state_.displayChanges;
      if (config) std::memcpy(state_.displayConfig, config, kMediaConfigSize);
      return 0;
    });
  }

  QuorrelSnapshot snapshot() {
    std::lock_guard<std::mutex> guard(lock_);
    return state_;
  }

 private:
  template <typename Body>
  int note(const std::string& call, Body body) {
    int result;
    {
      std::lock_guard<std::mutex> guard(lock_);
      state_.calls.push_back(call);
      if (state_.calls.size() > kQuorrelRecentCalls) state_.calls.pop_front();
      ++state_.callCount;
      result = body();
    }
    emitTrace(5, "quorrel", call);
    return result;
  }

  // Each start has a streaming thread of its own, which the stop ends: the
  // adapter is never released, so a thread left parked would outlive every
  // mirror of its controller.
  void startStream() {
    std::lock_guard<std::mutex> order(startStopLock_);
    std::lock_guard<std::mutex> guard(streamLock_);
    streaming_ = true;
    if (!streamer_.joinable()) streamer_ = std::thread([this] { stream(); });
  }

  // Returns once the streaming thread has ended: no datagram follows.
  void stopStream() {
    std::lock_guard<std::mutex> order(startStopLock_);
    std::thread streamer;
    {
      std::lock_guard<std::mutex> guard(streamLock_);
      streaming_ = false;
      streamer.swap(streamer_);
    }
    wake_.notify_all();
    if (streamer.joinable()) streamer.join();
  }

  // One datagram per frame interval to the remote address and port of the
  // moment: "QRLM", the frame number and the frame rate, big-endian. Until
  // the media is stopped.
  void stream() {
    platform::SocketHandle socket = platform::udpOpen();
    for (std::uint32_t frame = 0;; ++frame) {
      std::string ip;
      unsigned short port;
      unsigned frameRate;
      {
        std::lock_guard<std::mutex> guard(lock_);
        ip = state_.remoteIp;
        port = state_.remotePort;
        std::uint32_t fr = 0;
        if (state_.hasConfig) std::memcpy(&fr, state_.config, sizeof fr);
        frameRate = (fr == 0 || fr > kMaxFrameRate) ? kDefaultFrameRate : fr;
      }
      if (socket != platform::kInvalidSocket && port != 0) {
        unsigned char datagram[12] = {'Q', 'R', 'L', 'M'};
        for (int i = 0; i < 4; ++i) datagram[4 + i] = static_cast<unsigned char>(frame >> (24 - 8 * i));
        for (int i = 0; i < 4; ++i) datagram[8 + i] = static_cast<unsigned char>(frameRate >> (24 - 8 * i));
        if (platform::udpSendTo(socket, platform::parseIPv4(ip.c_str()), port, datagram, sizeof datagram) == 0) {
          std::lock_guard<std::mutex> guard(lock_);
          ++state_.datagramsSent;
        }
      }
      std::unique_lock<std::mutex> guard(streamLock_);
      if (wake_.wait_for(guard, std::chrono::milliseconds(1000 / frameRate), [this] { return !streaming_; }))
        break;
    }
    if (socket != platform::kInvalidSocket) platform::socketClose(socket);
  }

  std::mutex lock_;  // guards state_
  QuorrelSnapshot state_;

  // Taken by a start and a stop for their whole length (a stop's join
  // included), so that a start never spawns behind a stop's back.
  std::mutex startStopLock_;
  std::mutex streamLock_;         // guards streaming_ and streamer_
  std::condition_variable wake_;  // streaming_ turned false
  bool streaming_ = false;
  std::thread streamer_;
};

// Adapters are never released by their users; the stand-in keeps them all
// reachable, as the process's own media library would.
std::mutex adaptersLock;
std::vector<QuorrelStandin*>* adapters = new std::vector<QuorrelStandin*>;

}  // namespace

QUORREL_API QuorrelIntf* createQuorrel() {
  auto* adapter = new QuorrelStandin;
  std::lock_guard<std::mutex> guard(adaptersLock);
  adapters->push_back(adapter);
  return adapter;
}

QUORREL_API void set_quorrel_tracefun(QuorrelTraceFun fn) {
  std::lock_guard<std::mutex> guard(traceLock);
  traceFun = std::move(fn);
}

QUORREL_API bool quorrelSnapshot(QuorrelIntf* adapter, QuorrelSnapshot* out) {
  auto* standin = dynamic_cast<QuorrelStandin*>(adapter);
  if (!standin || !out) return false;
  *out = standin->snapshot();
  return true;
}

QUORREL_API int quorrelCreatedCount() { return createdCount.load(); }

QUORREL_API void quorrelEmitTrace(unsigned int level, const char* tag, const char* message) {
  emitTrace(level, tag, message ? message : "");
}
