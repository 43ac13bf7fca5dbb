#pragma once
// Small file helpers for building and checking trees.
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

// What every regular file under dir holds (links and special files left
// out, so that nothing blocks): one line per file, in the order of the
// paths, with its path relative to dir, its size and a hash of its bytes.
std::string treeBytes(const std::string& dir);

// Deterministic bytes of a given length (no two neighbouring blocks alike).
std::string patternBytes(std::size_t length, unsigned seed);

// The entry names of a directory in the order the updater's search gives them,
// "." and ".." left out.
std::vector<std::string> searchOrder(const std::string& directory);

}  // namespace tolverntest
