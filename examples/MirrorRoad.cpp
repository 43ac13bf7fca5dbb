// The whole mirroring road on this machine, printed step by step.
//
// The host side uses the library only through its public header, as a
// client application would. The far end comes from the project's fixtures
// library (fixtures/, shared with the tests): a signalling peer on loopback
// that accepts the login and the call, and a discovery responder; the UDP
// sink at the media port the peer names is the example's own. The discovery
// broadcast runs between two private network namespaces when the program may
// make them (root); either way discovery then probes a responder on
// loopback. Nothing is ever broadcast into the machine's network.
//
//   mirror_road [config-dir]   config-dir holds VexoClient.ini and log.properties
#include "HalvaneIntf.h"

#include "DiscoveryResponder.h"
#include "NetnsPair.h"
#include "QuorrelStandin.h"
#include "SignallingPeer.h"
#include "WireBuilder.h"

#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Turns library callbacks into printed lines and into lists the demonstration can wait on. Each
// callback takes the lock, so output and lists stay consistent whichever thread calls; the wait
// methods sleep on the condition variable that the detection and full-screen callbacks signal.
class PrintingHost : public HalvaneNotify {
 public:
  void onServerDetected(const ServerInfo* s) override {
    std::lock_guard<std::mutex> g(lock);
    // The version packs major in the top 8 bits, minor in the next 8 and the build in the low 16:
    // 0x01020003 prints as 1.2.3.
    std::printf("  host: server detected: id \"%s\", name \"%s\", %s:%u, version %u.%u.%u\n", s->serverId, s->name,
                s->ip, s->port, s->version >> 24, (s->version >> 16) & 0xFF, s->version & 0xFFFF);
    // Stores a copy of the struct for later steps. Repeated reports of one server are kept as
    // separate entries, so the size counts reports, not distinct servers.
    servers.push_back(*s);
    changed.notify_all();
  }
  // Signals nobody, as no step waits for the end of mirroring. The reason is dereferenced
  // unchecked, so it must not be null.
  void onMirrorEnd(const int* reason) override {
    std::lock_guard<std::mutex> g(lock);
    std::printf("  host: mirror ended, reason %d\n", *reason);
  }
  void onFullscreenChange(int fullscreen) override {
    std::lock_guard<std::mutex> g(lock);
    std::printf("  host: far end full screen = %d\n", fullscreen);
    changes.push_back(fullscreen);
    changed.notify_all();
  }
  // Counts reports since this host was made, not since the call: with one already stored,
  // waitServers(1) returns true at once. False means five seconds passed with fewer than n.
  bool waitServers(std::size_t n) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, 5s, [&] { return servers.size() >= n; });
  }
  bool waitChanges(std::size_t n) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, 5s, [&] { return changes.size() >= n; });
  }
  std::vector<ServerInfo> servers;
  std::vector<int> changes;

 private:
  std::mutex lock;
  std::condition_variable changed;
};

// Counts the media datagrams that reach the port the peer names.
class MediaSink {
 public:
  // Binding to port 0 lets the system pick a free port, which is then read back for the peer to
  // announce. The thread starts last because it uses the socket at once.
  MediaSink() {
    socket = platform::udpOpen();
    platform::udpBind(socket, 0);
    port = platform::udpLocalPort(socket);
    platform::udpSetReceiveTimeout(socket, 100);
    thread = std::thread([this] {
      // The receive timeout brings the loop back here even when no media arrives; without it a
      // quiet socket would keep the destructor's join waiting.
      while (!stopping) {
        unsigned char buffer[64];
        std::uint32_t from;
        int error;
        // Only a positive result counts, so timeouts, errors and empty datagrams leave the total
        // alone. The contents are never looked at.
        if (platform::udpReceiveFrom(socket, buffer, sizeof buffer, &from, &error) > 0) ++datagrams;
      }
    });
  }
  // The order matters: the flag ends the loop, the join waits for the last receive, and only then
  // is the socket closed, so the thread never reads from a closed handle.
  ~MediaSink() {
    stopping = true;
    thread.join();
    platform::socketClose(socket);
  }
  std::uint16_t port = 0;
  std::atomic<int> datagrams{0};

 private:
  platform::SocketHandle socket;
  // Set by its initializer before the constructor body starts the thread, which therefore never
  // reads an unset flag.
  std::atomic<bool> stopping{false};
  std::thread thread;
};

struct ControllerDeleter {
  void operator()(HalvaneIntf* h) const { delete h; }
};
typedef std::unique_ptr<HalvaneIntf, ControllerDeleter> Controller;

void step(const char* what) { std::printf("\n== %s\n", what); }

// Prints nothing when no snapshot can be had. Called after start, after the key-frame request and
// after stop, so the three lines can be compared.
void showAdapter(HalvaneIntf* h) {
  QuorrelSnapshot s;
  if (!quorrelSnapshot(h->mediaAdapter(), &s)) return;
  std::printf("  adapter: running=%d remote=%s:%u aux %u, key frames forced %d, datagrams sent %lu\n", s.running ? 1 : 0,
              s.remoteIp.c_str(), s.remotePort, s.remoteAuxPort, s.forceIFrameCount, s.datagramsSent);
}

// The broadcast, between two namespaces of our own.
void discoverByBroadcast(std::uint16_t announcedPort) {
  std::string why;
  if (!halvtest::NetnsPair::available(&why)) {
    std::printf("  broadcast discovery skipped: %s\n", why.c_str());
    return;
  }
  // Declaration order is teardown order reversed: the controller goes first, then the namespace
  // entry, the host and the responder, and the namespaces last, once nothing uses them.
  halvtest::NetnsPair namespaces;
  halvtest::DiscoveryResponder responder(namespaces.responderName());
  responder.setScript([announcedPort](const halvtest::DiscoveryRequestSeen& r) {
    halvtest::ReplyFields f;
    // The reply carries the sequence of the request it answers, so each request gets its own
    // matching answer.
    f.sequence = r.sequence;
    f.serverId = "box-in-namespace";
    f.name = "Receiver behind veth";
    f.port = announcedPort;
    return std::vector<halvtest::Datagram>{halvtest::reply(f)};
  });
  PrintingHost host;
  halvtest::NetnsPair::Enter inside(namespaces.libraryName());
  Controller controller(createHalvane(&host));
  std::this_thread::sleep_for(100ms);
  std::printf("  startServerDetecting (in namespace %s) = %d\n", namespaces.libraryName().c_str(),
              controller->startServerDetecting());
  // The result is ignored: after three reports or five seconds, the next line prints whatever has
  // arrived.
  host.waitServers(3);
  std::printf("  requests the responder saw: %zu; servers reported: %zu\n", responder.requests().size(),
              host.servers.size());
  std::printf("  stopServerDetecting = %d\n", controller->stopServerDetecting());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path config = argc > 1 ? fs::path(argv[1]) : fs::current_path();
  // The process id keeps runs at the same time out of each other's directory.
  fs::path work = fs::temp_directory_path() / ("halvane_road_" + std::to_string(::getpid()));
  fs::create_directories(work);
  for (const char* name : {"VexoClient.ini", "log.properties"}) {
    std::error_code e;
    // The error_code overload lets a missing file be reported below instead of throwing, and the
    // run goes on without it.
    fs::copy_file(config / name, work / name, fs::copy_options::overwrite_existing, e);
    std::printf("%s %s\n", e ? "missing" : "using", (config / name).string().c_str());
  }
  // Done before the first controller is made, so the library starts in the directory holding the
  // copies.
  fs::current_path(work);

  halvtest::SignallingPeer peer;
  MediaSink sink;
  // The sink must exist first, since its port goes into the reply: with the sink on 40000, the
  // description gets 40001 and 40000.
  peer.replyToSetup(0, halvtest::MediaDescBytes::withPorts(sink.port + 1u, sink.port));
  std::printf("far end: signalling peer on 127.0.0.1:%u, media sink on UDP %u\n", peer.port(), sink.port);

  // The first controller of the process starts the library's I/O thread,
  // whose sockets live where it starts: here, in the machine's own
  // namespace, next to the peer.
  PrintingHost host;
  // Declared after the host, so it is destroyed before the object it was given for callbacks.
  Controller controller(createHalvane(&host));

  step("discovery by broadcast");
  discoverByBroadcast(peer.port());

  step("discovery by probe on loopback");
  // Peer address and port serve as defaults, so the connection step can still run when the probe
  // is skipped or unanswered.
  std::uint16_t port = peer.port();
  std::string ip = "127.0.0.1";
  try {
    halvtest::DiscoveryResponder responder;  // this machine's loopback: nothing leaves it
    responder.setScript([&](const halvtest::DiscoveryRequestSeen& r) {
      halvtest::ReplyFields f;
      f.sequence = r.sequence;
      f.serverId = "box-on-loopback";
      f.name = "Receiver on loopback";
      f.port = peer.port();
      return std::vector<halvtest::Datagram>{halvtest::reply(f)};
    });
    ServerInfo probe{};
    std::strcpy(probe.ip, "127.0.0.1");
    std::printf("  detectServer(127.0.0.1) = %d\n", controller->detectServer(&probe));
    // This host belongs to the outer controller; reports from the namespace step went to another
    // one, so entry 0 is this controller's first report.
    if (host.waitServers(1)) {
      ip = host.servers[0].ip;
      port = host.servers[0].port;
    }
  } catch (const std::exception& e) {
    std::printf("  probe skipped: %s\n", e.what());
  }

  step("connectServer");
  std::printf("  connectServer(%s, %u) = %d\n", ip.c_str(), port, controller->connectServer(ip.c_str(), port));
  // The wait guards the indexing below, which needs at least one login request.
  if (peer.waitForMessageType(halvtest::wire::kLoginRqst))
    std::printf("  peer: login request of %zu bytes from \"%s\"\n",
                peer.messagesOfType(halvtest::wire::kLoginRqst)[0].raw.size(),
                halvtest::wire::textAt(peer.messagesOfType(halvtest::wire::kLoginRqst)[0].body, 0, 256).c_str());

  step("setMirrorMode(RealtimeVideo)");
  try {
    std::printf("  setMirrorMode(2) = %d\n", controller->setMirrorMode(MIRROR_MODE_REALTIME_VIDEO));
  } catch (const std::exception& e) {
    std::printf("  setMirrorMode failed: %s\n", e.what());
  }

  step("startMirror");
  std::printf("  startMirror = %d\n", controller->startMirror());
  showAdapter(controller.get());
  std::this_thread::sleep_for(500ms);
  std::printf("  media datagrams at UDP %u so far: %d\n", sink.port, sink.datagrams.load());

  step("full screen on and off");
  std::printf("  requestFullscreen = %d, exitFullscreen = %d\n", controller->requestFullscreen(),
              controller->exitFullscreen());
  // Waits for two modify requests, matching the two full-screen calls; the count is printed even
  // if the wait fails.
  peer.waitForMessageType(halvtest::wire::kModifyCallRqst, 2);
  std::printf("  peer: modify requests received: %zu\n", peer.messagesOfType(halvtest::wire::kModifyCallRqst).size());

  step("the far end asks for full screen and a key frame");
  // Without a call on record there is nothing to address, and the whole exchange is skipped.
  if (auto call = peer.lastCallBase()) {
    peer.sendModify(*call, halvtest::MediaDescBytes().setStream(halvtest::MediaDescBytes::kParams2,
                                                               halvtest::MediaDescBytes::kWidth, 1920));
    // Holds back the key-frame request until the full-screen callback has come, or five seconds
    // have passed.
    host.waitChanges(1);
    peer.sendRequestIFrame(*call);
    // No host callback here reports a key-frame request, so a fixed pause precedes the snapshot
    // that shows the forced count.
    std::this_thread::sleep_for(200ms);
  }
  showAdapter(controller.get());

  step("stopMirror");
  std::printf("  stopMirror = %d\n", controller->stopMirror());
  peer.waitForMessageType(halvtest::wire::kHangupCallRqst);
  std::printf("  peer: hang-up received: %zu\n", peer.messagesOfType(halvtest::wire::kHangupCallRqst).size());
  std::printf("  media datagrams at UDP %u in all: %d\n", sink.port, sink.datagrams.load());
  showAdapter(controller.get());

  // Destroyed here rather than at the end of main, so the library is done with the work directory
  // before it is removed.
  controller.reset();
  std::error_code ignored;
  fs::current_path(config, ignored);
  // Cleanup errors are swallowed: a leftover directory neither throws nor changes the exit code.
  fs::remove_all(work, ignored);
  std::printf("\ndone\n");
  return 0;
}
