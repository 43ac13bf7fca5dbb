#include "FreedBytesWatch.h"

#include <malloc.h>

namespace halvtest {

std::size_t allocatedSize(void* block) { return _msize(block); }

}  // namespace halvtest
