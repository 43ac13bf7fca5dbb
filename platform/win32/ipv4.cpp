#include "platform/ipv4.h"

#include <winsock2.h>

#include <cstring>

namespace platform {

std::uint32_t parseIPv4(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  return ntohl(inet_addr(text));
}

std::string formatIPv4(std::uint32_t ip) {
  in_addr a{};
  a.s_addr = htonl(ip);
  // inet_ntoa's buffer belongs to the calling thread: copied out at once.
  const char* text = inet_ntoa(a);
  return text ? std::string(text) : std::string();
}

// Winsock must have been started (ACE's initialisation does it); without it
// both calls fail and the list is empty.
std::vector<std::uint32_t> localIPv4Addresses() {
  std::vector<std::uint32_t> result;
  char name[260] = {};
  if (gethostname(name, sizeof name - 1) != 0) return result;
  const hostent* host = gethostbyname(name);
  if (!host || host->h_addrtype != AF_INET || host->h_length != sizeof(in_addr)) return result;
  for (char** entry = host->h_addr_list; *entry; ++entry) {
    in_addr a{};
    memcpy(&a, *entry, sizeof a);
    std::uint32_t ip = ntohl(a.s_addr);
    if ((ip >> 24) == 127) continue;  // a host without other addresses resolves to loopback
    result.push_back(ip);
  }
  return result;
}

}  // namespace platform
