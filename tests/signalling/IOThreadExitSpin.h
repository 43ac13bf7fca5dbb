#pragma once

namespace halvtest {

// Starts the process's I/O thread through the session manager and keeps its
// loop turning with an event that posts itself again. False when the thread
// takes no event.
bool startSpinningIOThread();

}  // namespace halvtest
