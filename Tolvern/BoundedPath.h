#pragma once
// A path built in a buffer of MAX_PATH (260) bytes, as the tree copy builds
// its search pattern and entry paths. A path that would not fit is never cut:
// building it fails, and the caller fails that entry with a message.
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace tolvern {

class BoundedPath {
 public:
  static constexpr std::size_t kCapacity = 260;  // 259 characters and the NUL

  // Joins the parts with nothing between them. False, leaving the path
  // empty, when the result would not fit.
  bool compose(std::initializer_list<std::string_view> parts);

  const char* c_str() const { return text_; }

 private:
  char text_[kCapacity] = {};
};

// Writes "<parts joined>: path longer than 259 characters" to standard error,
// naming the path that could not be built.
void reportPathTooLong(std::initializer_list<std::string_view> parts);

}  // namespace tolvern
