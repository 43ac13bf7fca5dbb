/*
 * Thin wrappers for ANSI code page conversion and case-blind comparison of narrow strings.
 */
#include "platform/text_codepage.h"

#include <windows.h>

#include <cstring>

namespace platform {

// Capacity 0 asks for the byte count needed; too small a buffer yields 0.
int wideToAnsiCodePage(const char16_t* text, int units, char* out, int capacity) {
  if (text == nullptr || units <= 0 || capacity < 0) return 0;
  return WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(text), units, capacity == 0 ? nullptr : out,
                             capacity, nullptr, nullptr);
}

int compareIgnoringAsciiCase(const char* a, const char* b) { return _stricmp(a, b); }

}  // namespace platform
