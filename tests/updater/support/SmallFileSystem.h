#pragma once
// A file system of a few kilobytes mounted on a directory of the test, to
// fill a destination up. Owned by the test's thread; unmounted at the end.
#include <cstddef>
#include <string>

namespace tolverntest {

class SmallFileSystem {
 public:
  // Mounts a file system of capacityBytes on directory (which must exist).
  // POSIX: tmpfs, which needs the right to mount; Windows: none is available.
  SmallFileSystem(const std::string& directory, std::size_t capacityBytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted.
  const std::string& reason() const { return reason_; }

 private:
  std::string directory_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace tolverntest
