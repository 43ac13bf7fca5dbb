/*
 * Makes a directory whose name joins the process id, a counter shared by the whole process and a
 * clock stamp, and removes the tree on destruction.
 */
#include "TempDir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "TestFiles.h"
#include "TestPlatform.h"

namespace fs = std::filesystem;

namespace tolverntest {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    const fs::path candidate = fs::temp_directory_path() / ("tolvern-test-" + std::to_string(currentProcessId()) + "-" +
                                                           std::to_string(counter++) + "-" +
                                                           std::to_string(stamp % 100000));
    std::error_code error;
    // An existing directory gives false without an error, and the loop goes on with the next
    // counter value. A real error throws below instead of looping forever.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate.string();
      return;
    }
    if (error) throw fs::filesystem_error("cannot make a test directory", candidate, error);
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string TempDir::path(const std::string& name) const { return joinPath(path_, name); }

}  // namespace tolverntest
