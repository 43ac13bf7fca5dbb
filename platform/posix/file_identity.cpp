#include "platform/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

// The absolute form of path, relative ones taken from the working directory;
// nothing resolved yet.
bool absoluteOf(const char* path, std::string* absolute) {
  if (path[0] == '/') {
    *absolute = path;
    return true;
  }
  char cwd[PATH_MAX];
  if (::getcwd(cwd, sizeof(cwd)) == nullptr) return false;
  *absolute = std::string(cwd) + "/" + path;
  return true;
}

// Applies one name of the part that does not exist to a resolved path. No
// link can lie below a missing name, so ".." there is the name before it.
void appendName(std::string* resolved, const std::string& name) {
  if (name.empty() || name == ".") return;
  if (name == "..") {
    const std::size_t slash = resolved->rfind('/');
    resolved->erase(slash == 0 ? 1 : slash);
    return;
  }
  if (resolved->back() != '/') resolved->push_back('/');
  resolved->append(name);
}

}  // namespace

bool resolvePath(const char* path, std::string* resolved) {
  if (path == nullptr || path[0] == '\0') return false;
  std::string head;
  if (!absoluteOf(path, &head)) return false;
  std::vector<std::string> missing;  // the names that do not exist, last first
  for (;;) {
    char real[PATH_MAX];
    if (::realpath(head.c_str(), real) != nullptr) {
      *resolved = real;
      break;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    const std::size_t slash = head.rfind('/');
    missing.push_back(head.substr(slash + 1));
    head.erase(slash == 0 ? 1 : slash);
  }
  for (auto name = missing.rbegin(); name != missing.rend(); ++name) appendName(resolved, *name);
  return true;
}

bool isSameOrInside(const std::string& outer, const std::string& inner) {
  if (inner.compare(0, outer.size(), outer) != 0) return false;
  return inner.size() == outer.size() || outer.back() == '/' || inner[outer.size()] == '/';
}

FileFacts describeFile(const char* path) {
  FileFacts facts;
  struct stat st {};
  if (::stat(path, &st) != 0) return facts;
  facts.kind = S_ISREG(st.st_mode) ? FileKind::kRegular : S_ISDIR(st.st_mode) ? FileKind::kDirectory : FileKind::kOther;
  facts.volume = static_cast<std::uint64_t>(st.st_dev);
  facts.index = static_cast<std::uint64_t>(st.st_ino);
  facts.permissions = static_cast<unsigned>(st.st_mode & 0777);
  return facts;
}

}  // namespace platform
