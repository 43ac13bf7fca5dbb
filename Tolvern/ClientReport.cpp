/*
 * Forms the pipe name anew for each report, so every line finds the client's pipe by the temporary
 * directory of that moment.
 */
#include "ClientReport.h"

#include <cstdio>
#include <cstring>

#include "ClientPipeName.h"
#include "platform/client_pipe.h"

namespace tolvern {

const char kReportUpdateInit[] = "{\"action\":\"updateInit\"}\n";
const char kReportUpdateComplete[] = "{\"action\":\"updateComplete\"}\n";
const char kReportUpdateError[] = "{\"action\":\"updateError\"}\n";

// sizeof counts the closing NUL, hence the minus one.
static_assert(sizeof(kReportUpdateInit) - 1 == 24, "updateInit line");
static_assert(sizeof(kReportUpdateComplete) - 1 == 28, "updateComplete line");
static_assert(sizeof(kReportUpdateError) - 1 == 25, "updateError line");

void notifyClient(const char* line) {
  const ClientPipeName name;
  if (name.isValid()) {
    platform::ClientPipeConnection pipe(name.text());
    if (pipe.isOpen()) {
      pipe.writeOnce(line, std::strlen(line));
      return;
    }
  }
  // Reached both without a name and with a pipe that did not open.
  std::fputs("Open NamedPipe error!\n", stdout);
  std::fflush(stdout);
}

}  // namespace tolvern
