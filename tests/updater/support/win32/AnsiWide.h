#pragma once
// Narrow test texts (ANSI code page) as the wide texts Windows calls take.
#include <windows.h>

#include <string>

namespace tolverntest {

inline std::wstring wideFromAnsi(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

}  // namespace tolverntest
