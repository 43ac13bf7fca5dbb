#include "platform/process_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "utf16_convert.h"

namespace platform {

struct ProcessSnapshot::State {
  DIR* proc = nullptr;
  std::u16string current;
  unsigned long currentId = 0;
};

namespace {

bool isProcessId(const char* name) {
  if (*name == '\0') return false;
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p < '0' || *p > '9') return false;
  }
  return true;
}

constexpr std::size_t kCommBytes = 15;  // TASK_COMM_LEN less its NUL

// The whole of a small /proc file; empty when it cannot be read.
std::string readProcFile(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof(buffer));
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return text;
}

// comm of process pid: in /proc/<pid>/stat between the first '(' and the
// last ')', since the name itself may hold either.
std::string commOf(const std::string& dir) {
  const std::string stat = readProcFile(dir + "/stat");
  const std::size_t open = stat.find('(');
  const std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::string();
  return stat.substr(open + 1, close - open - 1);
}

// The file name of argv[0] of process pid; empty for a process without a
// command line.
std::string argv0NameOf(const std::string& dir) {
  const std::string cmdline = readProcFile(dir + "/cmdline");
  const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
  const std::size_t slash = argv0.rfind('/');
  return slash == std::string::npos ? argv0 : argv0.substr(slash + 1);
}

// The image name of process pid (see the header for which source wins), or
// empty when it is not listed.
std::string imageNameOf(const char* pid) {
  const std::string dir = std::string("/proc/") + pid;
  const std::string argv0Name = argv0NameOf(dir);
  if (argv0Name.empty()) return std::string();
  const std::string comm = commOf(dir);
  if (comm.size() == kCommBytes && argv0Name.size() > kCommBytes && argv0Name.compare(0, kCommBytes, comm) == 0) {
    return argv0Name;
  }
  return comm;
}

}  // namespace

ProcessSnapshot::ProcessSnapshot() : state_(new State) { state_->proc = ::opendir("/proc"); }

ProcessSnapshot::~ProcessSnapshot() {
  if (state_->proc != nullptr) ::closedir(state_->proc);
}

unsigned long ProcessSnapshot::processId() const { return state_->currentId; }

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

bool ProcessSnapshot::isOpen() const { return state_->proc != nullptr; }

const char16_t* ProcessSnapshot::nextImageName() {
  if (state_->proc == nullptr) return nullptr;
  while (const dirent* entry = ::readdir(state_->proc)) {
    if (!isProcessId(entry->d_name)) continue;
    const std::string image = imageNameOf(entry->d_name);
    if (image.empty()) continue;
    state_->current = utf16FromUtf8(image);
    state_->currentId = std::strtoul(entry->d_name, nullptr, 10);
    return state_->current.c_str();
  }
  return nullptr;
}

}  // namespace platform
