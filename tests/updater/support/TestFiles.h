#pragma once
// Small file helpers for building and checking trees.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tolverntest {

// dir, the platform's separator, then name (whose '/' become that separator).
std::string joinPath(const std::string& dir, const std::string& name);

// Makes the directory and its missing parents.
void makeDirectories(const std::string& path);

// Writes bytes to path (made or emptied), making missing parent directories.
void writeFile(const std::string& path, const std::string& bytes);

// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);

bool exists(const std::string& path);

// What one regular file holds: its size, a hash of its bytes and, where files
// have them, its permission bits.
struct FileSummary {
  std::size_t size = 0;
  std::uint64_t hash = 0;  // FNV-1a
  int mode = -1;           // POSIX: st_mode & 07777; -1 on Windows
  bool operator==(const FileSummary& o) const { return size == o.size && hash == o.hash && mode == o.mode; }
};

// The summary of a file holding bytes, with mode (-1: none).
FileSummary summarize(const std::string& bytes, int mode);

// Every regular file under dir (links and special files left out, so that
// nothing blocks), by its path relative to dir ('/'-separated).
using TreeFiles = std::map<std::string, FileSummary>;
TreeFiles treeFiles(const std::string& dir);

// The files as text: one line per file, in the order of the paths, with its
// path, its size, its hash and its mode where it has one.
std::string describe(const TreeFiles& files);

// describe(treeFiles(dir)).
std::string treeBytes(const std::string& dir);

// Deterministic bytes of a given length (no two neighbouring blocks alike).
std::string patternBytes(std::size_t length, unsigned seed);

// The entry names of a directory in the order the updater's search gives them,
// "." and ".." left out.
std::vector<std::string> searchOrder(const std::string& directory);

}  // namespace tolverntest
