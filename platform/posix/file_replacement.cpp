#include "platform/file_replacement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {

namespace {

constexpr int kNameAttempts = 100;

// A name for the temporary that differs from one attempt, process and moment
// to the next; O_EXCL makes it unique.
std::string temporaryNameFor(unsigned attempt) {
  static const char alphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  static unsigned counter = 0;
  unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 1000003ull +
                            static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) +
                            (++counter) * 7919ull + attempt;
  std::string name = ".tolvern-";
  for (int i = 0; i < 6; ++i) {
    name += alphabet[seed % 36];
    seed /= 36;
  }
  return name;
}

// Whether what stands at name in directory may be replaced, as opening it for
// writing would tell; errno says why not.
bool mayReplace(int directory, const std::string& name) {
  struct stat st {};
  if (::fstatat(directory, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (S_ISDIR(st.st_mode)) {
    errno = EISDIR;
    return false;
  }
  if (!S_ISREG(st.st_mode)) return true;
  const int probe = ::openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (probe < 0) return false;
  ::close(probe);
  return true;
}

}  // namespace

FileReplacement::FileReplacement(const char* destination, unsigned permissions) {
  const std::string path = destination;
  const std::size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  destination_ = slash == std::string::npos ? path : path.substr(slash + 1);
  const int dir = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  directory_ = dir;
  if (!mayReplace(dir, destination_)) return;

  int fd = -1;
  for (int attempt = 0; attempt < kNameAttempts && fd < 0; ++attempt) {
    temporaryName_ = temporaryNameFor(static_cast<unsigned>(attempt));
    fd = ::openat(dir, temporaryName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  static_cast<mode_t>(permissions & 0777));
    if (fd < 0 && errno != EEXIST) return;
  }
  if (fd < 0) return;
  made_ = true;
  stream_ = ::fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    ::close(fd);
    discard();
    errno = error;
  }
}

FileReplacement::~FileReplacement() {
  finishWriting();
  discard();
  if (directory_ >= 0) ::close(static_cast<int>(directory_));
}

bool FileReplacement::renameIntoPlace() {
  const int dir = static_cast<int>(directory_);
  return ::renameat(dir, temporaryName_.c_str(), dir, destination_.c_str()) == 0;
}

void FileReplacement::discard() {
  if (!made_) return;
  ::unlinkat(static_cast<int>(directory_), temporaryName_.c_str(), 0);
  made_ = false;
}

}  // namespace platform
