#include "platform/process_list.h"

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "utf16_convert.h"

namespace platform {

struct ProcessSnapshot::State {
  DIR* proc = nullptr;
  std::u16string current;
};

namespace {

bool isProcessId(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

// The executable's file name of process pid, or empty when it cannot be read.
std::string imageNameOf(const char* pid) {
  const std::string link = std::string("/proc/") + pid + "/exe";
  char target[PATH_MAX];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof(target));
  if (n <= 0 || static_cast<std::size_t>(n) >= sizeof(target)) return std::string();
  std::string path(target, static_cast<std::size_t>(n));
  // A replaced or removed executable still names the image the process runs.
  static const char kDeleted[] = " (deleted)";
  const std::size_t markLength = sizeof(kDeleted) - 1;
  if (path.size() > markLength && path.compare(path.size() - markLength, markLength, kDeleted) == 0) {
    path.erase(path.size() - markLength);
  }
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

ProcessSnapshot::ProcessSnapshot() : state_(new State) { state_->proc = ::opendir("/proc"); }

ProcessSnapshot::~ProcessSnapshot() {
  if (state_->proc != nullptr) ::closedir(state_->proc);
}

bool ProcessSnapshot::isOpen() const { return state_->proc != nullptr; }

const char16_t* ProcessSnapshot::nextImageName() {
  if (state_->proc == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(state_->proc)) {
    if (!isProcessId(entry->d_name)) continue;
    const std::string image = imageNameOf(entry->d_name);
    if (image.empty()) continue;
    state_->current = utf16FromUtf8(image);
    return state_->current.c_str();
  }
  return nullptr;
}

}  // namespace platform
