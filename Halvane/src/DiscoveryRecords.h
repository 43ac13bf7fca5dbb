#pragma once
// The discovery protocol's records: the 80-byte request the controller sends
// to UDP port 8089, and the 380-byte reply a server sends back, read into
// the host's ServerInfo.
#include "HalvaneIntf.h"

#include <cstddef>
#include <cstdint>

namespace halvane {

constexpr std::uint16_t kDiscoveryPort = 8089;
constexpr std::uint32_t kRequestMagic = 0xFCFDFEFF;  // little-endian on the wire: FF FE FD FC
constexpr std::uint32_t kReplyMagic = 0x01EFCDAB;    // little-endian on the wire: AB CD EF 01
constexpr std::size_t kDiscoveryRequestSize = 80;
constexpr std::size_t kDiscoveryReplySize = 380;

struct DiscoveryRequest {
  unsigned char bytes[kDiscoveryRequestSize];
};

// The request of a broadcast: magic, sequence (both little-endian), zero
// reserved words, an empty request text.
DiscoveryRequest makeDiscoveryRequest(std::uint32_t sequence);

// Fills info from a reply when it is exactly 380 bytes with the reply magic
// and the given sequence; false (info untouched) otherwise. Texts are cut to
// fit their fields, always NUL-terminated; nothing is read past the reply.
bool readDiscoveryReply(const unsigned char* data, std::size_t length, std::uint32_t sequence, std::uint32_t fromIp,
                        ServerInfo& info);

}  // namespace halvane
