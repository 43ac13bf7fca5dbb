#include "platform/directory_entries.h"

#include <direct.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace platform {

char pathSeparator() { return '\\'; }

std::size_t pathCapacity() { return MAX_PATH; }

const char* allEntriesPatternSuffix() { return "\\*.*"; }

namespace {

// The tag of the reparse point at path as the reparse point itself gives
// it; untold when it cannot be opened or says it is none.
std::uint32_t reparseTagOf(const std::string& path) {
  // Opens the reparse point itself instead of its target; FILE_FLAG_BACKUP_SEMANTICS is what lets
  // a directory be opened.
  const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return kReparseTagUntold;
  FILE_ATTRIBUTE_TAG_INFO info{};
  const bool known = GetFileInformationByHandleEx(file, FileAttributeTagInfo, &info, sizeof(info)) &&
                     (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  CloseHandle(file);
  return known ? info.ReparseTag : kReparseTagUntold;
}

void describe(const std::string& directory, const WIN32_FIND_DATAA& found, DirectoryEntry& entry) {
  entry.name = found.cFileName;
  entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.isLink = isWindowsLinkEntry(found.dwFileAttributes, found.dwReserved0);
  // Only a reparse point that the search data did not show to be a link costs this extra open.
  if (!entry.isLink && (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    entry.isLink = isWindowsLinkEntry(found.dwFileAttributes, reparseTagOf(directory + found.cFileName));
  }
}

}  // namespace

static_assert(FILE_ATTRIBUTE_DIRECTORY == _A_SUBDIR, "the runtime's directory bit");
static_assert(IO_REPARSE_TAG_SYMLINK == kReparseTagSymlink && IO_REPARSE_TAG_MOUNT_POINT == kReparseTagMountPoint &&
                  FILE_ATTRIBUTE_REPARSE_POINT == kAttributeReparsePoint,
              "the system's reparse constants");

DirectorySearch::~DirectorySearch() { close(); }

bool DirectorySearch::start(const char* pattern, DirectoryEntry& entry) {
  close();
  WIN32_FIND_DATAA found{};
  const HANDLE search = FindFirstFileA(pattern, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  handle_ = reinterpret_cast<std::intptr_t>(search);
  // The pattern is the directory's path followed by the separator and the
  // wildcard "*.*".
  const std::size_t wildcard = std::strlen(allEntriesPatternSuffix()) - 1;
  directory_ = pattern;
  directory_.erase(directory_.size() - std::min(directory_.size(), wildcard));
  describe(directory_, found, entry);
  return true;
}

bool DirectorySearch::next(DirectoryEntry& entry) {
  if (handle_ == kNoSearch) return false;
  WIN32_FIND_DATAA found{};
  // False means the end of the list or an error alike; the handle stays open until close, a new
  // start or destruction.
  if (!FindNextFileA(reinterpret_cast<HANDLE>(handle_), &found)) return false;
  describe(directory_, found, entry);
  return true;
}

void DirectorySearch::close() {
  if (handle_ != kNoSearch) FindClose(reinterpret_cast<HANDLE>(handle_));
  // Resetting the handle makes a second close harmless.
  handle_ = kNoSearch;
}

// Creates the last path component only, and fails if it already exists.
bool makeDirectory(const char* path) { return _mkdir(path) == 0; }

}  // namespace platform
