// The controller's dotted-address reading, for good and hostile text.
#include "DottedAddress.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using halvane::parseDottedAddress;

struct AddressCase {
  const char* text;
  std::uint32_t expected;
};

TEST(DottedAddress, Table) {
  const AddressCase cases[] = {
      {"192.168.1.20", 0xC0A80114},
      {"10.1", 0x0A010000},       // groups fill the top octets
      {"1..2.3", 0x01000203},     // an empty group is a zero octet
      {"", 0},
      {"127.0.0.1", 0x7F000001},
      {"255.255.255.255", 0xFFFFFFFF},
      {"1.2.3.4.5.6", 0x01020304},  // groups past the fourth go nowhere
      {"....", 0},
      {"12ab.7", 0x0C070000},       // a group's leading digits count
      {"abc", 0},
  };
  for (const AddressCase& c : cases) EXPECT_EQ(c.expected, parseDottedAddress(c.text)) << c.text;
}

TEST(DottedAddress, HostileTextIsReadWithoutOverflowOrOverrun) {
  // Values over 255 and over 32 bits stay defined; ASan/UBSan watch the rest.
  parseDottedAddress("999999999999.1");
  parseDottedAddress("99999999999999999999999999999999999999.99999999999999999999.9.9");
  parseDottedAddress(std::string(100000, '9').c_str());
  parseDottedAddress(std::string(100000, '.').c_str());
  parseDottedAddress("\xff\xfe\x80.\x01");
  EXPECT_EQ(0u, parseDottedAddress(nullptr));
}
