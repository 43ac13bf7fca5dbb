#pragma once
// A file's new content written beside it and put in its place only once it
// is whole, so that the file holds its old content or its new one, never a
// part of either (the updater lays each file of an update this way). Paths
// are narrow texts in the ANSI code page (UTF-8 on POSIX). Owned and used by
// one thread; not copyable.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

class FileReplacement {
 public:
  // Prepares the replacement of destination, whose directory must exist:
  //  - an existing destination must be one the caller could open for
  //    writing, as opening it for writing would tell (a read-only file, one
  //    another process holds without sharing writes, a running program on
  //    Linux, a directory: each fails), without emptying it; a symbolic link
  //    is not looked through, since the link itself is what is replaced;
  //  - a new, empty temporary file with a unique name is made in
  //    destination's directory and opened for writing in byte mode.
  // POSIX: the temporary (".tolvern-" and six characters) is made with
  // openat on the directory, so that its own path need not fit PATH_MAX,
  // with mode permissions, less the umask (or as the directory's default
  // ACL gives), as cp gives a new copy the source's bits.
  // Windows: the temporary ("~tv" and five hex digits) is made with
  // CreateFileA, CREATE_NEW; its path must fit MAX_PATH. permissions is not
  // used: a copy's attributes are not taken from its source.
  // isOpen() tells whether it worked; errno says why not.
  FileReplacement(const char* destination, unsigned permissions);
  // Removes the temporary unless it was put in place.
  ~FileReplacement();
  FileReplacement(const FileReplacement&) = delete;
  FileReplacement& operator=(const FileReplacement&) = delete;

  bool isOpen() const { return stream_ != nullptr; }

  // The temporary's stream, open for writing until finishWriting(). The
  // caller may give it a buffer of its own with setvbuf, which must then
  // outlive this object.
  std::FILE* stream() const { return stream_; }

  // Closes the stream. False when its last buffered bytes could not be
  // written (a full disk) or nothing was open.
  bool finishWriting() {
    std::FILE* const stream = stream_;
    stream_ = nullptr;
    return stream != nullptr && std::fclose(stream) == 0;
  }

  // Puts the closed temporary in place of destination in one step (POSIX:
  // renameat; Windows: MoveFileExA with MOVEFILE_REPLACE_EXISTING). False,
  // with errno set and the temporary removed, when it cannot be done; the
  // destination is then as it was.
  bool putInPlace() {
    if (!made_ || stream_ != nullptr) {
      errno = EBADF;
      return false;
    }
    if (!renameIntoPlace()) {
      const int error = errno;
      discard();
      errno = error;
      return false;
    }
    made_ = false;
    return true;
  }

 private:
  // The backend's one-step rename of the temporary over the destination;
  // errno says why it failed.
  bool renameIntoPlace();
  // Removes the temporary, if one was made and is not in place.
  void discard();

  // POSIX: the names in the directory; Windows: the whole paths.
  std::string destination_;
  std::string temporaryName_;
  std::intptr_t directory_ = -1;  // POSIX: the directory's descriptor
  std::FILE* stream_ = nullptr;
  bool made_ = false;             // a temporary exists that is not in place
};

}  // namespace platform
