#pragma once
// The signalling protocol's bytes as the test fixtures write and read them:
// message builders and small readers, written from the protocol's layout
// tables and kept apart from the library's own codec on purpose, so that
// tests check one against the other instead of against itself.
//
// Everything here is plain data and free functions: any thread. Out-of-range
// reads and oversized texts throw (std::out_of_range, std::invalid_argument)
// so that a wrong test shows up as a failed test, not as garbage bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvtest {

using Bytes = std::vector<std::uint8_t>;

namespace wire {

enum MessageType : std::uint32_t {
  kLoginRqst = 0x15001,
  kLoginRsp = 0x15002,
  kSetupCallRqst = 0x15005,
  kSetupCallRsp = 0x15006,
  kConnectCallRqst = 0x15007,
  kModifyCallRqst = 0x15009,
  kHangupCallRqst = 0x1500B,
  kRequestIFrameRqst = 0x1500D,
};

constexpr std::int32_t kLoginResultWithText = -9;

// Sizes in bytes.
constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kLoginRqstBodySize = 384;
constexpr std::size_t kLoginRspBodySize = 132;
constexpr std::size_t kSetupCallRqstBodySize = 1908;
constexpr std::size_t kSetupCallRspBodySize = 1176;
constexpr std::size_t kCallMediaBodySize = 1172;  // ConnectCallRqst and ModifyCallRqst
constexpr std::size_t kCallBaseBodySize = 8;      // HangupCallRqst and RequestIFrameRqst
constexpr std::size_t kMediaDespSize = 1164;
constexpr std::size_t kCallInfoSize = 256;
constexpr std::size_t kEquipmentSize = 480;

// Header field offsets.
constexpr std::size_t kHeaderVersion = 0;
constexpr std::size_t kHeaderType = 4;
constexpr std::size_t kHeaderKind = 8;
constexpr std::size_t kHeaderLength = 24;

// LoginRqst body.
constexpr std::size_t kLoginUserName = 0;  // 256 bytes
constexpr std::size_t kLoginPassword = 256;  // 128 bytes
constexpr std::size_t kUserNameSize = 256;
constexpr std::size_t kPasswordSize = 128;

// LoginRsp body.
constexpr std::size_t kLoginResult = 0;
constexpr std::size_t kLoginResultText = 4;  // 128 bytes, when result is -9
constexpr std::size_t kLoginResultTextSize = 128;
constexpr std::size_t kLoginExtraId = 4;
constexpr std::size_t kLoginSessionId = 8;

// SetupCallRqst body.
constexpr std::size_t kSetupCallBase = 0;
constexpr std::size_t kSetupInfoText1 = 8;
constexpr std::size_t kSetupInfoText2 = 136;
constexpr std::size_t kSetupMedia = 264;
constexpr std::size_t kSetupEquipment = 1428;
constexpr std::size_t kInfoTextSize = 128;

// SetupCallRsp body.
constexpr std::size_t kSetupRspCallBase = 0;
constexpr std::size_t kSetupRspStatus = 8;
constexpr std::size_t kSetupRspMedia = 12;

// ConnectCallRqst / ModifyCallRqst body.
constexpr std::size_t kCallMediaCallBase = 0;
constexpr std::size_t kCallMediaMedia = 8;

// UserEquipmentInfo, from the record's start (add kSetupEquipment in a body).
constexpr std::size_t kEquipDeviceName = 0;  // 256 bytes
constexpr std::size_t kEquipIpAddress = 256;  // 40
constexpr std::size_t kEquipMacAddress = 296;  // 52
constexpr std::size_t kEquipDeviceType = 348;  // u32
constexpr std::size_t kEquipSoftwareVersion = 352;  // 64
constexpr std::size_t kEquipSystemVersion = 416;  // 64
constexpr std::size_t kEquipDeviceNameSize = 256;
constexpr std::size_t kEquipIpAddressSize = 40;
constexpr std::size_t kEquipMacAddressSize = 52;
constexpr std::size_t kEquipVersionSize = 64;

}  // namespace wire

// The call id {sessionId, callSeq} that opens every call message.
struct CallId {
  std::uint32_t sessionId = 0;
  std::uint32_t callSeq = 0;
  bool operator==(const CallId& o) const { return sessionId == o.sessionId && callSeq == o.callSeq; }
  bool operator!=(const CallId& o) const { return !(*this == o); }
};

// The eight header fields, host order.
struct PduHeaderFields {
  std::uint16_t version = 0;
  std::uint16_t reserved = 0;
  std::uint32_t type = 0;
  std::uint32_t kind = 0;
  std::uint32_t reserved1 = 0;
  std::uint32_t reserved2 = 0;
  std::uint32_t reserved3 = 0;
  std::uint32_t length = 0;
};

// The 1164 bytes of a media description, every byte settable. A new one
// holds 0xFF everywhere except `type`, which is 3: the "unset" pattern the
// client itself sends, so that a test sees at once which words it changed.
class MediaDescBytes {
 public:
  // Offsets of the description's parts.
  enum Part : std::size_t {
    kType = 0,
    kParams1 = 4,  // StreamParams, 28 bytes
    kTransport1 = 32,  // TransportParams, 16 bytes
    kParams2 = 48,
    kTransport2 = 76,
    kExtraData = 92,  // 1032 bytes
    kExtraText = 1124,  // 40 bytes
  };
  static constexpr std::size_t kExtraDataSize = 1032;
  static constexpr std::size_t kExtraTextSize = 40;
  // Word offsets inside a StreamParams part.
  enum StreamField : std::size_t {
    kCodec = 0,
    kMode = 4,
    kPayloadType = 8,
    kWidth = 12,
    kHeight = 16,
    kFramerate = 20,
    kMaxbitrate = 24,
  };
  // Word offsets inside a TransportParams part.
  enum TransportField : std::size_t { kValue0 = 0, kValue1 = 4, kPort = 8, kValue3 = 12 };

  MediaDescBytes();
  // The usual server answer: transport1.port = auxPort, transport2.port = mainPort.
  static MediaDescBytes withPorts(std::uint32_t auxPort, std::uint32_t mainPort);
  // The 1164 bytes starting at offset of bytes (for reading what the client sent).
  static MediaDescBytes readFrom(const Bytes& bytes, std::size_t offset);

  MediaDescBytes& setByte(std::size_t offset, std::uint8_t value);
  MediaDescBytes& setWord(std::size_t offset, std::uint32_t value);  // big-endian
  MediaDescBytes& setType(std::uint32_t value) { return setWord(kType, value); }
  // params is kParams1 or kParams2.
  MediaDescBytes& setStream(Part params, StreamField field, std::uint32_t value);
  // transport is kTransport1 or kTransport2.
  MediaDescBytes& setTransport(Part transport, TransportField field, std::uint32_t value);
  MediaDescBytes& setExtraData(const Bytes& data);  // at most 1032 bytes, the rest left as is
  MediaDescBytes& setExtraText(const std::string& text);  // at most 40 bytes, NUL-padded

  std::uint32_t word(std::size_t offset) const;
  std::uint32_t type() const { return word(kType); }
  std::uint32_t stream(Part params, StreamField field) const;
  std::uint32_t transport(Part transport, TransportField field) const;
  const Bytes& bytes() const { return data; }

  bool operator==(const MediaDescBytes& o) const { return data == o.data; }
  bool operator!=(const MediaDescBytes& o) const { return data != o.data; }

 private:
  Bytes data;
};

// The equipment record of a SetupCallRqst; texts are NUL-padded to their widths.
struct EquipmentFields {
  std::string deviceName;
  std::string ipAddress;
  std::string macAddress;
  std::uint32_t deviceType = 0;
  std::string softwareVersion;
  std::string systemVersion;
};

namespace wire {

// --- writing ---------------------------------------------------------------

void putU32(Bytes& out, std::size_t offset, std::uint32_t value);
void putU16(Bytes& out, std::size_t offset, std::uint16_t value);
// Copies text into the width bytes at offset, NUL-padded; a text of exactly
// width bytes fills the field with no terminator; a longer one throws.
void putText(Bytes& out, std::size_t offset, std::size_t width, const std::string& text);

// The 28-byte header: version 1, reserved 0, type, kind 3, three zero words, length.
Bytes header(std::uint32_t type, std::uint32_t length);
// header(type, body.size()) followed by body.
Bytes message(std::uint32_t type, const Bytes& body);
// body cut or zero-padded to length bytes.
Bytes resized(Bytes body, std::size_t length);

Bytes callBaseBody(CallId call);
Bytes callMediaBody(CallId call, const MediaDescBytes& media);
Bytes loginRqstBody(const std::string& userName, const std::string& password);
Bytes loginRspBody(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId);
Bytes loginRspTextBody(std::int32_t result, const std::string& text);
Bytes setupCallRqstBody(CallId call, const std::string& infoText1, const std::string& infoText2,
                        const MediaDescBytes& media, const EquipmentFields& equipment);
Bytes setupCallRspBody(CallId call, std::int32_t status, const MediaDescBytes& media);
Bytes equipmentRecord(const EquipmentFields& equipment);

// Whole messages (header and body).
Bytes loginRqst(const std::string& userName, const std::string& password);
Bytes loginRsp(std::int32_t result, std::uint32_t extraId, std::uint32_t sessionId);
Bytes loginRspWithText(std::int32_t result, const std::string& text);
Bytes setupCallRqst(CallId call, const std::string& infoText1, const std::string& infoText2,
                    const MediaDescBytes& media, const EquipmentFields& equipment);
Bytes setupCallRsp(CallId call, std::int32_t status, const MediaDescBytes& media);
Bytes connectCallRqst(CallId call, const MediaDescBytes& media);
Bytes modifyCallRqst(CallId call, const MediaDescBytes& media);
Bytes hangupCallRqst(CallId call);
Bytes requestIFrameRqst(CallId call);

// --- reading ---------------------------------------------------------------

std::uint32_t u32At(const Bytes& bytes, std::size_t offset);
std::int32_t i32At(const Bytes& bytes, std::size_t offset);
std::uint16_t u16At(const Bytes& bytes, std::size_t offset);
CallId callIdAt(const Bytes& bytes, std::size_t offset);
// The text of the width-byte field at offset, up to its first NUL.
std::string textAt(const Bytes& bytes, std::size_t offset, std::size_t width);
// The header at the start of bytes (at least 28 of them).
PduHeaderFields readHeader(const Bytes& bytes);
// A copy of length bytes at offset.
Bytes slice(const Bytes& bytes, std::size_t offset, std::size_t length);

// "00 01 50 0b ..." for failure messages.
std::string hex(const Bytes& bytes);

}  // namespace wire
}  // namespace halvtest
