#pragma once
#include <cstdint>

namespace halvane {

// A dotted IPv4 text as a host-order address, first group in the top octet.
// Not validated: groups are added as their decimal value at shifts 24, 16, 8
// and 0; missing groups give zero octets, an empty group a zero octet. Any
// text is taken; nothing is read beyond its terminator, and groups beyond
// the fourth, over 255 or not digits cannot overflow or reach other octets'
// bits in undefined ways (see the source).
std::uint32_t parseDottedAddress(const char* text);

}  // namespace halvane
