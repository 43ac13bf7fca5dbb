#pragma once
// The image names of the system's running processes (the updater waits until
// the client's process has gone).
#include <memory>

namespace platform {

// The calling process's id (Windows: GetCurrentProcessId; POSIX: getpid).
unsigned long currentProcessId();

// One snapshot of all processes of the system, read one entry at a time.
// Taken by the constructor, released by the destructor. Owned and read by one
// thread; not copyable.
//
// Windows: CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0), then
// Process32FirstW and Process32NextW on a PROCESSENTRY32W whose dwSize is set
// to its size (556 bytes) before the first read; the image name is szExeFile.
// POSIX: the numeric entries of /proc, read from what every user may read
// (a process's executable link is readable only to its owner and root, and
// the updater must see the client whoever runs it). Two sources name the
// image there:
//  - comm, from /proc/<pid>/stat: the kernel's record of the executable's
//    file name at exec, cut at 15 bytes;
//  - argv[0], from /proc/<pid>/cmdline: whatever the starting process passed,
//    usually the executable's path.
// comm wins: the image name is comm, unless comm has all 15 bytes and the
// file name of argv[0] is longer and begins with it (comm was cut); then it
// is that file name.
// An argv[0] that names something else never replaces comm, and a long image
// name started under another argv[0] is seen by its first 15 bytes alone.
// Kernel threads and processes that have ended but not been reaped (no
// command line), and processes that end while the list is read, are not
// listed.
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

  // The process id of the entry nextImageName() last gave (Windows:
  // th32ProcessID; POSIX: its /proc entry's number); 0 before the first.
  unsigned long processId() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace platform
