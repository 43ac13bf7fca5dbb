/*
 * Moves the whole process into a uniquely named temporary directory and back, so nested instances
 * must end in reverse order of creation.
 */
#include "ControllerKit.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>

namespace halvtest {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  static std::atomic<unsigned> counter{0};
  previous = fs::current_path().string();
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps names apart when two directories of one process get the same clock stamp.
  fs::path d = fs::temp_directory_path() /
               ("halvane_test_" + std::to_string(stamp) + "_" + std::to_string(counter.fetch_add(1)));
  fs::create_directories(d);
  dir = d.string();
  fs::current_path(d);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Leave first: some platforms refuse to delete a working directory.
  fs::current_path(previous, ignored);
  fs::remove_all(dir, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& content) {
  std::ofstream((fs::path(dir) / name).string(), std::ios::binary) << content;
}

void ScratchDirectory::remove(const std::string& name) {
  std::error_code ignored;
  fs::remove(fs::path(dir) / name, ignored);
}

}  // namespace halvtest
