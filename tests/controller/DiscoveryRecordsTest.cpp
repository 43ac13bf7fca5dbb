// The discovery request's bytes and the reading of replies into ServerInfo.
#include "DiscoveryRecords.h"
#include "DottedAddress.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace halvane;

namespace {

// Builds a well-formed reply for the tests to spoil in one place at a time. The zero fill also
// terminates both texts, as memcpy brings no terminator.
std::vector<unsigned char> reply(std::uint32_t sequence) {
  std::vector<unsigned char> r(kDiscoveryReplySize, 0);
  const unsigned char magic[] = {0xAB, 0xCD, 0xEF, 0x01};
  std::memcpy(&r[0], magic, 4);
  for (int i = 0; i < 4; ++i) r[8 + static_cast<std::size_t>(i)] = static_cast<unsigned char>(sequence >> (8 * i));
  std::memcpy(&r[12], "server-1", 8);
  std::memcpy(&r[76], "Living room", 11);
  // High byte first, unlike the sequence: 0x1F * 256 + 0x99 = 8089.
  r[372] = 0x1F;
  r[373] = 0x99;  // port 8089
  r[375] = 1;     // 1.2.3
  r[377] = 2;
  r[379] = 3;
  return r;
}

}  // namespace

TEST(DiscoveryRecords, RequestCarriesMagicAndSequenceLittleEndian) {
  DiscoveryRequest r = makeDiscoveryRequest(0x01020304);
  // The four sequence bytes all differ, so a wrong byte order would show.
  const unsigned char expected[16] = {0xFF, 0xFE, 0xFD, 0xFC, 0, 0, 0, 0, 0x04, 0x03, 0x02, 0x01, 0, 0, 0, 0};
  EXPECT_EQ(0, std::memcmp(expected, r.bytes, 16));
  EXPECT_EQ(0, r.bytes[16]);  // empty request text
  EXPECT_EQ(80u, sizeof r.bytes);
}

TEST(DiscoveryRecords, GoodReplyFillsEveryField) {
  ServerInfo info;
  std::vector<unsigned char> r = reply(7);
  // The address comes from the caller, not from the datagram: 0x0A4D0002 reads as 10.77.0.2.
  ASSERT_TRUE(readDiscoveryReply(r.data(), r.size(), 7, 0x0A4D0002, info));
  EXPECT_STREQ("server-1", info.serverId);
  EXPECT_STREQ("10.77.0.2", info.ip);
  EXPECT_EQ(8089, info.port);
  EXPECT_STREQ("Living room", info.name);
  // Major in the top byte, minor in the next, build in the low half: 1.2.3 gives 0x01020003.
  EXPECT_EQ(0x01020003u, info.version);
}

// A host passes the reported text straight to connectServer, which takes
// canonical text only.
TEST(DiscoveryRecords, TheReportedAddressTextIsCanonical) {
  const std::pair<std::uint32_t, const char*> senders[] = {
      {0x0A000005, "10.0.0.5"}, {0xC0A80114, "192.168.1.20"}, {0, "0.0.0.0"}, {0xFFFFFFFF, "255.255.255.255"}};
  for (const auto& s : senders) {
    ServerInfo info;
    std::vector<unsigned char> r = reply(7);
    ASSERT_TRUE(readDiscoveryReply(r.data(), r.size(), 7, s.first, info));
    EXPECT_STREQ(s.second, info.ip);
    EXPECT_TRUE(isCanonicalDottedAddress(info.ip)) << info.ip;
  }
}

TEST(DiscoveryRecords, RepliesThatAreNotForThisBroadcastAreDropped) {
  ServerInfo info;
  // A known filler makes a write by a rejected reply visible in the last check.
  std::memset(&info, 0x5A, sizeof info);
  std::vector<unsigned char> good = reply(7);
  EXPECT_FALSE(readDiscoveryReply(good.data(), good.size(), 8, 1, info));  // an older broadcast's
  // The length must match exactly: one byte short fails here, one byte over fails below.
  EXPECT_FALSE(readDiscoveryReply(good.data(), 379, 7, 1, info));
  std::vector<unsigned char> longer = good;
  longer.push_back(0);
  EXPECT_FALSE(readDiscoveryReply(longer.data(), longer.size(), 7, 1, info));
  std::vector<unsigned char> otherMagic = good;
  otherMagic[3] = 0x02;
  EXPECT_FALSE(readDiscoveryReply(otherMagic.data(), otherMagic.size(), 7, 1, info));
  EXPECT_EQ(0x5A, static_cast<unsigned char>(info.serverId[0]));  // untouched
}

TEST(DiscoveryRecords, TextsWithoutTerminatorOrTooLongAreCutToFit) {
  std::vector<unsigned char> r = reply(1);
  std::memset(&r[12], 'i', 64);   // serverId fills its field
  // Bytes 76 to 371 are filled, right up to the port at 372, so no zero byte ends the name inside
  // its field.
  std::memset(&r[76], 'n', 296);  // so does the name
  ServerInfo info;
  ASSERT_TRUE(readDiscoveryReply(r.data(), r.size(), 1, 1, info));
  EXPECT_EQ(std::string(63, 'i'), std::string(info.serverId));
  EXPECT_EQ(std::string(37, 'n'), std::string(info.name));
  EXPECT_EQ(8089, info.port);  // the name did not run into the port
}
