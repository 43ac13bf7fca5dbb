/*
 * Converts IPv4 addresses between text and host byte order, and lists those of the machine's
 * interfaces.
 */
#include "platform/ipv4.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

std::uint32_t parseIPv4(const char* text) {
  // Null gives the value inet_addr returns for unparsable text, which ntohl leaves unchanged.
  if (!text) return 0xFFFFFFFFu;
  return ntohl(inet_addr(text));
}

std::string formatIPv4(std::uint32_t ip) {
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = htonl(ip);
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

std::vector<std::uint32_t> localIPv4Addresses() {
  std::vector<std::uint32_t> result;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return result;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    // Interfaces without an address have a null ifa_addr, so it is tested before the family.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if ((i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)) continue;
    result.push_back(ntohl(reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr));
  }
  freeifaddrs(list);
  return result;
}

}  // namespace platform
