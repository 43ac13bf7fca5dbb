#pragma once
// UTF-16 <-> UTF-8 for the POSIX backend, whose narrow texts (paths, user
// names, process names) are UTF-8 while the portable interfaces carry UTF-16
// where Windows does.
#include <cstddef>
#include <string>

namespace platform {

// UTF-8 of units UTF-16 code units; an unpaired surrogate becomes '?'.
std::string utf8FromUtf16(const char16_t* text, std::size_t units);

// UTF-8 of a NUL-terminated UTF-16 text (null gives an empty text).
std::string utf8FromUtf16(const char16_t* text);

// UTF-16 of UTF-8 bytes; a byte that does not start a well-formed sequence
// becomes U+FFFD.
std::u16string utf16FromUtf8(const std::string& text);

}  // namespace platform
