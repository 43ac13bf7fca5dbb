#pragma once
// Inspection hooks of the media adapter stand-in, for tests and the example
// host. Not part of the adapter's interface.
#include "QuorrelIntf.h"

#include <cstddef>
#include <deque>
#include <string>
#include <thread>

// How many of an adapter's latest calls its snapshot keeps: a host that
// mirrors for long (a key frame asked for every few seconds) must not grow
// the log without end.
constexpr std::size_t kQuorrelRecentCalls = 256;

// What one adapter has been told so far.
struct QuorrelSnapshot {
  int initCount = 0;
  int selectedScreen = -1;
  bool hasConfig = false;
  unsigned char config[44] = {};       // the last MediaConfig given to setMediaConfig, byte for byte
  int displayChanges = 0;              // handleDisplayChange calls
  unsigned char displayConfig[44] = {};  // the MediaConfig of the last handleDisplayChange
  std::string remoteIp;
  unsigned short remotePort = 0;
  unsigned short remoteAuxPort = 0;
  bool running = false;
  int forceIFrameCount = 0;
  std::thread::id forceIFrameThread;   // thread of the last forceIFrame
  unsigned long datagramsSent = 0;     // media datagrams sent while running
  // The latest kQuorrelRecentCalls slots called, oldest first, each with its
  // arguments; callCount counts every call, those dropped from the window too.
  std::deque<std::string> calls;
  unsigned long callCount = 0;
};

// Copies the state of an adapter made by createQuorrel. False for any other pointer.
QUORREL_API bool quorrelSnapshot(QuorrelIntf* adapter, QuorrelSnapshot* out);

// How many adapters createQuorrel has made in this process.
QUORREL_API int quorrelCreatedCount();

// Sends one line through the installed trace function, as the adapter does.
QUORREL_API void quorrelEmitTrace(unsigned int level, const char* tag, const char* message);
