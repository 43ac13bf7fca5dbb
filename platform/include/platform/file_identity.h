#pragma once
// What the updater's tree copy must know of a path before it writes: where
// the path really leads (links, "." and ".." resolved), what kind of file it
// names, and which file that is, so that a copy never writes over its own
// source and never opens what is not a plain file. Paths are narrow texts in
// the ANSI code page (UTF-8 on POSIX). Any thread; no state.
#include <cstdint>
#include <string>

namespace platform {

// Where path leads, in *resolved: an absolute path with every link, "." and
// ".." resolved and no trailing separator (but for a root). The part of the
// path that does not exist yet (a destination the copy is still to create)
// is taken as written, its "." and ".." applied to the names before them,
// after the part that exists has been resolved. False when the path cannot
// be resolved (empty, a component that cannot be searched, a link loop, too
// long).
// POSIX: realpath on the longest part that exists.
// Windows: GetFullPathNameA (drive, current directory, "." and ".."), then
// the final path of the longest part that exists (GetFinalPathNameByHandleA
// on a handle without data access: links, junctions and short names
// resolved, the volume as its drive letter).
bool resolvePath(const char* path, std::string* resolved);

// True when inner is outer itself or lies below it; both as resolvePath gave
// them. Windows compares ignoring case (upper-cased as UTF-16), as its file
// systems name files; POSIX compares byte for byte.
bool isSameOrInside(const std::string& outer, const std::string& inner);

enum class FileKind {
  kUnknown,    // missing, or it cannot be looked at
  kRegular,    // a plain file: the only kind the copy opens
  kDirectory,
  kOther,      // a FIFO, socket or device: opening or reading it may block or never end
};

// What a path names, links followed, and which file that is.
struct FileFacts {
  FileKind kind = FileKind::kUnknown;
  std::uint64_t volume = 0;  // POSIX: st_dev; Windows: the volume serial number
  std::uint64_t index = 0;   // POSIX: st_ino; Windows: the file index
  unsigned permissions = 0;  // POSIX: the permission bits (st_mode & 0777); Windows: 0
};

// Looks at path without opening it for reading or writing.
// POSIX: stat. Windows: CreateFileA with no data access, sharing everything
// and FILE_FLAG_BACKUP_SEMANTICS (directories too), then GetFileType (only a
// disk file is a file) and GetFileInformationByHandle.
FileFacts describeFile(const char* path);

// True when both name one and the same existing file (a hard link, a bind
// mount, a link to it): writing to one empties the other.
inline bool isSameFile(const FileFacts& a, const FileFacts& b) {
  return a.kind != FileKind::kUnknown && b.kind != FileKind::kUnknown && a.volume == b.volume && a.index == b.index;
}

}  // namespace platform
