#include "FreedBytesWatch.h"

#include <malloc.h>

namespace halvtest {

std::size_t allocatedSize(void* block) { return malloc_usable_size(block); }

}  // namespace halvtest
