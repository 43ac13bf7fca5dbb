#pragma once
// UTF-16 texts to the ANSI code page, as the process list's names are compared
// with the command line's narrow arguments.
#include <memory>

namespace tolvern {

// Converts a NUL-terminated UTF-16 text to a new NUL-terminated text in the
// ANSI code page (a character the code page lacks becomes its default
// character), owned by the caller. A text that cannot be converted gives an
// empty text. Any thread.
std::unique_ptr<char[]> wideToAnsi(const char16_t* text);

}  // namespace tolvern
