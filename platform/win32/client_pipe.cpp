#include "platform/client_pipe.h"

#include <windows.h>

namespace platform {

const char16_t* pipeNamespacePrefix() { return u"\\\\.\\pipe\\"; }

ClientPipeConnection::ClientPipeConnection(const char16_t* name) {
  const HANDLE pipe = CreateFileW(reinterpret_cast<const wchar_t*>(name), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  if (pipe != INVALID_HANDLE_VALUE) handle_ = reinterpret_cast<std::intptr_t>(pipe);
}

ClientPipeConnection::~ClientPipeConnection() {
  if (isOpen()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

long ClientPipeConnection::writeOnce(const void* bytes, std::size_t count) {
  // WriteFile takes a 32-bit count, so a larger one would be cut short by the cast.
  if (!isOpen() || count > MAXDWORD) return -1;
  DWORD written = 0;
  if (!WriteFile(reinterpret_cast<HANDLE>(handle_), bytes, static_cast<DWORD>(count), &written, nullptr)) return -1;
  return static_cast<long>(written);
}

}  // namespace platform
