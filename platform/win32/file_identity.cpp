#include "platform/file_identity.h"

#include <windows.h>

#include <vector>

namespace platform {

namespace {

// A handle on path without any data access: it neither reads nor blocks,
// and no other process's sharing mode refuses it. Directories too.
HANDLE openForQuery(const char* path) {
  return CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                     FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool isMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND || error == ERROR_INVALID_NAME ||
         error == ERROR_DIRECTORY;
}

// The final path of an open file, as a drive path ("C:\...") or a UNC path
// ("\\server\share\..."); false when the system cannot tell it.
bool finalPathOf(HANDLE file, std::string* path) {
  std::vector<char> buffer(MAX_PATH + 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    const DWORD length = GetFinalPathNameByHandleA(file, buffer.data(), static_cast<DWORD>(buffer.size()),
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) return false;
    if (length < buffer.size()) {
      std::string text(buffer.data(), length);
      if (text.compare(0, 8, "\\\\?\\UNC\\") == 0) text = "\\" + text.substr(7);
      else if (text.compare(0, 4, "\\\\?\\") == 0) text.erase(0, 4);
      *path = text;
      return true;
    }
    buffer.resize(length + 1);
  }
  return false;
}

// Drops trailing separators, but not the one of a root ("C:\", "\\server\share\").
void trimSeparators(std::string* path) {
  while (path->size() > 3 && (path->back() == '\\' || path->back() == '/')) path->pop_back();
}

// UTF-16 of an ANSI text, upper-cased as the file system compares names.
std::wstring comparable(const std::string& text) {
  const int units = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(units), L'\0');
  if (units > 0) {
    MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), &wide[0], units);
    CharUpperBuffW(&wide[0], static_cast<DWORD>(units));
  }
  return wide;
}

}  // namespace

bool resolvePath(const char* path, std::string* resolved) {
  if (path == nullptr || path[0] == '\0') return false;
  // The drive, the current directory, "." and "..": Windows applies ".." to
  // the name before it, links or not.
  const DWORD needed = GetFullPathNameA(path, 0, nullptr, nullptr);
  if (needed == 0) return false;
  std::vector<char> full(needed + 1);
  const DWORD length = GetFullPathNameA(path, static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return false;
  std::string head(full.data(), length);
  trimSeparators(&head);

  std::string missing;  // the part that does not exist, with its leading separator
  for (;;) {
    const HANDLE file = openForQuery(head.c_str());
    if (file != INVALID_HANDLE_VALUE) {
      std::string existing;
      const bool known = finalPathOf(file, &existing);
      CloseHandle(file);
      *resolved = known ? existing : head;
      break;
    }
    const std::size_t separator = head.find_last_of("\\/");
    if (!isMissing(GetLastError()) || separator == std::string::npos || separator < 2) return false;
    missing.insert(0, head.substr(separator));
    head.erase(separator);
    if (head.size() == 2 && head[1] == ':') head.push_back('\\');  // a drive's root is "C:\"
  }
  trimSeparators(resolved);
  if (!missing.empty() && resolved->back() == '\\') resolved->pop_back();
  resolved->append(missing);
  return true;
}

bool isSameOrInside(const std::string& outer, const std::string& inner) {
  const std::wstring outerKey = comparable(outer);
  const std::wstring innerKey = comparable(inner);
  if (innerKey.compare(0, outerKey.size(), outerKey) != 0) return false;
  return innerKey.size() == outerKey.size() || outerKey.back() == L'\\' || innerKey[outerKey.size()] == L'\\';
}

FileFacts describeFile(const char* path) {
  FileFacts facts;
  const HANDLE file = openForQuery(path);
  if (file == INVALID_HANDLE_VALUE) return facts;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileInformationByHandle(file, &info)) {
    if (GetFileType(file) != FILE_TYPE_DISK) {
      facts.kind = FileKind::kOther;
    } else {
      facts.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kDirectory : FileKind::kRegular;
    }
    facts.volume = info.dwVolumeSerialNumber;
    facts.index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  } else if (GetFileType(file) != FILE_TYPE_DISK) {
    facts.kind = FileKind::kOther;  // a device gives no file information
  }
  CloseHandle(file);
  return facts;
}

}  // namespace platform
