/*
 * Writes the request and reads the reply byte by byte at fixed offsets, so the host's byte order
 * and struct padding play no part. Magic and sequence are little-endian, port and version parts
 * big-endian. A reply must pass the length, magic and sequence checks before info is written.
 */
#include "DiscoveryRecords.h"

#include "platform/ipv4.h"

#include <cstring>
#include <string>

namespace halvane {

namespace {

// Reply layout.
constexpr std::size_t kMagicAt = 0;
constexpr std::size_t kSequenceAt = 8;
constexpr std::size_t kServerIdAt = 12;
constexpr std::size_t kServerIdSize = 64;
// The fields follow without gaps: 12 + 64 = 76, and 76 + 296 = 372 for the port.
constexpr std::size_t kNameAt = 76;
constexpr std::size_t kNameSize = 296;
constexpr std::size_t kPortAt = 372;
constexpr std::size_t kVersionMajorAt = 374;
constexpr std::size_t kVersionMinorAt = 376;
// These two bytes end at 380, exactly kDiscoveryReplySize.
constexpr std::size_t kVersionBuildAt = 378;

std::uint32_t littleEndian32(const unsigned char* p) {
  // Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more would run
  // into the sign bit.
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void putLittleEndian32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t bigEndian16(const unsigned char* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

// Copies a text of at most sourceWidth bytes (terminated or not) into a field
// of fieldWidth bytes: cut to fieldWidth - 1 characters, NUL-terminated, the
// rest of the field zero.
void copyText(char* field, std::size_t fieldWidth, const unsigned char* source, std::size_t sourceWidth) {
  std::size_t n = 0;
  while (n < sourceWidth && n + 1 < fieldWidth && source[n] != 0) ++n;
  std::memset(field, 0, fieldWidth);
  std::memcpy(field, source, n);
}

}  // namespace

DiscoveryRequest makeDiscoveryRequest(std::uint32_t sequence) {
  DiscoveryRequest request;
  std::memset(request.bytes, 0, sizeof request.bytes);
  putLittleEndian32(request.bytes + 0, kRequestMagic);
  putLittleEndian32(request.bytes + 8, sequence);
  return request;
}

bool readDiscoveryReply(const unsigned char* data, std::size_t length, std::uint32_t sequence, std::uint32_t fromIp,
                        ServerInfo& info) {
  // This comes first because the reads below rely on the full length.
  if (length != kDiscoveryReplySize) return false;
  if (littleEndian32(data + kMagicAt) != kReplyMagic) return false;
  if (littleEndian32(data + kSequenceAt) != sequence) return false;
  copyText(info.serverId, sizeof info.serverId, data + kServerIdAt, kServerIdSize);
  // The address is taken from fromIp, not from the reply's own bytes.
  std::string ip = platform::formatIPv4(fromIp);
  copyText(info.ip, sizeof info.ip, reinterpret_cast<const unsigned char*>(ip.c_str()), ip.size());
  info.port = bigEndian16(data + kPortAt);
  copyText(info.name, sizeof info.name, data + kNameAt, kNameSize);
  std::uint32_t major = bigEndian16(data + kVersionMajorAt);
  std::uint32_t minor = bigEndian16(data + kVersionMinorAt);
  std::uint32_t build = bigEndian16(data + kVersionBuildAt);
  // Major goes in the top byte, minor in the next and build in the low 16 bits: 2, 3 and 5 give
  // 0x02030005.
  info.version = (((major * 256u) | minor) * 65536u) | build;
  return true;
}

}  // namespace halvane
