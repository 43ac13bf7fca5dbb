// Starts the process's I/O thread, keeps it busy, and returns from main
// while it runs, as a host that never tears the library down does. The
// process must end cleanly: nothing with static storage that the running
// thread reads may be destroyed under it. Run many times by the
// iothread_exit_test.
//
// No ACE header here: on Windows ACE would take main over and tear its own
// state down as main returns, which is not what a host's exit does.
#include "IOThreadExitSpin.h"

int main() { return halvtest::startSpinningIOThread() ? 0 : 1; }
