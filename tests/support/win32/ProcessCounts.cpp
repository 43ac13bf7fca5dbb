#include "ProcessCounts.h"

namespace halvtest {

// Wine runs a Windows program inside a Linux process whose threads and
// descriptors are partly Wine's own, started and ended as Wine sees fit.
int openDescriptorCount() { return -1; }

int threadCount() { return -1; }

const char* countsUnavailable() {
  return "the Windows build cannot count its own threads and descriptors apart from Wine's";
}

}  // namespace halvtest
