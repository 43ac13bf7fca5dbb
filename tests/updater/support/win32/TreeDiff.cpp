/*
 * Compares two directory trees in process and reports the differences as lines of text, much like
 * diff -r. treeDiff checks both roots, then compare walks the pair recursively, all levels
 * appending to one string; equal trees leave it empty.
 */
#include "TreeDiff.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "TestFiles.h"

namespace fs = std::filesystem;

namespace tolverntest {

namespace {

// The set sorts the names, so the report's order does not depend on the order the file system
// lists them in.
std::set<std::string> namesIn(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dir, error), end; !error && it != end; it.increment(error)) {
    names.insert(it->path().filename().string());
  }
  return names;
}

void compare(const fs::path& a, const fs::path& b, std::string& out) {
  const std::set<std::string> left = namesIn(a);
  const std::set<std::string> right = namesIn(b);
  for (const std::string& name : left) {
    if (right.count(name) == 0) out += "Only in " + a.string() + ": " + name + "\n";
  }
  for (const std::string& name : right) {
    if (left.count(name) == 0) out += "Only in " + b.string() + ": " + name + "\n";
  }
  for (const std::string& name : left) {
    // Names missing on the right were already reported by the first loop.
    if (right.count(name) == 0) continue;
    const fs::path x = a / name;
    const fs::path y = b / name;
    const bool xDir = fs::is_directory(x);
    const bool yDir = fs::is_directory(y);
    if (xDir && yDir) {
      compare(x, y, out);
    } else if (xDir != yDir) {
      out += "File " + x.string() + " and " + y.string() + " differ in kind\n";
    } else if (readFile(x.string()) != readFile(y.string())) {
      out += "Files " + x.string() + " and " + y.string() + " differ\n";
    }
  }
}

}  // namespace

std::string treeDiff(const std::string& a, const std::string& b) {
  std::error_code error;
  // The error_code overloads turn a missing path into this message instead of an exception.
  if (!fs::is_directory(a, error) || !fs::is_directory(b, error)) return "diff failed: not two directories";
  std::string out;
  compare(a, b, out);
  return out;
}

}  // namespace tolverntest
