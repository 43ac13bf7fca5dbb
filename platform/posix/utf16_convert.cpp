/*
 * Converts between UTF-16 and UTF-8 one code point at a time: each direction decodes and checks a
 * character, then hands it to the append helper for the other encoding. Malformed input never
 * fails a conversion; it is replaced and decoding goes on.
 */
#include "utf16_convert.h"

namespace platform {

namespace {

bool isHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Expects a valid code point, since it checks nothing itself. The lead byte carries the top bits
// and each following byte six more: U+20AC becomes E2 82 AC.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void appendUtf16(std::u16string& out, char32_t c) {
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    // The 20 bits left after the subtraction are split in two halves: U+1F600 leaves 0xF600, which
    // gives D83D and DE00.
    c -= 0x10000;
    out += static_cast<char16_t>(0xD800 | (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}

}  // namespace

std::string utf8FromUtf16(const char16_t* text, std::size_t units) {
  std::string out;
  out.reserve(units);
  for (std::size_t i = 0; i < units; ++i) {
    const char16_t u = text[i];
    // The bound is tested before the next unit is read, so a high surrogate at the very end counts
    // as unpaired.
    if (isHighSurrogate(u) && i + 1 < units && isLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      appendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (isHighSurrogate(u) || isLowSurrogate(u)) {
      out += '?';
    } else {
      appendUtf8(out, u);
    }
  }
  return out;
}

std::string utf8FromUtf16(const char16_t* text) {
  if (text == nullptr) return std::string();
  std::size_t units = 0;
  while (text[units] != 0) ++units;
  return utf8FromUtf16(text, units);
}

std::u16string utf16FromUtf8(const std::string& text) {
  std::u16string out;
  out.reserve(text.size());
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    std::size_t length = 0;
    char32_t c = 0;
    // The smallest value that needs this length; C0 80 decodes to 0, below 0x80, and is refused as
    // overlong.
    char32_t lowest = 0;
    if (b < 0x80) {
      length = 1, c = b;
    } else if ((b & 0xE0) == 0xC0) {
      length = 2, c = b & 0x1F, lowest = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      length = 3, c = b & 0x0F, lowest = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      length = 4, c = b & 0x07, lowest = 0x10000;
    }
    // A length of 0 means a byte that cannot start a sequence. The bound check keeps the loop
    // below from reading past the end of a cut-off sequence.
    bool wellFormed = length != 0 && i + length <= n;
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) {
        wellFormed = false;
      } else {
        c = (c << 6) | (p[i + k] & 0x3F);
      }
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    if (wellFormed && (c < lowest || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) wellFormed = false;
    if (wellFormed) {
      appendUtf16(out, c);
      i += length;
    } else {
      out += u'\uFFFD';
      // Skips one byte only, so that a valid character right after a broken lead byte is kept. A
      // cut-off E2 82 at the end gives two U+FFFD.
      ++i;
    }
  }
  return out;
}

}  // namespace platform
