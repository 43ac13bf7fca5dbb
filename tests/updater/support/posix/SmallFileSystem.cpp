/*
 * Mounts a tmpfs of limited size over the given directory and unmounts it on destruction; when
 * mount fails, reason_ gets the system's error text.
 */
#include "SmallFileSystem.h"

#include <sys/mount.h>

#include <cerrno>
#include <cstring>

namespace tolverntest {

SmallFileSystem::SmallFileSystem(const std::string& directory, std::size_t capacityBytes) : directory_(directory) {
  const std::string options = "size=" + std::to_string(capacityBytes) + ",mode=0755";
  if (::mount("tolvern-test", directory.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
  } else {
    reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
  }
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH lets the unmount go through even while something still holds a file open there.
  if (mounted_) ::umount2(directory_.c_str(), MNT_DETACH);
}

}  // namespace tolverntest
