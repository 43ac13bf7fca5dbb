#pragma once
// The public interface of the Halvane library: the one export createHalvane,
// the controller interface HalvaneIntf that it returns, the host's callback
// interface HalvaneNotify and the records they pass.
//
// The slot order of HalvaneIntf and HalvaneNotify is binding: a host built
// against this header works with any build of the library made by the same
// toolchain. This header is all a host needs.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#  if defined(HALVANE_BUILD)
#    define HALVANE_API __declspec(dllexport)
#  else
#    define HALVANE_API __declspec(dllimport)
#  endif
#else
#  define HALVANE_API __attribute__((visibility("default")))
#endif

struct QuorrelIntf;  // the media adapter; see mediaAdapter()

// A receiving server found by discovery. Integers in the machine's order.
struct ServerInfo {
  char serverId[64];   // NUL-terminated
  char ip[16];         // dotted IPv4 source address of the server's reply
  std::uint16_t port;  // the signalling port the server announces
  char name[38];       // NUL-terminated, at most 37 characters
  std::uint32_t version;  // major << 24 | minor << 16 | build, for parts up to 255
};
static_assert(sizeof(ServerInfo) == 124, "ServerInfo");
static_assert(offsetof(ServerInfo, ip) == 64 && offsetof(ServerInfo, port) == 80, "ServerInfo");
static_assert(offsetof(ServerInfo, name) == 82 && offsetof(ServerInfo, version) == 120,
              "ServerInfo");

// The media configuration handed by address to the media adapter.
struct MediaConfig {
  std::uint32_t framerate;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t preset;      // x264 preset number, 0 to 9
  std::uint32_t rf;
  std::uint32_t maxbitrate;
  char remoteIp[16];         // NUL-terminated dotted IPv4 text
  std::uint16_t remotePort;
  std::uint16_t remoteAuxPort;
};
static_assert(sizeof(MediaConfig) == 44, "MediaConfig");
static_assert(offsetof(MediaConfig, remoteIp) == 24 && offsetof(MediaConfig, remotePort) == 40,
              "MediaConfig");
static_assert(offsetof(MediaConfig, remoteAuxPort) == 42, "MediaConfig");

// The section of "VexoClient.ini" a mirror mode loads.
enum MirrorMode {
  MIRROR_MODE_GENERAL = 0,        // [General]
  MIRROR_MODE_SCREENSHARING = 1,  // [Screensharing]
  MIRROR_MODE_REALTIME_VIDEO = 2, // [RealtimeVideo]
  MIRROR_MODE_PERFORMANCE = 3,    // [Performance]
};

// Implemented by the host. The library never destroys it; it must outlive
// the controller. Pointer arguments are valid only during the call.
struct HalvaneNotify {
  // On the controller's discovery receive thread, once per accepted reply.
  virtual void onServerDetected(const ServerInfo* server) = 0;
  // On the library's I/O thread: the call was refused (the answer's
  // status) or ended (2 for a hang-up by the far end, or a negative
  // reason when the session was lost, which also stops the media).
  virtual void onMirrorEnd(const int* reason) = 0;
  // On the library's I/O thread: 1 when the far end shows full screen, else 0.
  virtual void onFullscreenChange(int fullscreen) = 0;

 protected:
  ~HalvaneNotify() {}
};

// The controller. Every operation is called on a host thread, one thread at
// a time for connectServer and startMirror. Beside each operation that can
// block stands what it waits for, and so what a host must not hold while it
// calls it: a lock that a HalvaneNotify handler takes, when that handler's
// end is what the operation waits for.
struct HalvaneIntf {
  // Slot 0. Deleting the controller first ends every wait that a call of it
  // is in (connectServer and startMirror, on any thread, a notification's
  // included: they return -6 at once) and waits for those calls to return;
  // a call made from then on returns -6 at once. It then waits for a
  // notification already in progress on another thread (onServerDetected on
  // the discovery thread, onMirrorEnd or onFullscreenChange on the I/O
  // thread) to return, and no notification starts afterwards; then it stops
  // the media and discovery and gives the session back. Inside a
  // notification it does not wait for that one: it is the last, and the
  // host must not touch the controller once delete has returned.
  // A host must therefore not delete the controller while it holds a lock
  // that its HalvaneNotify handlers take: the delete would wait for the
  // handler, and the handler for the lock.
  virtual ~HalvaneIntf() {}
  // Slot 1: 0, or a Windows Sockets error code. After a failed send it stops
  // discovery as stopServerDetecting does, and waits as that does.
  virtual int startServerDetecting() = 0;
  // Slot 2: 0 once discovery ended, -1 when already off. Waits for the
  // discovery thread to end, and so for an onServerDetected in progress to
  // return: never call it holding a lock that onServerDetected takes (inside
  // onServerDetected itself it returns -1 without waiting).
  virtual int stopServerDetecting() = 0;
  virtual int detectServer(const ServerInfo* server) = 0;  // 3: probe one server by its ip text
  // Slot 4: log in to the server at ip (canonical dotted IPv4 text, as
  // discovery reports it; any other text gives -1) and port. Waits for the
  // server's answer, at most replyTimeoutSeconds of VexoClient.ini ([Login],
  // default 30); the answer comes through the library's I/O thread, which
  // delivers onMirrorEnd and onFullscreenChange. A host that holds a lock
  // across this call while its onMirrorEnd or onFullscreenChange takes it
  // gets -6 after that time instead of its answer. Not to be called on the
  // I/O thread (inside onMirrorEnd or onFullscreenChange): nothing could
  // answer it there before the time runs out.
  virtual int connectServer(const char* ip, unsigned short port) = 0;
  virtual int setMirrorMode(int mode) = 0;           // 5: load a profile (throws Boost.PropertyTree errors)
  virtual int onDisplayChange() = 0;                 // 6
  virtual int screenCount() = 0;                     // 7
  virtual int setScreen(int index) = 0;              // 8
  virtual int passThroughA(int value) = 0;           // 9: media adapter slot 4
  virtual int passThroughB(int value) = 0;           // 10: media adapter slot 5
  virtual int passThroughC(int value) = 0;           // 11: media adapter slot 6
  // Slot 12: set up the mirroring call and start the media. Waits for the
  // server's answer as connectServer does, with the same limit and rules.
  virtual int startMirror() = 0;
  virtual int stopMirror() = 0;                      // 13
  virtual int requestFullscreen() = 0;               // 14
  virtual int exitFullscreen() = 0;                  // 15
  virtual QuorrelIntf* mediaAdapter() = 0;           // 16: owned by the controller
};

// A new controller; the host destroys it with delete. Any host thread.
HALVANE_API HalvaneIntf* createHalvane(HalvaneNotify* notify);
