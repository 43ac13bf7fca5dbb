#pragma once
// Makes files of a test tree impossible to open for this process, the way a
// real installation meets them, and undoes it at the end. Owned by the test's
// thread, and effective on that thread (POSIX capabilities are per thread).
#include <memory>
#include <string>

namespace tolverntest {

class AccessBlocker {
 public:
  AccessBlocker();
  ~AccessBlocker();  // gives every access back
  AccessBlocker(const AccessBlocker&) = delete;
  AccessBlocker& operator=(const AccessBlocker&) = delete;

  // The file at path can no longer be opened for reading / for writing.
  // POSIX: its mode bits deny it, and a privileged caller's right to
  // override them is set aside; Windows: a handle held open without sharing
  // that access, as another process would hold it. False, with the reason in
  // *why, when this cannot be arranged here.
  bool denyRead(const std::string& path, std::string* why);
  bool denyWrite(const std::string& path, std::string* why);

  // The file at path can still be opened for writing, but it cannot be
  // replaced by another file (renamed over). Windows: a handle held open that
  // shares reading and writing but not deletion. POSIX: the file's mode is
  // 0666 and its directory's 01777 (sticky), which stops only a user who
  // owns neither (the updater run as another user, files owned by the test).
  bool denyReplace(const std::string& path, std::string* why);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolverntest
