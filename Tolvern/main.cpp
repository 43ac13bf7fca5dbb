// Tolvern, the client's updater:
//   Tolvern srcDir desDir [programPath processName]
// Always exits with 0; its outcome goes to the client over the client's pipe.
#include "SystemUpdateSteps.h"
#include "UpdateArguments.h"
#include "UpdateFlow.h"

int main(int /*argc: the list's null end is what counts*/, char** argv) {
  tolvern::SystemUpdateSteps steps;
  tolvern::UpdateFlow flow(steps);
  flow.run(tolvern::UpdateArguments::fromArgv(argv));
  return 0;
}
