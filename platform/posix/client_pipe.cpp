#include "platform/client_pipe.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "utf16_convert.h"

namespace platform {

const char16_t* pipeNamespacePrefix() { return u""; }

ClientPipeConnection::ClientPipeConnection(const char16_t* name) {
  const std::string path = utf8FromUtf16(name);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof(address.sun_path)) return;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A Unix-domain connect waits for room in the server's queue for at most
  // the send time-out, then fails with EAGAIN; without one it waits for ever.
  timeval bound{};
  bound.tv_sec = kConnectTimeoutMs / 1000;
  bound.tv_usec = (kConnectTimeoutMs % 1000) * 1000;
  if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound)) != 0) {
    ::close(fd);
    return;
  }
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    ::close(fd);
    return;
  }
  handle_ = fd;
}

ClientPipeConnection::~ClientPipeConnection() {
  if (isOpen()) ::close(static_cast<int>(handle_));
}

long ClientPipeConnection::writeOnce(const void* bytes, std::size_t count) {
  if (!isOpen()) return -1;
  ssize_t written;
  do {
    // MSG_NOSIGNAL turns a vanished reader into an error instead of SIGPIPE; fewer than count
    // bytes may go.
    written = ::send(static_cast<int>(handle_), bytes, count, MSG_NOSIGNAL);
  } while (written < 0 && errno == EINTR);
  return static_cast<long>(written);
}

}  // namespace platform
