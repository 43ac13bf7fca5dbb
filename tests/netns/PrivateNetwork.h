#pragma once
// A network namespace of the process's own, with nothing in it but
// loopback (up): the sockets of a test program made in it neither meet nor
// are blocked by anything in the machine's own network, such as another
// program holding the discovery ports.
#include <string>

namespace halvtest {

// Moves the whole process into a new network namespace. Call first thing
// in main, while the process has one thread (the threads it starts later
// inherit the namespace). False with the reason where that cannot be done
// (no root, no iproute2); the process then stays where it is.
bool enterPrivateNetwork(std::string* why);

}  // namespace halvtest
