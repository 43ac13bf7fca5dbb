#pragma once
// Narrow texts in the system's ANSI code page: conversion from UTF-16 and
// comparison as the standard runtime's default locale does it. On POSIX the
// narrow encoding of file names, arguments and the process list is UTF-8.

namespace platform {

// Converts units UTF-16 code units of text to the ANSI code page.
// With capacity 0 (out may be null) gives the number of bytes the result
// needs; otherwise writes at most capacity bytes to out (no NUL is added) and
// gives the number written. Gives 0 on failure, or when the result does not
// fit in capacity.
// Windows: WideCharToMultiByte(CP_ACP, 0, ...): a character the code page
// lacks becomes its default character. POSIX: UTF-8; an unpaired surrogate
// becomes '?'.
// Any thread.
int wideToAnsiCodePage(const char16_t* text, int units, char* out, int capacity);

// Compares two NUL-terminated texts byte by byte once the ASCII letters A to Z
// are taken as their lower-case forms: 0 when equal, else negative or
// positive. Windows: _stricmp (the program never changes its locale); POSIX:
// the same folding, whatever locale is set.
// Any thread.
int compareIgnoringAsciiCase(const char* a, const char* b);

}  // namespace platform
