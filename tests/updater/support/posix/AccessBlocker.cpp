#include "AccessBlocker.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

namespace tolverntest {

namespace {

// The calling thread's capabilities (raw system calls: no libcap needed).
struct Capabilities {
  // Pid 0 means the calling thread; this version of the interface uses two data elements, hence
  // the array.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  bool read() { return syscall(SYS_capget, &header, data) == 0; }
  bool write() { return syscall(SYS_capset, &header, data) == 0; }
};

// Both capability numbers are below 32, so their bits lie in data[0] alone.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

}  // namespace

struct AccessBlocker::State {
  std::vector<std::pair<std::string, mode_t>> modes;  // to restore
  bool overridesDropped = false;
  Capabilities saved;

  // Sets the privileged override aside for this thread, once.
  bool dropOverrides(std::string* why) {
    if (overridesDropped) return true;
    if (!saved.read()) {
      *why = std::string("capget: ") + std::strerror(errno);
      return false;
    }
    Capabilities reduced = saved;
    // Only the effective set shrinks. The permitted set keeps the bits, without which the
    // destructor could not raise them again.
    reduced.data[0].effective &= ~kOverrides;
    if (!reduced.write()) {
      *why = std::string("capset: ") + std::strerror(errno);
      return false;
    }
    overridesDropped = true;
    return true;
  }

  bool chmodAndCheck(const std::string& path, mode_t mode, int openFlags, std::string* why) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      *why = path + ": " + std::strerror(errno);
      return false;
    }
    if (!dropOverrides(why)) return false;
    // Noted before the mode changes, so the destructor also restores a file whose check below
    // fails.
    modes.emplace_back(path, st.st_mode & 07777);
    ::chmod(path.c_str(), mode);
    const int fd = ::open(path.c_str(), openFlags);
    if (fd >= 0) {
      ::close(fd);
      *why = path + " still opens: this process overrides file modes";
      return false;
    }
    return true;
  }
};

bool AccessBlocker::denyReplace(const std::string& path, std::string* why) {
  const std::string directory = path.substr(0, path.rfind('/'));
  for (const std::string& p : {path, directory}) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) {
      *why = p + ": " + std::strerror(errno);
      return false;
    }
    state_->modes.emplace_back(p, st.st_mode & 07777);
  }
  if (::chmod(path.c_str(), 0666) != 0 || ::chmod(directory.c_str(), 01777) != 0) {
    *why = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

AccessBlocker::AccessBlocker() : state_(new State) {}

AccessBlocker::~AccessBlocker() {
  if (state_->overridesDropped) state_->saved.write();
  for (const auto& [path, mode] : state_->modes) ::chmod(path.c_str(), mode);
}

bool AccessBlocker::denyRead(const std::string& path, std::string* why) {
  return state_->chmodAndCheck(path, 0, O_RDONLY, why);
}

bool AccessBlocker::denyWrite(const std::string& path, std::string* why) {
  // Mode 0444 leaves reading allowed, and opening without O_TRUNC keeps the check from emptying a
  // file that still opens.
  return state_->chmodAndCheck(path, 0444, O_WRONLY, why);
}

}  // namespace tolverntest
