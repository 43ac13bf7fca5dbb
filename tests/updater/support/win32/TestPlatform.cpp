#include "TestPlatform.h"

#include <windows.h>

#include <filesystem>

namespace tolverntest {

unsigned long currentProcessId() { return GetCurrentProcessId(); }

// Only paths starting with '/' are converted: /tmp/a becomes Z:\tmp\a, while C:\a or a relative
// path comes back unchanged.
std::string hostPath(const std::string& buildPath) {
  if (buildPath.empty() || buildPath[0] != '/') return buildPath;
  std::string path = "Z:" + buildPath;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

const char* tempDirectoryVariable() { return "TMP"; }

bool isWindowsBuild() { return true; }

std::string wineVersion() {
  using Version = const char* (*)();
  const FARPROC entry = GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version");
  const auto version = reinterpret_cast<Version>(reinterpret_cast<void*>(entry));
  return version != nullptr ? std::string(version()) : std::string();
}

const char* programSuffix() { return ".exe"; }

void markHidden(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // The new bits are added to the existing attributes, since SetFileAttributesA replaces the whole
  // set. A path whose attributes cannot be read is left alone.
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  }
}

// Wine 8's CreateSymbolicLinkW reports success without making a link, so the
// link is checked for before it is trusted.
bool makeDirectoryLink(const std::string& linkPath, const std::string& target) {
  if (!CreateSymbolicLinkA(linkPath.c_str(), target.c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY)) return false;
  const DWORD attributes = GetFileAttributesA(linkPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool makeHardLink(const std::string& linkPath, const std::string& target) {
  return CreateHardLinkA(linkPath.c_str(), target.c_str(), nullptr) != 0;
}

// Wine 8 makes no symbolic links (see makeDirectoryLink).
bool makeFileLink(const std::string& linkPath, const std::string& target) {
  if (!CreateSymbolicLinkA(linkPath.c_str(), target.c_str(), 0)) return false;
  const DWORD attributes = GetFileAttributesA(linkPath.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool makeFifo(const std::string&) { return false; }

int permissionBits(const std::string&) { return -1; }

unsigned setCreationMask(unsigned) { return 0; }

bool makeReadOnly(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && SetFileAttributesA(path.c_str(), attributes | FILE_ATTRIBUTE_READONLY);
}

bool runsAsRoot() { return false; }

bool handOver(const std::string&, const std::string&) { return false; }

std::string endlessDevice() { return std::string(); }

// Swaps the case of ASCII letters and, on the current drive, drops the drive prefix too: with C:
// current, C:\Temp\a becomes \tEMP\A, which still names the same file where names ignore case.
std::string otherCaseSpelling(const std::string& path) {
  std::string spelling;
  for (char c : path) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    spelling += c;
  }
  char current[MAX_PATH];
  const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
  // Clearing bit 0x20 compares the drive letters without regard to case, needed because the loop
  // has just swapped the case of one of them.
  if (length >= 2 && spelling.size() > 2 && spelling[1] == ':' && (spelling[0] & ~0x20) == (current[0] & ~0x20)) {
    spelling.erase(0, 2);
  }
  return spelling;
}

std::string preparedLinkLoopTree() {
#ifdef TOLVERN_PREPARED_LINK_LOOP
  const std::string tree = hostPath(TOLVERN_PREPARED_LINK_LOOP);
  std::error_code ignored;
  // The tree is offered only if sub\inner can be found in it; the error_code overload keeps a
  // failed lookup from throwing.
  if (std::filesystem::exists(tree + "\\sub\\inner", ignored)) return tree;
#endif
  return std::string();
}

}  // namespace tolverntest
