#pragma once
// Directories of the file system as the updater's tree copy walks them:
// listing the entries of one directory, creating one directory level, and the
// separator that joins paths. Paths are narrow texts in the ANSI code page
// (UTF-8 on POSIX).
#include <cstdint>
#include <string>

namespace platform {

// The separator between a directory and an entry's name: '\\' on Windows,
// '/' on POSIX.
char pathSeparator();

// What follows a directory's path to make a search pattern matching every
// entry of it: "\*.*" on Windows; "/" on POSIX, where the search is the
// directory itself and lists everything.
const char* allEntriesPatternSuffix();

// One entry of a directory.
struct DirectoryEntry {
  std::string name;          // the entry's own name, no directory part
  bool isDirectory = false;  // Windows: the attribute bit _A_SUBDIR (0x10);
                             // POSIX: a directory, or a symbolic link to one
  bool isLink = false;       // Windows: a reparse point (junction, symbolic
                             // link; FILE_ATTRIBUTE_REPARSE_POINT, 0x400);
                             // POSIX: a symbolic link
};

// One search over the entries of one directory, in the order in which the
// file system gives them, hidden and system entries, "." and ".." included.
// Closed by close() or the destructor. Owned and used by one thread; not
// copyable.
// Windows: _findfirst64i32, _findnext64i32 and _findclose.
// POSIX: opendir and readdir; an entry whose type the directory does not
// record is looked up without following a link.
class DirectorySearch {
 public:
  DirectorySearch() = default;
  ~DirectorySearch();
  DirectorySearch(const DirectorySearch&) = delete;
  DirectorySearch& operator=(const DirectorySearch&) = delete;

  // Starts the search on pattern (a directory's path followed by
  // allEntriesPatternSuffix()) and reads the first entry into entry. False
  // when the search cannot be started (missing or unreadable directory).
  bool start(const char* pattern, DirectoryEntry& entry);

  // Reads the next entry into entry. False when none is left or reading
  // fails, which ends the search.
  bool next(DirectoryEntry& entry);

  void close();

 private:
  static constexpr std::intptr_t kNoSearch = -1;
  std::intptr_t handle_ = kNoSearch;  // the runtime's search handle, or DIR*
};

// Creates one directory level (Windows: _mkdir; POSIX: mkdir with mode 0777,
// less the umask). False when it exists already, its parent is missing, or it
// cannot be made. Any thread.
bool makeDirectory(const char* path);

}  // namespace platform
