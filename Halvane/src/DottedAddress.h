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

// Whether text is an IPv4 address in its one canonical dotted form: four
// decimal groups of 0 to 255, each without a leading zero, three dots and
// nothing else. Every reader of addresses takes such a text alike; other
// forms (leading zeros read as octal, short or hex forms) they do not.
bool isCanonicalDottedAddress(const char* text);

}  // namespace halvane
