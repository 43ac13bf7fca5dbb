/*
 * Builds and reads the protocol's big-endian bytes at fixed offsets. Body builders start from a
 * zeroed buffer or a call id and place fields through putU32 and putText; the whole-message
 * functions pass the finished body to message(), which puts a header with its length in front.
 * MediaDescBytes wraps one media description, and its word accessors go through the same
 * primitives. Those primitives check their range before touching a byte, so a failed write leaves
 * the buffer unchanged.
 */
#include "WireBuilder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace halvtest {

namespace {

// Compares length with size - offset, after ruling out offset > size, so that no sum can wrap
// around. With size 28, offset 24 and length 4 it passes (4 > 4 is false); at offset 25 only 3
// bytes remain and it throws.
void requireRange(std::size_t size, std::size_t offset, std::size_t length, const char* what) {
  if (offset > size || length > size - offset)
    throw std::out_of_range(std::string(what) + ": " + std::to_string(length) + " bytes at offset " +
                            std::to_string(offset) + " do not fit in " + std::to_string(size));
}

// The Part type also admits offsets such as kType and kExtraData, which would compile but address
// unrelated words; callers name the two parts they accept.
void requirePart(std::size_t part, std::size_t first, std::size_t second, const char* what) {
  if (part != first && part != second) throw std::invalid_argument(std::string(what) + ": not a part offset");
}

}  // namespace

// --- MediaDescBytes -----------------------------------------------------------

MediaDescBytes::MediaDescBytes() : data(wire::kMediaDespSize, 0xFF) { setType(3); }

// The ports land at bytes 40 (32 + 8) and 84 (76 + 8); every other word keeps the constructor's
// pattern.
MediaDescBytes MediaDescBytes::withPorts(std::uint32_t auxPort, std::uint32_t mainPort) {
  MediaDescBytes media;
  media.setTransport(kTransport1, kPort, auxPort);
  media.setTransport(kTransport2, kPort, mainPort);
  return media;
}

MediaDescBytes MediaDescBytes::readFrom(const Bytes& bytes, std::size_t offset) {
  // Checked before the iterators are formed, since an iterator past the end is already undefined
  // behaviour.
  requireRange(bytes.size(), offset, wire::kMediaDespSize, "media description");
  MediaDescBytes media;
  media.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                    bytes.begin() + static_cast<std::ptrdiff_t>(offset + wire::kMediaDespSize));
  return media;
}

MediaDescBytes& MediaDescBytes::setByte(std::size_t offset, std::uint8_t value) {
  requireRange(data.size(), offset, 1, "media description byte");
  data[offset] = value;
  return *this;
}

// The offset need not be a multiple of 4; the last one that fits is 1160.
MediaDescBytes& MediaDescBytes::setWord(std::size_t offset, std::uint32_t value) {
  wire::putU32(data, offset, value);
  return *this;
}

MediaDescBytes& MediaDescBytes::setStream(Part params, StreamField field, std::uint32_t value) {
  requirePart(params, kParams1, kParams2, "setStream");
  // Part and field are both byte offsets, so they simply add: kParams2 + kWidth is 48 + 12 = 60.
  return setWord(params + field, value);
}

MediaDescBytes& MediaDescBytes::setTransport(Part transport, TransportField field, std::uint32_t value) {
  requirePart(transport, kTransport1, kTransport2, "setTransport");
  return setWord(transport + field, value);
}

MediaDescBytes& MediaDescBytes::setExtraData(const Bytes& extra) {
  // The field runs from 92 to 1124, where the extra text begins; a longer input would overwrite
  // that text while still inside the buffer.
  if (extra.size() > kExtraDataSize) throw std::invalid_argument("extraData longer than 1032 bytes");
  std::copy(extra.begin(), extra.end(), data.begin() + kExtraData);
  return *this;
}

MediaDescBytes& MediaDescBytes::setExtraText(const std::string& text) {
  // Unlike setExtraData, this replaces the whole field, so nothing of an earlier text remains.
  wire::putText(data, kExtraText, kExtraTextSize, text);
  return *this;
}

std::uint32_t MediaDescBytes::word(std::size_t offset) const { return wire::u32At(data, offset); }

std::uint32_t MediaDescBytes::stream(Part params, StreamField field) const {
  requirePart(params, kParams1, kParams2, "stream");
  return word(params + field);
}

std::uint32_t MediaDescBytes::transport(Part transport, TransportField field) const {
  requirePart(transport, kTransport1, kTransport2, "transport");
  return word(transport + field);
}

namespace wire {

// --- writing ---------------------------------------------------------------

void putU32(Bytes& out, std::size_t offset, std::uint32_t value) {
  requireRange(out.size(), offset, 4, "u32");
  // Most significant byte first, whatever the host's order: 0x15001 becomes 00 01 50 01.
  out[offset] = static_cast<std::uint8_t>(value >> 24);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 16);
  out[offset + 2] = static_cast<std::uint8_t>(value >> 8);
  out[offset + 3] = static_cast<std::uint8_t>(value);
}

void putU16(Bytes& out, std::size_t offset, std::uint16_t value) {
  requireRange(out.size(), offset, 2, "u16");
  out[offset] = static_cast<std::uint8_t>(value >> 8);
  out[offset + 1] = static_cast<std::uint8_t>(value);
}

void putText(Bytes& out, std::size_t offset, std::size_t width, const std::string& text) {
  if (text.size() > width)
    throw std::invalid_argument("text of " + std::to_string(text.size()) + " bytes for a " + std::to_string(width) +
                                "-byte field");
  requireRange(out.size(), offset, width, "text field");
  // Zeroing the full width first supplies the padding and clears what the field held before.
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(offset),
            out.begin() + static_cast<std::ptrdiff_t>(offset + width), 0);
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(offset));
}

Bytes header(std::uint32_t type, std::uint32_t length) {
  // The reserved fields at bytes 2 and 12 to 23 are never written and keep this zero.
  Bytes out(kHeaderSize, 0);
  putU16(out, kHeaderVersion, 1);
  putU32(out, kHeaderType, type);
  putU32(out, kHeaderKind, 3);
  putU32(out, kHeaderLength, length);
  return out;
}

Bytes message(std::uint32_t type, const Bytes& body) {
  // Must precede the cast below, which would silently drop the upper bits of a larger size.
  if (body.size() > 0xFFFFFFFFu) throw std::invalid_argument("body longer than a 32-bit length");
  Bytes out = header(type, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes resized(Bytes body, std::size_t length) {
  // The body is taken by value, so the caller's bytes keep their length.
  body.resize(length, 0);
  return body;
}

Bytes callBaseBody(CallId call) {
  Bytes out(kCallBaseBodySize, 0);
  putU32(out, 0, call.sessionId);
  putU32(out, 4, call.callSeq);
  return out;
}

Bytes callMediaBody(CallId call, const MediaDescBytes& media) {
  Bytes out = callBaseBody(call);
  // The 8-byte call id and 1164-byte description give the 1172 bytes of kCallMediaBodySize.
  out.insert(out.end(), media.bytes().begin(), media.bytes().end());
  return out;
}

Bytes loginRqstBody(const std::string& userName, const std::string& password) {
  Bytes out(kLoginRqstBodySize, 0);
  putText(out, kLoginUserName, kUserNameSize, userName);
  putText(out, kLoginPassword, kPasswordSize, password);
  return out;
}

Bytes loginRspBody(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId) {
  // Only the first 12 bytes are filled below; the other 120 stay zero.
  Bytes out(kLoginRspBodySize, 0);
  putU32(out, kLoginResult, static_cast<std::uint32_t>(result));
  putU32(out, kLoginExtraId, extraId);
  putU32(out, kLoginSessionId, sessionId);
  return out;
}

Bytes loginRspTextBody(std::int32_t result, const std::string& text) {
  Bytes out(kLoginRspBodySize, 0);
  putU32(out, kLoginResult, static_cast<std::uint32_t>(result));
  // The text starts at offset 4, the place of extraId, and covers sessionId too, so a body carries
  // either the ids or a text. The result is written as given, not forced to kLoginResultWithText.
  putText(out, kLoginResultText, kLoginResultTextSize, text);
  return out;
}

// The device type is the one number among the texts: it fills bytes 348 to 351, between the MAC
// address and the software version. The last field ends at 416 + 64 = 480, the record's size.
Bytes equipmentRecord(const EquipmentFields& e) {
  Bytes out(kEquipmentSize, 0);
  putText(out, kEquipDeviceName, kEquipDeviceNameSize, e.deviceName);
  putText(out, kEquipIpAddress, kEquipIpAddressSize, e.ipAddress);
  putText(out, kEquipMacAddress, kEquipMacAddressSize, e.macAddress);
  putU32(out, kEquipDeviceType, e.deviceType);
  putText(out, kEquipSoftwareVersion, kEquipVersionSize, e.softwareVersion);
  putText(out, kEquipSystemVersion, kEquipVersionSize, e.systemVersion);
  return out;
}

Bytes setupCallRqstBody(CallId call, const std::string& infoText1, const std::string& infoText2,
                        const MediaDescBytes& media, const EquipmentFields& equipment) {
  Bytes out(kSetupCallRqstBodySize, 0);
  putU32(out, kSetupCallBase, call.sessionId);
  putU32(out, kSetupCallBase + 4, call.callSeq);
  putText(out, kSetupInfoText1, kInfoTextSize, infoText1);
  putText(out, kSetupInfoText2, kInfoTextSize, infoText2);
  // Overwrites in place, as the buffer already has its full size: the media fills 264 to 1427 and
  // the equipment record 1428 to 1907.
  std::copy(media.bytes().begin(), media.bytes().end(), out.begin() + kSetupMedia);
  const Bytes record = equipmentRecord(equipment);
  std::copy(record.begin(), record.end(), out.begin() + kSetupEquipment);
  return out;
}

Bytes setupCallRspBody(CallId call, std::int32_t status, const MediaDescBytes& media) {
  Bytes out = callBaseBody(call);
  // Grows the 8-byte call id to 12 bytes to make room for the status at offset 8. Without this
  // putU32 would throw; the media appended afterwards then starts at 12 and ends the body at 1176.
  out.resize(kSetupRspMedia, 0);
  putU32(out, kSetupRspStatus, static_cast<std::uint32_t>(status));
  out.insert(out.end(), media.bytes().begin(), media.bytes().end());
  return out;
}

Bytes loginRqst(const std::string& userName, const std::string& password) {
  // The header's length counts the body alone: 384 here, in a message of 412 bytes.
  return message(kLoginRqst, loginRqstBody(userName, password));
}
Bytes loginRsp(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId) {
  return message(kLoginRsp, loginRspBody(result, extraId, sessionId));
}
Bytes loginRspWithText(std::int32_t result, const std::string& text) {
  return message(kLoginRsp, loginRspTextBody(result, text));
}
Bytes setupCallRqst(CallId call, const std::string& infoText1, const std::string& infoText2,
                    const MediaDescBytes& media, const EquipmentFields& equipment) {
  return message(kSetupCallRqst, setupCallRqstBody(call, infoText1, infoText2, media, equipment));
}
Bytes setupCallRsp(CallId call, std::int32_t status, const MediaDescBytes& media) {
  return message(kSetupCallRsp, setupCallRspBody(call, status, media));
}
Bytes connectCallRqst(CallId call, const MediaDescBytes& media) {
  return message(kConnectCallRqst, callMediaBody(call, media));
}
Bytes modifyCallRqst(CallId call, const MediaDescBytes& media) {
  return message(kModifyCallRqst, callMediaBody(call, media));
}
Bytes hangupCallRqst(CallId call) { return message(kHangupCallRqst, callBaseBody(call)); }
Bytes requestIFrameRqst(CallId call) { return message(kRequestIFrameRqst, callBaseBody(call)); }

// --- reading ---------------------------------------------------------------

std::uint32_t u32At(const Bytes& bytes, std::size_t offset) {
  requireRange(bytes.size(), offset, 4, "u32");
  // Each byte is widened to an unsigned 32-bit value before shifting; as a promoted int, a high
  // first byte shifted by 24 would run into the sign bit.
  return (std::uint32_t{bytes[offset]} << 24) | (std::uint32_t{bytes[offset + 1]} << 16) |
         (std::uint32_t{bytes[offset + 2]} << 8) | std::uint32_t{bytes[offset + 3]};
}

std::int32_t i32At(const Bytes& bytes, std::size_t offset) {
  // Reverses the cast the builders apply to signed fields: FF FF FF F7 reads as -9.
  return static_cast<std::int32_t>(u32At(bytes, offset));
}

std::uint16_t u16At(const Bytes& bytes, std::size_t offset) {
  requireRange(bytes.size(), offset, 2, "u16");
  return static_cast<std::uint16_t>((bytes[offset] << 8) | bytes[offset + 1]);
}

// Each half is range-checked on its own, so eight bytes must be present from offset.
CallId callIdAt(const Bytes& bytes, std::size_t offset) { return CallId{u32At(bytes, offset), u32At(bytes, offset + 4)}; }

std::string textAt(const Bytes& bytes, std::size_t offset, std::size_t width) {
  // The whole field must lie inside the bytes, even when its text ends early. A field with no NUL
  // gives all width bytes.
  requireRange(bytes.size(), offset, width, "text field");
  std::string text;
  for (std::size_t i = offset; i < offset + width && bytes[i] != 0; ++i) text.push_back(static_cast<char>(bytes[i]));
  return text;
}

PduHeaderFields readHeader(const Bytes& bytes) {
  // Only the size is checked: field values are returned as found, and bytes after the header are
  // ignored.
  requireRange(bytes.size(), 0, kHeaderSize, "header");
  PduHeaderFields h;
  h.version = u16At(bytes, 0);
  h.reserved = u16At(bytes, 2);
  h.type = u32At(bytes, 4);
  h.kind = u32At(bytes, 8);
  h.reserved1 = u32At(bytes, 12);
  h.reserved2 = u32At(bytes, 16);
  h.reserved3 = u32At(bytes, 20);
  h.length = u32At(bytes, 24);
  return h;
}

Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length) {
  // A zero length is accepted up to and including the end of the bytes and gives an empty result.
  requireRange(bytes.size(), offset, length, "slice");
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

std::string hex(const Bytes& bytes) {
  std::string out;
  // Two digits and the terminator need three of these characters.
  char two[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02x", bytes[i]);
    // The space goes before every byte but the first, so the row has no trailing blank and empty
    // input gives an empty string.
    if (i) out += ' ';
    out += two;
  }
  return out;
}

}  // namespace wire
}  // namespace halvtest
