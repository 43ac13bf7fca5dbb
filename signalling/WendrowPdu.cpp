/*
 * Moves the signalling records between memory and their big-endian wire form. Numbers pass through
 * the byte-wise read and write helpers and text through whole-array copies, so the result does not
 * depend on the host's byte order. Larger bodies are built from smaller ones: a setup request
 * chains the call id, the info texts, the media description and the equipment record, and the
 * first nonzero code ends the chain. Body functions count offsets from the start of the body, not
 * from the message header, which is written and read separately.
 */
#include "WendrowPdu.h"

#include "ResultCodes.h"
#include "Trace.h"

#include <ace/Log_Msg.h>

#include <cstring>

// The format must be a string literal, because HALV_TRACE pastes the location prefix in front of
// it. The function text is typed by hand at each use and has to follow a rename.
#define PDU_TRACE(level, fn, format, ...) HALV_TRACE(level, "..\\..\\..\\WendrowPdu", fn, format, ##__VA_ARGS__)

namespace halv {

namespace {

std::uint16_t readU16(const char* p) {
  // Plain char may be signed; without this view a byte such as 0x80 would turn negative and spoil
  // the upper bits.
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  return static_cast<std::uint16_t>((b[0] << 8) | b[1]);
}

void writeU16(char* p, std::uint16_t value) {
  auto* b = reinterpret_cast<unsigned char*>(p);
  b[0] = static_cast<unsigned char>(value >> 8);
  b[1] = static_cast<unsigned char>(value);
}

// The array side is the record field, so N comes from its declaration: resizing a field changes
// the bytes copied. The wire side is a bare pointer whose room the caller must have ensured.
template <std::size_t N>
void copyField(char* to, const char (&from)[N]) {
  std::memcpy(to, from, N);
}

template <std::size_t N>
void copyField(char (&to)[N], const char* from) {
  std::memcpy(to, from, N);
}

}  // namespace

std::uint32_t readU32(const char* p) {
  const auto* b = reinterpret_cast<const unsigned char*>(p);
  // Each byte is widened before shifting, since it would otherwise promote to int, and a first
  // byte of 0x80 or more does not fit there after a shift by 24.
  return (static_cast<std::uint32_t>(b[0]) << 24) | (static_cast<std::uint32_t>(b[1]) << 16) |
         (static_cast<std::uint32_t>(b[2]) << 8) | static_cast<std::uint32_t>(b[3]);
}

void writeU32(char* p, std::uint32_t value) {
  auto* b = reinterpret_cast<unsigned char*>(p);
  // Highest byte first: 0x15005 goes out as 00 01 50 05.
  b[0] = static_cast<unsigned char>(value >> 24);
  b[1] = static_cast<unsigned char>(value >> 16);
  b[2] = static_cast<unsigned char>(value >> 8);
  b[3] = static_cast<unsigned char>(value);
}

void writePduHeader(char* buffer, std::uint32_t type, std::uint32_t bodyLength) {
  writeU16(buffer, PDU_VERSION);
  writeU16(buffer + 2, 0);
  writeU32(buffer + 4, type);
  writeU32(buffer + 8, PDU_KIND);
  writeU32(buffer + 12, 0);
  writeU32(buffer + 16, 0);
  writeU32(buffer + 20, 0);
  writeU32(buffer + 24, bodyLength);
}

// Checks only that the 28 bytes are there. Version, kind and body length are handed over as
// received, and the body length is not compared with the length argument.
int decodePduHeader(const char* buffer, unsigned length, PduHeader& header) {
  if (!buffer) return ERR_NULL;
  if (length < PDU_HEADER_SIZE) return ERR_TOO_SHORT;
  header.version = readU16(buffer);
  header.reserved = readU16(buffer + 2);
  header.type = readU32(buffer + 4);
  header.kind = readU32(buffer + 8);
  header.reserved1 = readU32(buffer + 12);
  header.reserved2 = readU32(buffer + 16);
  header.reserved3 = readU32(buffer + 20);
  header.length = readU32(buffer + 24);
  return 0;
}

int encodeLoginRqst(char* buffer, const LoginRqst& request) {
  if (!buffer) return ERR_NULL;
  copyField(buffer, request.userName);
  copyField(buffer + offsetof(LoginRqst, password), request.password);
  return 0;
}

// The full 132 bytes (4 for the result, 128 for the union) are required even when only the two ids
// are read.
int decodeLoginRsp(const char* buffer, unsigned length, LoginRsp& response) {
  if (!buffer) return ERR_NULL;
  if (length < LOGIN_RSP_MIN_SIZE) return ERR_TOO_SHORT;
  response.result = static_cast<std::int32_t>(readU32(buffer));
  // The result is read as signed so that FF FF FF F7 compares equal to -9. Only the chosen half of
  // the union is written; the ids cover 8 of its 128 bytes and the rest keeps its old content.
  if (response.result == ERR_LOGIN_WITH_TEXT) {
    copyField(response.resultText, buffer + 4);
  } else {
    response.ids.extraId = readU32(buffer + 4);
    response.ids.sessionId = readU32(buffer + 8);
  }
  return 0;
}

int encodeUserEquipmentInfo(char* buffer, const UserEquipmentInfo& info) {
  if (!buffer) return ERR_NULL;
  copyField(buffer + offsetof(UserEquipmentInfo, deviceName), info.deviceName);
  copyField(buffer + offsetof(UserEquipmentInfo, ipAddress), info.ipAddress);
  copyField(buffer + offsetof(UserEquipmentInfo, macAddress), info.macAddress);
  // The one number in this record, hence the only field that needs byte order conversion.
  writeU32(buffer + offsetof(UserEquipmentInfo, deviceType), info.deviceType);
  copyField(buffer + offsetof(UserEquipmentInfo, softwareVersion), info.softwareVersion);
  copyField(buffer + offsetof(UserEquipmentInfo, systemVersion), info.systemVersion);
  return 0;
}

int encodeStreamParams(char* buffer, unsigned room, const StreamParams& params) {
  if (!buffer) return ERR_NULL;
  if (room < STREAM_PARAMS_SIZE) return ERR_TOO_SHORT;
  // The list order is the wire order: index 3, width, lands at offset 12. A new field must be
  // added here, in the decoder's list, in both loop counts and in the size constant.
  const std::uint32_t words[] = {params.codec, params.mode, params.payloadType, params.width,
                                 params.height, params.framerate, params.maxbitrate};
  for (std::size_t i = 0; i < 7; ++i) writeU32(buffer + 4 * i, words[i]);
  return 0;
}

int decodeStreamParams(const char* buffer, unsigned length, StreamParams& params) {
  if (!buffer) return ERR_NULL;
  if (length < STREAM_PARAMS_SIZE) return ERR_TOO_SHORT;
  std::uint32_t* words[] = {&params.codec, &params.mode, &params.payloadType, &params.width,
                            &params.height, &params.framerate, &params.maxbitrate};
  for (std::size_t i = 0; i < 7; ++i) *words[i] = readU32(buffer + 4 * i);
  return 0;
}

int encodeTransportParams(char* buffer, unsigned room, const TransportParams& params) {
  if (!buffer) return ERR_NULL;
  if (room < TRANSPORT_PARAMS_SIZE) return ERR_TOO_SHORT;
  writeU32(buffer, params.value0);
  writeU32(buffer + 4, params.value1);
  // The port fills a whole word with its value in the last two bytes: 5004 is sent as 00 00 13 8C.
  writeU32(buffer + 8, params.port);
  writeU32(buffer + 12, params.value3);
  return 0;
}

int decodeTransportParams(const char* buffer, unsigned length, TransportParams& params) {
  if (!buffer) return ERR_NULL;
  if (length < TRANSPORT_PARAMS_SIZE) return ERR_TOO_SHORT;
  params.value0 = readU32(buffer);
  params.value1 = readU32(buffer + 4);
  params.port = readU32(buffer + 8);
  params.value3 = readU32(buffer + 12);
  return 0;
}

int encodeMediaDesp(char* buffer, unsigned room, const _MediaDesp& media) {
  if (!buffer) return ERR_NULL;
  // Must come before the subtractions below: they are unsigned, and a room under 76 would wrap to
  // a huge value. With 1164 bytes present the tightest nested check still sees 1164 - 76 = 1088,
  // so the nested calls cannot fail for lack of room.
  if (room < MEDIA_DESP_SIZE) return ERR_TOO_SHORT;
  writeU32(buffer, media.type);
  int rc;
  if ((rc = encodeStreamParams(buffer + offsetof(_MediaDesp, params1), room - 4, media.params1)) != 0) return rc;
  if ((rc = encodeTransportParams(buffer + offsetof(_MediaDesp, transport1), room - 32, media.transport1)) != 0)
    return rc;
  if ((rc = encodeStreamParams(buffer + offsetof(_MediaDesp, params2), room - 48, media.params2)) != 0) return rc;
  if ((rc = encodeTransportParams(buffer + offsetof(_MediaDesp, transport2), room - 76, media.transport2)) != 0)
    return rc;
  copyField(buffer + offsetof(_MediaDesp, extraData), media.extraData);
  copyField(buffer + offsetof(_MediaDesp, extraText), media.extraText);
  return 0;
}

int decodeMediaDesp(const char* buffer, unsigned length, _MediaDesp& media) {
  if (!buffer) return ERR_NULL;
  // Covers every nested part as well, so a short buffer is refused before any field of media
  // changes.
  if (length < MEDIA_DESP_SIZE) return ERR_TOO_SHORT;
  media.type = readU32(buffer);
  int rc;
  if ((rc = decodeStreamParams(buffer + offsetof(_MediaDesp, params1), length - 4, media.params1)) != 0) return rc;
  if ((rc = decodeTransportParams(buffer + offsetof(_MediaDesp, transport1), length - 32, media.transport1)) != 0)
    return rc;
  if ((rc = decodeStreamParams(buffer + offsetof(_MediaDesp, params2), length - 48, media.params2)) != 0) return rc;
  if ((rc = decodeTransportParams(buffer + offsetof(_MediaDesp, transport2), length - 76, media.transport2)) != 0)
    return rc;
  copyField(media.extraData, buffer + offsetof(_MediaDesp, extraData));
  copyField(media.extraText, buffer + offsetof(_MediaDesp, extraText));
  return 0;
}

int encodeCallBase(char* buffer, const CallBase& call) {
  if (!buffer) return ERR_NULL;
  writeU32(buffer, call.sessionId);
  writeU32(buffer + 4, call.callSeq);
  // The ids are unsigned but printed with "%d", so values above 0x7FFFFFFF show up as negative.
  // The same line also goes to ACE's own log.
  PDU_TRACE(5, "halv::encodeCallBase", "encode call:[%d:%d]", traceInt(call.sessionId), traceInt(call.callSeq));
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("--encode call:[%d:%d]\n"), traceInt(call.sessionId), traceInt(call.callSeq)));
  return 0;
}

int decodeCallBase(const char* buffer, unsigned length, CallBase& call) {
  if (!buffer) return ERR_NULL;
  // A minimum, not an exact size: the call id leads longer bodies, and their full length may be
  // passed.
  if (length < CALL_BASE_SIZE) return ERR_TOO_SHORT;
  call.sessionId = readU32(buffer);
  call.callSeq = readU32(buffer + 4);
  PDU_TRACE(5, "halv::decodeCallBase", "decode call:[%d:%d]", traceInt(call.sessionId), traceInt(call.callSeq));
  ACE_DEBUG((LM_DEBUG, ACE_TEXT("--decode call:[%d:%d]\n"), traceInt(call.sessionId), traceInt(call.callSeq)));
  return 0;
}

// Takes no room argument, so the caller vouches for the whole body: 8 + 256 + 1164 + 480 = 1908
// bytes.
int encodeSetupCallRqst(char* buffer, const SetupCallRqst& request) {
  if (!buffer) return ERR_NULL;
  int rc;
  if ((rc = encodeCallBase(buffer, request.callBase)) != 0) return rc;
  copyField(buffer + offsetof(SetupCallRqst, callInfo) + offsetof(_CallInfo, infoText1), request.callInfo.infoText1);
  copyField(buffer + offsetof(SetupCallRqst, callInfo) + offsetof(_CallInfo, infoText2), request.callInfo.infoText2);
  // 264 is the offset of media, which leaves 1644 bytes for the media description and the
  // equipment record. This room is derived from the constant, not measured from the buffer.
  if ((rc = encodeMediaDesp(buffer + offsetof(SetupCallRqst, media), SETUP_CALL_RQST_SIZE - 264, request.media)) != 0)
    return rc;
  return encodeUserEquipmentInfo(buffer + offsetof(SetupCallRqst, equipment), request.equipment);
}

}  // namespace halv
