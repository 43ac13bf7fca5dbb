/*
 * Builds, reads and summarises the files of test trees. Paths are joined with the platform's
 * separator, and checks look at links themselves rather than at what they point to.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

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

std::string treeBytes(const std::string& dir) {
  std::vector<std::string> files;
  std::error_code error;
  // The iterator does not descend into directory links by default, so a link back to the root
  // cannot make the walk endless. A directory that cannot be opened gives an empty summary.
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    if (fs::is_regular_file(it->symlink_status())) files.push_back(fs::relative(it->path(), dir).string());
  }
  // Directory iteration has no defined order; sorting makes the summaries of two equal trees equal
  // as text.
  std::sort(files.begin(), files.end());
  std::string summary;
  for (const std::string& file : files) {
    const std::string bytes = readFile(joinPath(dir, file));
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
    summary += file + ": " + std::to_string(bytes.size()) + " bytes, FNV-1a " + std::to_string(hash) + "\n";
  }
  return summary;
}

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
