#include "ProcessCheck.h"

#include <cstdio>

#include "AnsiText.h"
#include "platform/process_list.h"
#include "platform/text_codepage.h"

namespace tolvern {

int isProcessRunning(const char* name) {
  platform::ProcessSnapshot snapshot;
  if (!snapshot.isOpen()) {
    std::fprintf(stderr, "isProcessRunning: no process snapshot, not waiting for %s\n", name);
    return 0;
  }
  // The updater may be asked to wait for its own image name; it would then
  // find itself for ever.
  const unsigned long self = platform::currentProcessId();
  for (const char16_t* image = snapshot.nextImageName(); image != nullptr; image = snapshot.nextImageName()) {
    if (snapshot.processId() == self) continue;
    const std::unique_ptr<char[]> ansi = wideToAnsi(image);
    if (platform::compareIgnoringAsciiCase(name, ansi.get()) == 0) return 1;
  }
  return 0;
}

}  // namespace tolvern
