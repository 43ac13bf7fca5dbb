// A host that loads the library, makes a controller, deletes it and unloads
// the library again, cycle after cycle, then exits: the unloads must neither
// crash nor hang, now or as the process exits, and leave nothing open behind
// them after the first cycle.
//   unload_cycles_program LIBRARY CYCLES
// Exit code 0 when all went well, else the number of the step that failed
// (its line on standard error says more). A crash or a hang at exit shows as
// the program's end to whoever runs it.
//
// Only the public header and the platform layer: nothing of the library is
// loaded before the first cycle loads it.
#include "HalvaneIntf.h"
#include "ProcessCounts.h"

#include "platform/loadable_module.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct QuietHost : HalvaneNotify {
  void onServerDetected(const ServerInfo*) override {}
  void onMirrorEnd(const int*) override {}
  void onFullscreenChange(int) override {}
};

// createHalvane under its C++ name, as a host built with the same toolchain
// finds it.
constexpr const char* kFactory = "_Z13createHalvaneP13HalvaneNotify";
typedef HalvaneIntf* (*Factory)(HalvaneNotify*);

}  // namespace

int main(int argc, char* argv[]) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s LIBRARY CYCLES\n", argv[0]);
    return 1;
  }
  const char* library = argv[1];
  const int cycles = std::atoi(argv[2]);
  QuietHost host;
  int descriptorsAfterFirst = -1;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    platform::ModuleHandle module = platform::loadModule(library);
    if (!module) {
      std::fprintf(stderr, "cycle %d: %s does not load\n", cycle, library);
      return 2;
    }
    auto factory = reinterpret_cast<Factory>(platform::moduleSymbol(module, kFactory));
    if (!factory) {
      std::fprintf(stderr, "cycle %d: no %s\n", cycle, kFactory);
      return 3;
    }
    HalvaneIntf* controller = factory(&host);
    if (!controller) {
      std::fprintf(stderr, "cycle %d: no controller\n", cycle);
      return 4;
    }
    delete controller;
    if (!platform::unloadModule(module)) {
      std::fprintf(stderr, "cycle %d: the unload failed\n", cycle);
      return 5;
    }
    const int descriptors = halvtest::openDescriptorCount();
    if (cycle == 1) {
      descriptorsAfterFirst = descriptors;
    } else if (descriptors > descriptorsAfterFirst) {
      std::fprintf(stderr, "cycle %d: %d descriptors open, %d after the first cycle\n", cycle, descriptors,
                   descriptorsAfterFirst);
      return 6;
    }
  }
  if (const char* why = halvtest::countsUnavailable()) std::printf("descriptors not counted: %s\n", why);
  std::printf("%d cycles, %d descriptors open after the first and the last\n", cycles, descriptorsAfterFirst);
  return 0;
}
