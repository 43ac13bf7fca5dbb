#pragma once
// What the process holds, for tests that a piece leaves nothing behind: its
// open descriptors and its threads. Where the system does not tell (the
// Windows builds), each count is -1 and countsUnavailable() says why.
namespace halvtest {

// Entries of /proc/self/fd (the directory's own descriptor included, the
// same for every count).
int openDescriptorCount();
// Entries of /proc/self/task.
int threadCount();
// Null where the counts are available; otherwise the reason, for a skip.
const char* countsUnavailable();

}  // namespace halvtest
