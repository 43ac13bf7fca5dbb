// The wire codec: exact bytes, length and room checks, whole text fields and
// every bit pattern through an encoding and a decoding.
#include "ResultCodes.h"
#include "TraceCapture.h"
#include "WendrowPdu.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace halv;
using halvtest::TraceCapture;

namespace {

// Unsigned elements compare and print as 0 to 255 even where plain char is signed.
std::vector<unsigned char> bytes(const char* p, std::size_t n) {
  return std::vector<unsigned char>(reinterpret_cast<const unsigned char*>(p),
                                    reinterpret_cast<const unsigned char*>(p) + n);
}

// memset reaches every byte, padding included, so a field a test leaves alone still has a known
// pattern that differs from zero.
_MediaDesp allOnes() {
  _MediaDesp m;
  std::memset(&m, 0xFF, sizeof m);
  return m;
}

}  // namespace

TEST(WendrowPdu, HangupRequestForCallFiveOneIsTheseBytes) {
  char message[36];
  writePduHeader(message, PDU_HANGUP_CALL_RQST, 8);
  // The header fills bytes 0 to 27, so the call base goes at 28; its 8 bytes are the length passed
  // above and complete the 36-byte message.
  ASSERT_EQ(0, encodeCallBase(message + 28, CallBase{5, 1}));
  const std::vector<unsigned char> expected = {0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x50, 0x0B, 0x00, 0x00, 0x00, 0x03,
                                               0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(expected, bytes(message, sizeof message));
}

TEST(WendrowPdu, HeaderNeedsTwentyEightBytesAndTakesAnyValues) {
  char raw[28];
  // Each byte is 0xA0 plus its offset, so an expected value names where it was read: type starts
  // at offset 4 and is 0xA4A5A6A7. Where char is signed these bytes are negative, and the decoder
  // must not sign-extend them into its words.
  for (int i = 0; i < 28; ++i) raw[i] = static_cast<char>(0xA0 + i);
  PduHeader h{};
  EXPECT_EQ(ERR_TOO_SHORT, decodePduHeader(raw, 27, h));
  EXPECT_EQ(ERR_NULL, decodePduHeader(nullptr, 28, h));
  ASSERT_EQ(0, decodePduHeader(raw, 28, h));
  EXPECT_EQ(0xA0A1u, h.version);
  EXPECT_EQ(0xA2A3u, h.reserved);
  EXPECT_EQ(0xA4A5A6A7u, h.type);
  EXPECT_EQ(0xA8A9AAABu, h.kind);
  EXPECT_EQ(0xACADAEAFu, h.reserved1);
  EXPECT_EQ(0xB0B1B2B3u, h.reserved2);
  EXPECT_EQ(0xB4B5B6B7u, h.reserved3);
  EXPECT_EQ(0xB8B9BABBu, h.length);
}

TEST(WendrowPdu, LoginRequestCopiesBothFieldsWhole) {
  LoginRqst request;
  std::memset(&request, 0, sizeof request);
  std::strcpy(request.userName, "pc-client");
  std::memset(request.password, 'p', sizeof request.password);  // no terminator at all
  // One spare byte with a known value follows the body, to show a write past its end.
  std::vector<char> body(LOGIN_RQST_SIZE + 1, '\x5A');
  ASSERT_EQ(0, encodeLoginRqst(body.data(), request));
  EXPECT_EQ(0, std::memcmp(body.data(), "pc-client\0", 10));
  // Nine characters and their terminator fill 0 to 9; the rest of the 256-byte name is zero from
  // the memset, and the 128-byte password starts at 256.
  for (int i = 10; i < 256; ++i) ASSERT_EQ(0, body[static_cast<std::size_t>(i)]) << i;
  for (int i = 256; i < 384; ++i) ASSERT_EQ('p', body[static_cast<std::size_t>(i)]) << i;
  EXPECT_EQ('\x5A', body[384]);  // nothing beyond the body
  EXPECT_EQ(ERR_NULL, encodeLoginRqst(nullptr, request));
}

TEST(WendrowPdu, LoginResponseLengthAndTheTwoForms) {
  std::vector<char> body(132, 0);
  writeU32(body.data(), 0);
  // Different numbers for the two ids catch a decoder that swaps them.
  writeU32(body.data() + 4, 7);
  writeU32(body.data() + 8, 5);
  LoginRsp r;
  // A known fill shows whether a refused decode touched the output: result still reads 0x33333333
  // after the 131-byte attempt.
  std::memset(&r, 0x33, sizeof r);
  EXPECT_EQ(ERR_TOO_SHORT, decodeLoginRsp(body.data(), 131, r));
  EXPECT_EQ(0x33333333, r.result);  // nothing written before the check
  ASSERT_EQ(0, decodeLoginRsp(body.data(), 132, r));
  EXPECT_EQ(0, r.result);
  EXPECT_EQ(7u, r.ids.extraId);
  EXPECT_EQ(5u, r.ids.sessionId);

  writeU32(body.data(), static_cast<std::uint32_t>(ERR_LOGIN_WITH_TEXT));
  // With this result code the 128 bytes after the result, which held the ids before, are taken as
  // text. Letters fill them to the last byte, so the compare also covers a text with no
  // terminator.
  for (int i = 4; i < 132; ++i) body[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
  ASSERT_EQ(0, decodeLoginRsp(body.data(), 132, r));
  EXPECT_EQ(ERR_LOGIN_WITH_TEXT, r.result);
  EXPECT_EQ(0, std::memcmp(r.resultText, body.data() + 4, 128));
}

TEST(WendrowPdu, SetupCallRequestLayout) {
  SetupCallRqst rq;
  std::memset(&rq, 0, sizeof rq);
  rq.callBase = CallBase{0x01020304, 0x05060708};
  std::memset(rq.callInfo.infoText1, 'i', 128);
  std::memset(rq.callInfo.infoText2, 'j', 128);
  rq.media = allOnes();
  rq.media.type = 3;
  rq.media.transport2.port = 5004;
  std::memset(rq.equipment.deviceName, 'd', 256);
  std::strcpy(rq.equipment.ipAddress, "127.0.0.1");
  std::strcpy(rq.equipment.macAddress, "00-00-00-00-00-00");
  rq.equipment.deviceType = 5;
  std::strcpy(rq.equipment.softwareVersion, "0.0.00000");
  std::strcpy(rq.equipment.systemVersion, "0.0.0.0");
  std::vector<char> body(SETUP_CALL_RQST_SIZE, 0);
  ASSERT_EQ(0, encodeSetupCallRqst(body.data(), rq));
  const char* b = body.data();
  EXPECT_EQ(0x01020304u, readU32(b + 0));
  EXPECT_EQ(0x05060708u, readU32(b + 4));
  EXPECT_EQ('i', b[8]);
  EXPECT_EQ('i', b[135]);
  EXPECT_EQ('j', b[136]);
  EXPECT_EQ('j', b[263]);
  EXPECT_EQ(3u, readU32(b + 264));
  EXPECT_EQ(0xFFFFFFFFu, readU32(b + 268));
  // The media block starts at 8 + 128 + 128 = 264. Its type (4), params1 (28), transport1 (16) and
  // params2 (28) put transport2 at 340, and port is its third word, hence the 8.
  EXPECT_EQ(5004u, readU32(b + 340 + 8));
  // 264 plus the 1164 bytes of the media description gives 1428, where the equipment block begins.
  EXPECT_EQ('d', b[1428]);
  EXPECT_EQ(0, std::strcmp(b + 1684, "127.0.0.1"));
  EXPECT_EQ(0, std::strcmp(b + 1724, "00-00-00-00-00-00"));
  EXPECT_EQ(5u, readU32(b + 1776));
  EXPECT_EQ(0, std::strcmp(b + 1780, "0.0.00000"));
  EXPECT_EQ(0, std::strcmp(b + 1844, "0.0.0.0"));
}

TEST(WendrowPdu, MediaDescriptionRoundTripsEveryBitPattern) {
  // The fixed seed repeats the same inputs on each run, so a reported round number can be
  // reproduced.
  std::mt19937 random(1234);
  for (int round = 0; round < 200; ++round) {
    unsigned char raw[MEDIA_DESP_SIZE];
    for (auto& c : raw) c = static_cast<unsigned char>(round == 0 ? 0xFF : random());
    _MediaDesp m;
    ASSERT_EQ(0, decodeMediaDesp(reinterpret_cast<const char*>(raw), sizeof raw, m));
    char again[MEDIA_DESP_SIZE];
    ASSERT_EQ(0, encodeMediaDesp(again, sizeof again, m));
    // Comparing wire bytes instead of structs requires that decoding accepts and keeps any value,
    // even one with no meaning for its field.
    ASSERT_EQ(0, std::memcmp(raw, again, sizeof raw)) << "round " << round;
  }
  // All-ones fields stay all ones in the same places.
  _MediaDesp ones = allOnes();
  char wire[MEDIA_DESP_SIZE];
  ASSERT_EQ(0, encodeMediaDesp(wire, sizeof wire, ones));
  for (unsigned char c : std::vector<unsigned char>(wire, wire + sizeof wire)) ASSERT_EQ(0xFF, c);
}

// A swap made alike in encoder and decoder would cancel out in a round trip; distinct numbers read
// at fixed places reveal it.
TEST(WendrowPdu, MediaDescriptionFieldOrder) {
  _MediaDesp m = allOnes();
  m.type = 1;
  m.params1 = StreamParams{11, 12, 13, 14, 15, 16, 17};
  m.transport1 = TransportParams{21, 22, 5006, 24};
  m.params2 = StreamParams{31, 32, 33, 1920, 1080, 30, 4000};
  m.transport2 = TransportParams{41, 42, 5004, 44};
  char wire[MEDIA_DESP_SIZE];
  ASSERT_EQ(0, encodeMediaDesp(wire, sizeof wire, m));
  // Word i sits at byte 4 * i, so params1 starts at word 1, transport1 at 8, params2 at 12 and
  // transport2 at 19.
  const std::uint32_t expected[] = {1, 11, 12, 13, 14, 15, 16, 17, 21, 22, 5006, 24,
                                    31, 32, 33, 1920, 1080, 30, 4000, 41, 42, 5004, 44};
  for (std::size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i)
    EXPECT_EQ(expected[i], readU32(wire + 4 * i)) << "word " << i;
}

TEST(WendrowPdu, TextFieldsWithoutTerminatorAreCopiedUnchangedAndNothingBeyond) {
  UserEquipmentInfo info;
  std::memset(info.deviceName, 'n', sizeof info.deviceName);
  std::memset(info.ipAddress, 'i', sizeof info.ipAddress);
  std::memset(info.macAddress, 'm', sizeof info.macAddress);
  info.deviceType = 0xFFFFFFFF;
  std::memset(info.softwareVersion, 's', sizeof info.softwareVersion);
  std::memset(info.systemVersion, 'y', sizeof info.systemVersion);
  std::vector<char> wire(EQUIPMENT_INFO_SIZE + 8, '#');
  ASSERT_EQ(0, encodeUserEquipmentInfo(wire.data(), info));
  EXPECT_EQ(0, std::memcmp(wire.data(), &info, 348));
  // The 4-byte deviceType occupies 348 to 351, so the version texts start at 352.
  EXPECT_EQ(0, std::memcmp(wire.data() + 352, info.softwareVersion, 128));
  for (std::size_t i = EQUIPMENT_INFO_SIZE; i < wire.size(); ++i) EXPECT_EQ('#', wire[i]);

  _MediaDesp in = allOnes();
  std::memset(in.extraText, 'x', sizeof in.extraText);
  std::vector<char> buf(MEDIA_DESP_SIZE + 4, '#');
  // The buffer is 4 bytes longer than the size stated here, so a small overrun would replace the
  // '#' instead of leaving the buffer.
  ASSERT_EQ(0, encodeMediaDesp(buf.data(), MEDIA_DESP_SIZE, in));
  EXPECT_EQ('#', buf[MEDIA_DESP_SIZE]);
  _MediaDesp out;
  ASSERT_EQ(0, decodeMediaDesp(buf.data(), MEDIA_DESP_SIZE, out));
  EXPECT_EQ(0, std::memcmp(out.extraText, in.extraText, sizeof in.extraText));
}

// Lambdas without captures convert to the plain function pointer in call, each supplying its own
// struct, so functions with different output types share one table; needed is the smallest size
// accepted.
struct CheckCase {
  const char* name;
  int (*call)(char* buffer, unsigned size);
  unsigned needed;
};

TEST(WendrowPdu, LengthAndRoomChecksTable) {
  static const CheckCase cases[] = {
      {"decodePduHeader", [](char* b, unsigned n) { PduHeader h; return decodePduHeader(b, n, h); }, 28},
      {"decodeLoginRsp", [](char* b, unsigned n) { LoginRsp r; return decodeLoginRsp(b, n, r); }, 132},
      {"decodeMediaDesp", [](char* b, unsigned n) { _MediaDesp m; return decodeMediaDesp(b, n, m); }, 1164},
      {"encodeMediaDesp", [](char* b, unsigned n) { _MediaDesp m{}; return encodeMediaDesp(b, n, m); }, 1164},
      {"decodeStreamParams", [](char* b, unsigned n) { StreamParams p; return decodeStreamParams(b, n, p); }, 28},
      {"encodeStreamParams", [](char* b, unsigned n) { StreamParams p{}; return encodeStreamParams(b, n, p); }, 28},
      {"decodeTransportParams", [](char* b, unsigned n) { TransportParams p; return decodeTransportParams(b, n, p); }, 16},
      {"encodeTransportParams", [](char* b, unsigned n) { TransportParams p{}; return encodeTransportParams(b, n, p); }, 16},
      {"decodeCallBase", [](char* b, unsigned n) { CallBase c; return decodeCallBase(b, n, c); }, 8},
  };
  std::vector<char> buffer(2000, 0);
  for (const CheckCase& c : cases) {
    EXPECT_EQ(ERR_TOO_SHORT, c.call(buffer.data(), c.needed - 1)) << c.name;
    EXPECT_EQ(0, c.call(buffer.data(), c.needed)) << c.name;
    // The size is sufficient here, so only the null pointer can cause the refusal.
    EXPECT_EQ(ERR_NULL, c.call(nullptr, c.needed)) << c.name;
  }
}

TEST(WendrowPdu, CallBaseWritesBigEndianAndLogsThePairOnce) {
  TraceCapture capture;
  char wire[8];
  ASSERT_EQ(0, encodeCallBase(wire, CallBase{1, 2}));
  EXPECT_EQ((std::vector<unsigned char>{0, 0, 0, 1, 0, 0, 0, 2}), bytes(wire, 8));
  EXPECT_EQ(1u, capture.count(5, "..\\..\\..\\WendrowPdu:"));
  EXPECT_EQ(1u, capture.count(5, "(halv::encodeCallBase) encode call:[1:2]"));
  CallBase back{};
  ASSERT_EQ(0, decodeCallBase(wire, 8, back));
  EXPECT_TRUE(back == (CallBase{1, 2}));
  EXPECT_EQ(1u, capture.count(5, "(halv::decodeCallBase) decode call:[1:2]"));
  // Drops the lines of the two successful calls, so the empty check speaks for the 7-byte attempt
  // alone.
  capture.clear();
  EXPECT_EQ(ERR_TOO_SHORT, decodeCallBase(wire, 7, back));
  EXPECT_TRUE(capture.lines().empty());  // failures are the caller's to report
}

TEST(WendrowPdu, CallBaseOrderIsUnsignedSessionThenSequence) {
  // The larger sequence on the left must not matter while the sessions differ.
  EXPECT_TRUE((CallBase{1, 9} < CallBase{2, 0}));
  EXPECT_TRUE((CallBase{7, 1} < CallBase{7, 2}));
  // Compared as signed numbers, 0x80000000 would be negative and this would fail.
  EXPECT_TRUE((CallBase{0x7FFFFFFF, 0} < CallBase{0x80000000u, 0}));
  // Equal pairs must not order before each other, as ordered containers such as std::map require.
  EXPECT_FALSE((CallBase{7, 2} < CallBase{7, 2}));
}
