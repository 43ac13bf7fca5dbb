#pragma once
// The signalling protocol's bytes: the 28-byte message header, the records
// that bodies are made of, every message body, and the codec that turns the
// in-memory records (host byte order) into wire bytes (big-endian) and back.
//
// The codec keeps no state, allocates nothing and may run on any thread.
// Text fields are copied whole, every byte, in both directions: the codec
// never adds, checks or looks for a terminator.
#include <cstddef>
#include <cstdint>

namespace halv {

// Message types, compared as unsigned 32-bit values.
enum PduType : std::uint32_t {
  PDU_LOGIN_RQST = 0x15001,
  PDU_LOGIN_RSP = 0x15002,
  PDU_SETUP_CALL_RQST = 0x15005,
  PDU_SETUP_CALL_RSP = 0x15006,
  PDU_CONNECT_CALL_RQST = 0x15007,
  PDU_MODIFY_CALL_RQST = 0x15009,
  PDU_HANGUP_CALL_RQST = 0x1500B,
  PDU_REQUEST_IFRAME_RQST = 0x1500D,
};

constexpr std::uint16_t PDU_VERSION = 1;
constexpr std::uint32_t PDU_KIND = 3;
constexpr unsigned PDU_HEADER_SIZE = 28;
constexpr unsigned PDU_LENGTH_OFFSET = 24;  // of the header's body-length word

struct PduHeader {
  std::uint16_t version;
  std::uint16_t reserved;
  std::uint32_t type;
  std::uint32_t kind;
  std::uint32_t reserved1;
  std::uint32_t reserved2;
  std::uint32_t reserved3;
  std::uint32_t length;  // body bytes, header not counted
};

// The call id: the server's session id and the session's call counter.
// Ordered by sessionId, then callSeq, both unsigned.
struct CallBase {
  std::uint32_t sessionId;
  std::uint32_t callSeq;
};
inline bool operator<(const CallBase& a, const CallBase& b) {
  return a.sessionId != b.sessionId ? a.sessionId < b.sessionId : a.callSeq < b.callSeq;
}
inline bool operator==(const CallBase& a, const CallBase& b) {
  return a.sessionId == b.sessionId && a.callSeq == b.callSeq;
}

struct StreamParams {
  std::uint32_t codec;
  std::uint32_t mode;
  std::uint32_t payloadType;
  std::uint32_t width;
  std::uint32_t height;
  std::uint32_t framerate;
  std::uint32_t maxbitrate;
};

struct TransportParams {
  std::uint32_t value0;
  std::uint32_t value1;
  std::uint32_t port;  // a port number in the low 16 bits
  std::uint32_t value3;
};

struct _MediaDesp {
  std::uint32_t type;
  StreamParams params1;
  TransportParams transport1;
  StreamParams params2;
  TransportParams transport2;
  char extraData[1032];
  char extraText[40];
};

struct _CallInfo {
  char infoText1[128];
  char infoText2[128];
};

struct UserEquipmentInfo {
  char deviceName[256];
  char ipAddress[40];
  char macAddress[52];
  std::uint32_t deviceType;
  char softwareVersion[64];
  char systemVersion[64];
};

struct LoginRqst {
  char userName[256];
  char password[128];
};

struct LoginRsp {
  std::int32_t result;
  // Which half is meaningful depends on result: resultText for
  // ERR_LOGIN_WITH_TEXT (-9), the two ids otherwise.
  union {
    char resultText[128];
    struct {
      std::uint32_t extraId;
      std::uint32_t sessionId;
    } ids;
  };
};

struct SetupCallRqst {
  CallBase callBase;
  _CallInfo callInfo;
  _MediaDesp media;
  UserEquipmentInfo equipment;
};

// Wire sizes; the in-memory records have the same layout.
constexpr unsigned CALL_BASE_SIZE = 8;
constexpr unsigned STREAM_PARAMS_SIZE = 28;
constexpr unsigned TRANSPORT_PARAMS_SIZE = 16;
constexpr unsigned MEDIA_DESP_SIZE = 1164;
constexpr unsigned CALL_INFO_SIZE = 256;
constexpr unsigned EQUIPMENT_INFO_SIZE = 480;
constexpr unsigned LOGIN_RQST_SIZE = 384;
constexpr unsigned LOGIN_RSP_MIN_SIZE = 132;
constexpr unsigned SETUP_CALL_RQST_SIZE = 1908;
constexpr unsigned SETUP_CALL_RSP_MIN_SIZE = 1176;        // CallBase, status, _MediaDesp
constexpr unsigned SETUP_CALL_RSP_STATUS_OFFSET = 8;
constexpr unsigned SETUP_CALL_RSP_MEDIA_OFFSET = 12;
constexpr unsigned CALL_MEDIA_BODY_SIZE = 1172;           // connect and modify: CallBase, _MediaDesp
constexpr unsigned CALL_MEDIA_OFFSET = 8;

static_assert(sizeof(PduHeader) == 28, "PduHeader");
static_assert(offsetof(PduHeader, type) == 4 && offsetof(PduHeader, kind) == 8, "PduHeader");
static_assert(offsetof(PduHeader, reserved1) == 12 && offsetof(PduHeader, reserved3) == 20, "PduHeader");
static_assert(offsetof(PduHeader, length) == PDU_LENGTH_OFFSET, "PduHeader");
static_assert(sizeof(CallBase) == CALL_BASE_SIZE && offsetof(CallBase, callSeq) == 4, "CallBase");
static_assert(sizeof(StreamParams) == STREAM_PARAMS_SIZE && offsetof(StreamParams, maxbitrate) == 24, "StreamParams");
static_assert(offsetof(StreamParams, width) == 12 && offsetof(StreamParams, framerate) == 20, "StreamParams");
static_assert(sizeof(TransportParams) == TRANSPORT_PARAMS_SIZE && offsetof(TransportParams, port) == 8,
              "TransportParams");
static_assert(sizeof(_MediaDesp) == MEDIA_DESP_SIZE, "_MediaDesp");
static_assert(offsetof(_MediaDesp, params1) == 4 && offsetof(_MediaDesp, transport1) == 32, "_MediaDesp");
static_assert(offsetof(_MediaDesp, params2) == 48 && offsetof(_MediaDesp, transport2) == 76, "_MediaDesp");
static_assert(offsetof(_MediaDesp, extraData) == 92 && offsetof(_MediaDesp, extraText) == 1124, "_MediaDesp");
static_assert(sizeof(_CallInfo) == CALL_INFO_SIZE && offsetof(_CallInfo, infoText2) == 128, "_CallInfo");
static_assert(sizeof(UserEquipmentInfo) == EQUIPMENT_INFO_SIZE, "UserEquipmentInfo");
static_assert(offsetof(UserEquipmentInfo, ipAddress) == 256 && offsetof(UserEquipmentInfo, macAddress) == 296,
              "UserEquipmentInfo");
static_assert(offsetof(UserEquipmentInfo, deviceType) == 348 && offsetof(UserEquipmentInfo, softwareVersion) == 352,
              "UserEquipmentInfo");
static_assert(offsetof(UserEquipmentInfo, systemVersion) == 416, "UserEquipmentInfo");
static_assert(sizeof(LoginRqst) == LOGIN_RQST_SIZE && offsetof(LoginRqst, password) == 256, "LoginRqst");
static_assert(sizeof(LoginRsp) == LOGIN_RSP_MIN_SIZE && offsetof(LoginRsp, resultText) == 4, "LoginRsp");
static_assert(offsetof(LoginRsp, ids) == 4, "LoginRsp");
static_assert(sizeof(SetupCallRqst) == SETUP_CALL_RQST_SIZE, "SetupCallRqst");
static_assert(offsetof(SetupCallRqst, callInfo) == 8 && offsetof(SetupCallRqst, media) == 264, "SetupCallRqst");
static_assert(offsetof(SetupCallRqst, equipment) == 1428, "SetupCallRqst");

// Codec. Each returns 0, ERR_NULL (-2) for a null wire buffer, or
// ERR_TOO_SHORT (-8) where a length or room check is listed. Records are
// always valid references. Decoders check before they write anything.
int decodePduHeader(const char* buffer, unsigned length, PduHeader& header);         // length >= 28
int encodeLoginRqst(char* buffer, const LoginRqst& request);                         // buffer holds 384
int decodeLoginRsp(const char* buffer, unsigned length, LoginRsp& response);         // length >= 132
int encodeUserEquipmentInfo(char* buffer, const UserEquipmentInfo& info);            // buffer holds 480
int encodeMediaDesp(char* buffer, unsigned room, const _MediaDesp& media);           // room >= 1164
int decodeMediaDesp(const char* buffer, unsigned length, _MediaDesp& media);         // length >= 1164
int encodeStreamParams(char* buffer, unsigned room, const StreamParams& params);     // room >= 28
int decodeStreamParams(const char* buffer, unsigned length, StreamParams& params);   // length >= 28
int encodeTransportParams(char* buffer, unsigned room, const TransportParams& params);  // room >= 16
int decodeTransportParams(const char* buffer, unsigned length, TransportParams& params);  // length >= 16
int encodeCallBase(char* buffer, const CallBase& call);                              // buffer holds 8; traces
int decodeCallBase(const char* buffer, unsigned length, CallBase& call);             // length >= 8; traces
int encodeSetupCallRqst(char* buffer, const SetupCallRqst& request);                 // buffer holds 1908

// The header every sender writes in front of its body: version 1, reserved 0,
// type, kind 3, three zero words, the body length; all big-endian. The
// buffer holds 28 bytes.
void writePduHeader(char* buffer, std::uint32_t type, std::uint32_t bodyLength);

// Big-endian 32-bit words at a wire position.
std::uint32_t readU32(const char* p);
void writeU32(char* p, std::uint32_t value);

}  // namespace halv
