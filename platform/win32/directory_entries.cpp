#include "platform/directory_entries.h"

#include <direct.h>
#include <io.h>
#include <windows.h>

namespace platform {

char pathSeparator() { return '\\'; }

const char* allEntriesPatternSuffix() { return "\\*.*"; }

namespace {

void describe(const WIN32_FIND_DATAA& found, DirectoryEntry& entry) {
  entry.name = found.cFileName;
  entry.isDirectory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  entry.isLink = isWindowsLinkEntry(found.dwFileAttributes, found.dwReserved0);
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
  describe(found, entry);
  return true;
}

bool DirectorySearch::next(DirectoryEntry& entry) {
  if (handle_ == kNoSearch) return false;
  WIN32_FIND_DATAA found{};
  if (!FindNextFileA(reinterpret_cast<HANDLE>(handle_), &found)) return false;
  describe(found, entry);
  return true;
}

void DirectorySearch::close() {
  if (handle_ != kNoSearch) FindClose(reinterpret_cast<HANDLE>(handle_));
  handle_ = kNoSearch;
}

bool makeDirectory(const char* path) { return _mkdir(path) == 0; }

}  // namespace platform
