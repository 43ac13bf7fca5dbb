#include "platform/file_replacement.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

namespace platform {

namespace {

constexpr int kNameAttempts = 100;

// The runtime's error number for a failed file call, so that perror names
// the reason.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_BUFFER_OVERFLOW:
      return ENAMETOOLONG;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    default:
      return EIO;
  }
}

void setErrnoFromLastError() { errno = errnoOf(GetLastError()); }

// Whether the file at path may be replaced, as opening it for writing would
// tell (read-only, or held by a process that does not share writing);
// errno says why not. A link is replaced as it stands, not looked through.
bool mayReplace(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return true;
    errno = errnoOf(error);
    return false;
  }
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return true;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    errno = EISDIR;
    return false;
  }
  // Windows refuses to write a read-only file to anyone; a system that lets
  // a privileged caller through (Wine run as root) must not make the
  // difference.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    errno = EACCES;
    return false;
  }
  const HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (probe == INVALID_HANDLE_VALUE) {
    setErrnoFromLastError();
    return false;
  }
  CloseHandle(probe);
  return true;
}

std::string temporaryPathFor(const std::string& destination, unsigned attempt) {
  static unsigned counter = 0;
  const unsigned seed = GetCurrentProcessId() * 2654435761u + GetTickCount() + (++counter) * 7919u + attempt;
  char name[16];
  std::snprintf(name, sizeof(name), "~tv%05x", seed & 0xFFFFFu);
  const std::size_t separator = destination.find_last_of("\\/");
  return separator == std::string::npos ? std::string(name) : destination.substr(0, separator + 1) + name;
}

}  // namespace

FileReplacement::FileReplacement(const char* destination, unsigned /*permissions*/) : destination_(destination) {
  if (!mayReplace(destination_)) return;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < kNameAttempts && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporaryName_ = temporaryPathFor(destination_, static_cast<unsigned>(attempt));
    file = CreateFileA(temporaryName_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
        errno = errnoOf(error);
        return;
      }
    }
  }
  if (file == INVALID_HANDLE_VALUE) {
    errno = EEXIST;
    return;
  }
  made_ = true;
  const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(file);
    discard();
    errno = EMFILE;
    return;
  }
  stream_ = _fdopen(fd, "wb");
  if (stream_ == nullptr) {
    const int error = errno;
    _close(fd);
    discard();
    errno = error;
  }
}

FileReplacement::~FileReplacement() {
  finishWriting();
  discard();
}

bool FileReplacement::renameIntoPlace() {
  if (MoveFileExA(temporaryName_.c_str(), destination_.c_str(), MOVEFILE_REPLACE_EXISTING)) return true;
  setErrnoFromLastError();
  return false;
}

void FileReplacement::discard() {
  if (!made_) return;
  DeleteFileA(temporaryName_.c_str());
  made_ = false;
}

}  // namespace platform
