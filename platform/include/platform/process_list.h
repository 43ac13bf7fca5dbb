#pragma once
// The image names of the system's running processes (the updater waits until
// the client's process has gone).
#include <memory>

namespace platform {

// One snapshot of all processes of the system, read one entry at a time.
// Taken by the constructor, released by the destructor. Owned and read by one
// thread; not copyable.
//
// Windows: CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), then
// Process32FirstW and Process32NextW on a PROCESSENTRY32W whose dwSize is set
// to its size (556 bytes) before the first read; the image name is szExeFile.
// POSIX: the numeric entries of /proc; a process's image name is the file name
// of its executable (the last component of /proc/<pid>/exe, without the
// kernel's " (deleted)" mark). Processes whose executable link cannot be read
// (kernel threads; other users' processes when the caller lacks the right to
// inspect them) are not listed, nor are processes that end while the list is
// read.
class ProcessSnapshot {
 public:
  ProcessSnapshot();
  ~ProcessSnapshot();
  ProcessSnapshot(const ProcessSnapshot&) = delete;
  ProcessSnapshot& operator=(const ProcessSnapshot&) = delete;

  // False when no snapshot could be taken; nextImageName() then gives null.
  bool isOpen() const;

  // Reads the next entry (the first one on the first call) and gives its
  // image name, NUL-terminated UTF-16, valid until the next call or the
  // snapshot's end. Null when a read fails, which ends the walk.
  const char16_t* nextImageName();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
