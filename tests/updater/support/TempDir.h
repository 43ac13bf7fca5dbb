#pragma once
// A fresh directory for one test, removed with everything in it at the end.
#include <string>

namespace tolverntest {

class TempDir {
 public:
  TempDir();  // under the system's temporary directory
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() joined with a relative name (with the platform's separator).
  std::string path(const std::string& name) const;

 private:
  std::string path_;
};

}  // namespace tolverntest
