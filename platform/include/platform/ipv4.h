#pragma once
// IPv4 address texts and the host's own addresses.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// inet_addr: the dotted text as a host-order address; 0xFFFFFFFF
// (INADDR_NONE, which is also the limited broadcast address) when the text is
// not an address. Null gives INADDR_NONE.
std::uint32_t parseIPv4(const char* text);

// inet_ntoa: the dotted-decimal text of a host-order address.
std::string formatIPv4(std::uint32_t ip);

// The host's IPv4 addresses, host order, loopback left out, in the order the
// system lists them (Windows: gethostbyname of the host name; POSIX: the
// interfaces that are up). Empty when none can be read.
std::vector<std::uint32_t> localIPv4Addresses();

}  // namespace platform
