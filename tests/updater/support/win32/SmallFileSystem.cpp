/*
 * Mounts nothing: construction only records the reason, which leaves the destructor nothing to
 * undo.
 */
#include "SmallFileSystem.h"

namespace tolverntest {

SmallFileSystem::SmallFileSystem(const std::string& directory, std::size_t) : directory_(directory) {
  reason_ = "no small file system can be mounted from a Windows program here";
}

SmallFileSystem::~SmallFileSystem() = default;

}  // namespace tolverntest
