/*
 * Converts UTF-16 to the narrow encoding, which is UTF-8 here, and compares narrow texts without
 * regard to ASCII case.
 */
#include "platform/text_codepage.h"

#include <cstring>
#include <string>

#include "utf16_convert.h"

namespace platform {

int wideToAnsiCodePage(const char16_t* text, int units, char* out, int capacity) {
  if (text == nullptr || units <= 0 || capacity < 0) return 0;
  const std::string utf8 = utf8FromUtf16(text, static_cast<std::size_t>(units));
  const int needed = static_cast<int>(utf8.size());
  // Capacity 0 asks for the size in bytes. No terminator is counted or written, and a text that
  // does not fit is refused whole.
  if (capacity == 0) return needed;
  if (out == nullptr || needed > capacity) return 0;
  std::memcpy(out, utf8.data(), utf8.size());
  return needed;
}

namespace {
unsigned char foldAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
}  // namespace

int compareIgnoringAsciiCase(const char* a, const char* b) {
  const auto* x = reinterpret_cast<const unsigned char*>(a);
  const auto* y = reinterpret_cast<const unsigned char*>(b);
  // If b ends first, its 0 differs from a's byte and stops the loop, so neither text is read past
  // its end. "abc" against "ABD" gives 'c' - 'd' = -1.
  while (*x != 0 && foldAscii(*x) == foldAscii(*y)) {
    ++x;
    ++y;
  }
  return static_cast<int>(foldAscii(*x)) - static_cast<int>(foldAscii(*y));
}

}  // namespace platform
