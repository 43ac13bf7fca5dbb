/*
 * Converts in two passes: the first, without a buffer, measures the bytes and the second fills a
 * buffer of that size plus one.
 */
#include "AnsiText.h"

#include <climits>

#include "platform/text_codepage.h"

namespace tolvern {

std::unique_ptr<char[]> wideToAnsi(const char16_t* text) {
  // Excludes the NUL, which is therefore added by hand at the end.
  int units = 0;
  while (text[units] != 0 && units < INT_MAX) ++units;
  const int needed = platform::wideToAnsiCodePage(text, units, nullptr, 0);
  std::unique_ptr<char[]> ansi(new char[static_cast<std::size_t>(needed) + 1]);
  const int written = needed > 0 ? platform::wideToAnsiCodePage(text, units, ansi.get(), needed) : 0;
  ansi[written] = '\0';
  return ansi;
}

}  // namespace tolvern
