#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "TestPlatform.h"
#include "platform/directory_entries.h"

namespace fs = std::filesystem;

namespace tolverntest {

std::string joinPath(const std::string& dir, const std::string& name) {
  std::string joined = dir + platform::pathSeparator() + name;
  // Starts after dir, whose own slashes stay as given: with '\' as separator, "C:/t" and "a/b"
  // give "C:/t\a\b".
  for (std::size_t i = dir.size(); i < joined.size(); ++i) {
    if (joined[i] == '/') joined[i] = platform::pathSeparator();
  }
  return joined;
}

void makeDirectories(const std::string& path) { fs::create_directories(path); }

void writeFile(const std::string& path, const std::string& bytes) {
  const fs::path parent = fs::path(path).parent_path();
  if (!parent.empty()) fs::create_directories(parent);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so it is reported here too.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  std::error_code ignored;
  // The link itself is examined, so a dangling link counts as existing.
  return fs::exists(fs::symlink_status(path, ignored));
}

FileSummary summarize(const std::string& bytes, int mode) {
  FileSummary summary;
  summary.size = bytes.size();
  summary.hash = 14695981039346656037ull;
  for (unsigned char c : bytes) summary.hash = (summary.hash ^ c) * 1099511628211ull;
  summary.mode = mode;
  return summary;
}

TreeFiles treeFiles(const std::string& dir) {
  TreeFiles files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (!fs::is_regular_file(it->symlink_status())) continue;
    files[fs::relative(it->path(), dir).generic_string()] =
        summarize(readFile(it->path().string()), permissionBits(it->path().string()));
  }
  return files;
}

std::string describe(const TreeFiles& files) {
  std::string text;
  for (const auto& [path, file] : files) {
    text += path + ": " + std::to_string(file.size) + " bytes, FNV-1a " + std::to_string(file.hash);
    if (file.mode >= 0) {
      char mode[16];
      std::snprintf(mode, sizeof(mode), ", mode %04o", static_cast<unsigned>(file.mode));
      text += mode;
    }
    text += "\n";
  }
  return text;
}

std::string treeBytes(const std::string& dir) { return describe(treeFiles(dir)); }

std::string patternBytes(std::size_t length, unsigned seed) {
  std::string bytes(length, '\0');
  // Unsigned arithmetic wraps, so the bytes depend only on seed and position. Seed 0 starts from
  // state 1, and its first byte is 198.
  unsigned state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < length; ++i) {
    state = state * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest byte of such a generator repeats every 256 steps.
    bytes[i] = static_cast<char>(state >> 16);
  }
  return bytes;
}

std::vector<std::string> searchOrder(const std::string& directory) {
  std::vector<std::string> names;
  platform::DirectorySearch search;
  platform::DirectoryEntry entry;
  const std::string pattern = directory + platform::allEntriesPatternSuffix();
  for (bool more = search.start(pattern.c_str(), entry); more; more = search.next(entry)) {
    if (entry.name != "." && entry.name != "..") names.push_back(entry.name);
  }
  return names;
}

}  // namespace tolverntest
