#include "AccessBlocker.h"

#include <windows.h>

#include <vector>

namespace tolverntest {

struct AccessBlocker::State {
  std::vector<HANDLE> held;

  bool hold(const std::string& path, DWORD share, std::string* why) {
    const HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                 nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      *why = path + ": cannot be held open (error " + std::to_string(GetLastError()) + ")";
      return false;
    }
    held.push_back(h);
    return true;
  }
};

bool AccessBlocker::denyReplace(const std::string& path, std::string* why) {
  return state_->hold(path, FILE_SHARE_READ | FILE_SHARE_WRITE, why);
}

AccessBlocker::AccessBlocker() : state_(new State) {}

AccessBlocker::~AccessBlocker() {
  for (HANDLE h : state_->held) CloseHandle(h);
}

// Sharing only writes refuses every later open that asks for read access. Deletion is not shared
// either, so the file cannot be deleted or renamed meanwhile.
bool AccessBlocker::denyRead(const std::string& path, std::string* why) {
  return state_->hold(path, FILE_SHARE_WRITE, why);
}

bool AccessBlocker::denyWrite(const std::string& path, std::string* why) {
  return state_->hold(path, FILE_SHARE_READ, why);
}

}  // namespace tolverntest
