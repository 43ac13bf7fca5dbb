#pragma once
// Compares two directory trees after a copy.
#include <string>

namespace tolverntest {

// What tells tree a from tree b, one line per difference ("Only in ...",
// "Files ... differ", ...), or empty when both hold the same names with the
// same bytes. POSIX: the output of `diff -r a b`; Windows, where no diff runs
// beside the test, the same kind of lines from a walk of both trees.
// A text starting with "diff failed" when the comparison itself failed.
std::string treeDiff(const std::string& a, const std::string& b);

}  // namespace tolverntest
