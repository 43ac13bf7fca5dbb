#pragma once
// A client's connection to a pipe that another program serves (the updater
// writes its reports to the client application's pipe this way).
#include <cstddef>
#include <cstdint>

namespace platform {

// What precedes a pipe's own name to make the name the connection is opened
// with: "\\.\pipe\" on Windows; empty on POSIX, where the pipe is a Unix-domain
// stream socket and its name is the socket's file path.
const char16_t* pipeNamespacePrefix();

// One connection, opened by the constructor and closed by the destructor.
// Owned by the thread that made it; not copyable.
class ClientPipeConnection {
 public:
  static constexpr unsigned kConnectTimeoutMs = 2000;

  // Opens a free instance of the pipe named name (NUL-terminated UTF-16).
  // A busy or missing pipe is neither waited for nor tried again: isOpen() is
  // then false.
  // Windows: CreateFileW with GENERIC_READ | GENERIC_WRITE, share mode 0, no
  // security attributes, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL with
  // SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, no template: the
  // server, whoever made a pipe of that name, may learn who the caller is
  // but cannot act as the caller.
  // POSIX: a stream socket connected to the path (UTF-8); a path longer than a
  // socket address holds fails the open. A server whose queue of connections
  // is full (it listens but does not accept) is waited for at most
  // kConnectTimeoutMs, after which the open fails.
  explicit ClientPipeConnection(const char16_t* name);
  ~ClientPipeConnection();
  ClientPipeConnection(const ClientPipeConnection&) = delete;
  ClientPipeConnection& operator=(const ClientPipeConnection&) = delete;

  bool isOpen() const { return handle_ != kClosed; }

  // One synchronous write of count bytes (Windows: WriteFile without
  // overlapped I/O; POSIX: one send, which never raises SIGPIPE when the
  // server has gone). Gives the number of bytes the write took, or -1 when it
  // failed or the connection is not open.
  long writeOnce(const void* bytes, std::size_t count);

 private:
  static constexpr std::intptr_t kClosed = -1;
  std::intptr_t handle_ = kClosed;  // HANDLE on Windows, file descriptor on POSIX
};

}  // namespace platform
