#include "platform/process_list.h"

#include <windows.h>
#include <tlhelp32.h>

namespace platform {

struct ProcessSnapshot::State {
  HANDLE snapshot = INVALID_HANDLE_VALUE;
  bool started = false;
  PROCESSENTRY32W entry{};
};

static_assert(sizeof(PROCESSENTRY32W) == 556, "the process list entry of the 32-bit build");
static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wide characters");

ProcessSnapshot::ProcessSnapshot() : state_(new State) {
  state_->snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
}

ProcessSnapshot::~ProcessSnapshot() {
  if (state_->snapshot != INVALID_HANDLE_VALUE) CloseHandle(state_->snapshot);
}

unsigned long ProcessSnapshot::processId() const { return state_->started ? state_->entry.th32ProcessID : 0; }

unsigned long currentProcessId() { return GetCurrentProcessId(); }

bool ProcessSnapshot::isOpen() const { return state_->snapshot != INVALID_HANDLE_VALUE; }

const char16_t* ProcessSnapshot::nextImageName() {
  if (!isOpen()) return nullptr;
  BOOL read;
  if (!state_->started) {
    state_->started = true;
    // Process32FirstW fails unless dwSize already holds the record's size.
    state_->entry.dwSize = sizeof(PROCESSENTRY32W);
    read = Process32FirstW(state_->snapshot, &state_->entry);
  } else {
    read = Process32NextW(state_->snapshot, &state_->entry);
  }
  // The name lies in the shared entry, which the next call overwrites.
  return read ? reinterpret_cast<const char16_t*>(state_->entry.szExeFile) : nullptr;
}

}  // namespace platform
