#include "platform/directory_entries.h"

#include <direct.h>
#include <io.h>
#include <windows.h>

namespace platform {

char pathSeparator() { return '\\'; }

const char* allEntriesPatternSuffix() { return "\\*.*"; }

namespace {

void describe(const _finddata64i32_t& found, DirectoryEntry& entry) {
  entry.name = found.name;
  entry.isDirectory = (found.attrib & _A_SUBDIR) != 0;
  entry.isLink = (found.attrib & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace

DirectorySearch::~DirectorySearch() { close(); }

bool DirectorySearch::start(const char* pattern, DirectoryEntry& entry) {
  close();
  _finddata64i32_t found{};
  const intptr_t search = _findfirst64i32(pattern, &found);
  if (search == -1) return false;
  handle_ = search;
  describe(found, entry);
  return true;
}

bool DirectorySearch::next(DirectoryEntry& entry) {
  if (handle_ == kNoSearch) return false;
  _finddata64i32_t found{};
  if (_findnext64i32(handle_, &found) != 0) return false;
  describe(found, entry);
  return true;
}

void DirectorySearch::close() {
  if (handle_ != kNoSearch) _findclose(handle_);
  handle_ = kNoSearch;
}

bool makeDirectory(const char* path) { return _mkdir(path) == 0; }

}  // namespace platform
