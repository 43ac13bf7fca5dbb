#include "platform/directory_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>

namespace platform {

char pathSeparator() { return '/'; }

std::size_t pathCapacity() { return PATH_MAX; }

const char* allEntriesPatternSuffix() { return "/"; }

namespace {

// Fills the entry from what the directory records of it, looking the entry up
// only where that is not enough.
void describe(DIR* dir, const dirent* raw, DirectoryEntry& entry) {
  entry.name = raw->d_name;
  entry.isDirectory = false;
  entry.isLink = false;
  unsigned char type = raw->d_type;
  if (type == DT_UNKNOWN) {
    struct stat st {};
    if (::fstatat(::dirfd(dir), raw->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
    }
  }
  if (type == DT_DIR) {
    entry.isDirectory = true;
  } else if (type == DT_LNK) {
    // Like a Windows directory link, a link to a directory is a directory
    // entry that is also a link.
    entry.isLink = true;
    struct stat target {};
    entry.isDirectory = ::fstatat(::dirfd(dir), raw->d_name, &target, 0) == 0 && S_ISDIR(target.st_mode);
  }
}

}  // namespace

DirectorySearch::~DirectorySearch() { close(); }

bool DirectorySearch::start(const char* pattern, DirectoryEntry& entry) {
  close();
  DIR* dir = ::opendir(pattern);
  if (dir == nullptr) return false;
  handle_ = reinterpret_cast<std::intptr_t>(dir);
  return next(entry);
}

bool DirectorySearch::next(DirectoryEntry& entry) {
  if (handle_ == kNoSearch) return false;
  DIR* dir = reinterpret_cast<DIR*>(handle_);
  const dirent* raw = ::readdir(dir);
  if (raw == nullptr) return false;
  describe(dir, raw, entry);
  return true;
}

void DirectorySearch::close() {
  if (handle_ != kNoSearch) ::closedir(reinterpret_cast<DIR*>(handle_));
  handle_ = kNoSearch;
}

bool makeDirectory(const char* path) { return ::mkdir(path, 0777) == 0; }

}  // namespace platform
