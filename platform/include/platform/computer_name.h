#pragma once
// The name this machine goes by, as the setup-call request describes the PC.
#include <string>

namespace platform {

// The computer's name (Windows GetComputerNameA; POSIX the host name);
// empty when it cannot be read. Any thread.
std::string computerName();

}  // namespace platform
