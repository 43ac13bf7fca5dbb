#pragma once
// Directories of the file system as the updater's tree copy walks them:
// listing the entries of one directory, creating one directory level, and the
// separator that joins paths. Paths are narrow texts in the ANSI code page
// (UTF-8 on POSIX).
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// The separator between a directory and an entry's name: '\\' on Windows,
// '/' on POSIX.
char pathSeparator();

// The bytes a path buffer holds, its terminating NUL included: the system's
// own limit on a path, MAX_PATH (260) on Windows, PATH_MAX (4096) on POSIX.
std::size_t pathCapacity();

// What follows a directory's path to make a search pattern matching every
// entry of it: "\*.*" on Windows; "/" on POSIX, where the search is the
// directory itself and lists everything.
const char* allEntriesPatternSuffix();

// One entry of a directory.
struct DirectoryEntry {
  std::string name;          // the entry's own name, no directory part
  bool isDirectory = false;  // Windows: the attribute bit _A_SUBDIR (0x10);
                             // POSIX: a directory, or a symbolic link to one
  bool isLink = false;       // Windows: a symbolic link or a junction (see
                             // isWindowsLinkEntry); POSIX: a symbolic link
};

// Windows reparse tags (the find data's dwReserved0 for an entry with the
// reparse-point attribute) that make an entry a link.
constexpr std::uint32_t kReparseTagMountPoint = 0xA0000003u;  // IO_REPARSE_TAG_MOUNT_POINT: a junction
constexpr std::uint32_t kReparseTagSymlink = 0xA000000Cu;     // IO_REPARSE_TAG_SYMLINK
constexpr std::uint32_t kAttributeReparsePoint = 0x400u;      // FILE_ATTRIBUTE_REPARSE_POINT

// Stands for the tag of a reparse point whose tag the system does not tell
// (0 is no tag any reparse point carries).
constexpr std::uint32_t kReparseTagUntold = 0;

// Whether a Windows entry (its attributes and reparse tag) is a link, which
// leads elsewhere: a symbolic link or a junction. Any other reparse point (a
// cloud placeholder, a deduplicated or compressed file or folder, a Unix
// socket) holds its own content in place and is no link. A reparse point
// whose tag is untold counts as a link: it might lead anywhere, back up the
// tree too. Pure, and built on every platform so that it can be tested
// anywhere.
constexpr bool isWindowsLinkEntry(std::uint32_t attributes, std::uint32_t reparseTag) {
  return (attributes & kAttributeReparsePoint) != 0 &&
         (reparseTag == kReparseTagSymlink || reparseTag == kReparseTagMountPoint || reparseTag == kReparseTagUntold);
}

// One search over the entries of one directory, in the order in which the
// file system gives them, hidden and system entries, "." and ".." included.
// Closed by close() or the destructor. Owned and used by one thread; not
// copyable.
// Windows: FindFirstFileA, FindNextFileA and FindClose (what the runtime's
// _findfirst64i32 and _findnext64i32 stand on; their find data also carries
// the reparse tag, in dwReserved0). Where that tag names no link, the
// reparse point itself is asked for its tag (GetFileInformationByHandleEx,
// FileAttributeTagInfo): Wine lists its Unix symbolic links as reparse points
// with dwReserved0 undefined and has no tag for them, which leaves the tag
// untold.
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
  std::intptr_t handle_ = kNoSearch;  // the search's HANDLE, or DIR*
  std::string directory_;             // Windows: the searched directory's path and separator
};

// Creates one directory level (Windows: _mkdir; POSIX: mkdir with mode 0777,
// less the umask). False when it exists already, its parent is missing, or it
// cannot be made. Any thread.
bool makeDirectory(const char* path);

}  // namespace platform
