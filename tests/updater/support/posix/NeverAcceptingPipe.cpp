#include "NeverAcceptingPipe.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tolverntest {

NeverAcceptingPipe::NeverAcceptingPipe(const std::string& pipeName) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (pipeName.size() >= sizeof(address.sun_path)) {
    reason_ = "pipe path too long for a socket address";
    return;
  }
  std::memcpy(address.sun_path, pipeName.c_str(), pipeName.size() + 1);
  ::unlink(pipeName.c_str());
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int parked = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  const auto* raw = reinterpret_cast<const sockaddr*>(&address);
  if (listener < 0 || parked < 0 || ::bind(listener, raw, sizeof(address)) != 0 || ::listen(listener, 0) != 0 ||
      ::connect(parked, raw, sizeof(address)) != 0) {
    reason_ = std::string("cannot park a connection: ") + std::strerror(errno);
    if (listener >= 0) ::close(listener);
    if (parked >= 0) ::close(parked);
    return;
  }
  listener_ = listener;
  parked_ = parked;
}

NeverAcceptingPipe::~NeverAcceptingPipe() {
  if (parked_ >= 0) ::close(parked_);
  if (listener_ >= 0) ::close(listener_);
}

}  // namespace tolverntest
