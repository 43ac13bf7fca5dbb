#include "TestPlatform.h"

#include <sys/stat.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>

namespace tolverntest {

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string hostPath(const std::string& buildPath) { return buildPath; }

const char* tempDirectoryVariable() { return "TMPDIR"; }

bool isWindowsBuild() { return false; }

std::string wineVersion() { return std::string(); }

const char* programSuffix() { return ""; }

void markHidden(const std::string&) {}

// A POSIX symlink does not record what kind of target it has, so this and makeFileLink make the
// same call. The target need not exist.
bool makeDirectoryLink(const std::string& linkPath, const std::string& target) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool makeHardLink(const std::string& linkPath, const std::string& target) {
  return ::link(target.c_str(), linkPath.c_str()) == 0;
}

bool makeFileLink(const std::string& linkPath, const std::string& target) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Mode 0600, further cut by the umask, lets only the owner open the pipe.
bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

int permissionBits(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

unsigned setCreationMask(unsigned mask) { return ::umask(static_cast<mode_t>(mask)); }

bool makeReadOnly(const std::string& path) { return ::chmod(path.c_str(), 0444) == 0; }

bool runsAsRoot() { return ::geteuid() == 0; }

bool handOver(const std::string& path, const std::string& user) {
  const passwd* account = ::getpwnam(user.c_str());
  if (account == nullptr) return false;
  const uid_t uid = account->pw_uid;
  const gid_t gid = account->pw_gid;
  std::error_code error;
  if (::lchown(path.c_str(), uid, gid) != 0) return false;
  for (std::filesystem::recursive_directory_iterator it(path, error), end; !error && it != end; it.increment(error)) {
    if (::lchown(it->path().c_str(), uid, gid) != 0) return false;
  }
  return !error;
}

std::string endlessDevice() { return "/dev/zero"; }

std::string otherCaseSpelling(const std::string&) { return std::string(); }

std::string preparedLinkLoopTree() { return std::string(); }

}  // namespace tolverntest
