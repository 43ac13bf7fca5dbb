#pragma once
// A path built within the system's own limit on a path (MAX_PATH, 260 bytes
// with the NUL, on Windows; PATH_MAX, 4096, on POSIX), as the tree copy
// builds its search pattern and entry paths. A path that would not fit is
// never cut: building it fails, and the caller fails that entry with a
// message. The text lives on the heap, so that a deep walk's levels do not
// fill the stack.
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tolvern {

class BoundedPath {
 public:
  // The bytes a path may hold, its NUL included: platform::pathCapacity().
  static std::size_t capacity();

  // Joins the parts with nothing between them. False, leaving the path
  // empty, when the result would not fit.
  bool compose(std::initializer_list<std::string_view> parts);

  const char* c_str() const { return text_.c_str(); }

 private:
  std::string text_;
};

// Writes "<parts joined>: path longer than <capacity - 1> characters" to
// standard error, naming the path that could not be built.
void reportPathTooLong(std::initializer_list<std::string_view> parts);

}  // namespace tolvern
