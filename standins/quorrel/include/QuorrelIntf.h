#pragma once
// Media adapter interface: captures, encodes and streams the screen.
//
// The slot order of QuorrelIntf is binding on both sides of the library
// boundary. Calls come from host threads, except forceIFrame, which the
// controller makes on its I/O thread.
#include <functional>

#if defined(_WIN32)
#  if defined(QUORREL_BUILD)
#    define QUORREL_API __declspec(dllexport)
#  else
#    define QUORREL_API __declspec(dllimport)
#  endif
#else
#  define QUORREL_API __attribute__((visibility("default")))
#endif

// The 44-byte media configuration record; its layout is defined by the
// controller's public header. The adapter only reads it through the pointer,
// which stays valid while the controller lives.
struct MediaConfig;

struct QuorrelIntf {
  virtual ~QuorrelIntf() {}                                  // slot 0: never called (the adapter is never released)
  virtual int initMedia() = 0;                               // slot 1
  virtual int getScreenCount() = 0;                          // slot 2
  virtual int selectScreen(int index) = 0;                   // slot 3
  virtual int passThroughA(int value) = 0;                   // slot 4
  virtual int passThroughB(int value) = 0;                   // slot 5
  virtual int passThroughC(int value) = 0;                   // slot 6
  virtual int setMediaConfig(const MediaConfig* config) = 0; // slot 7
  virtual int setRemoteAddress(const char* ip, unsigned short port, unsigned short auxPort) = 0;  // slot 8
  virtual int startMedia() = 0;                              // slot 9
  virtual int stopMedia() = 0;                               // slot 10
  virtual int forceIFrame() = 0;                             // slot 11
  virtual int isMediaRunning() = 0;                          // slot 12: nonzero from startMedia until stopMedia
  virtual int reserved() = 0;                                // slot 13: never called
  virtual int handleDisplayChange(const MediaConfig* config) = 0;  // slot 14
};

// The adapter traces through this function: (level, tag, message).
typedef std::function<void(unsigned int, const char*, char*)> QuorrelTraceFun;

// A new adapter; never null. Any thread.
QUORREL_API QuorrelIntf* createQuorrel();

// Installs the trace function of every adapter of the process. Any thread.
QUORREL_API void set_quorrel_tracefun(QuorrelTraceFun traceFun);
