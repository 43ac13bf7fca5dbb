// Arbitrary bytes into every decoder of the wire codec; whatever decodes
// must encode back to the same bytes.
#include "WendrowPdu.h"

#include <ace/Log_Msg.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace halv;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ACE_LOG_MSG->priority_mask(0, ACE_Log_Msg::PROCESS);  // the codec's debug lines would drown the run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* p = reinterpret_cast<const char*>(data);
  unsigned n = static_cast<unsigned>(size);

  PduHeader header;
  decodePduHeader(p, n, header);
  LoginRsp login;
  decodeLoginRsp(p, n, login);
  CallBase call;
  if (decodeCallBase(p, n, call) == 0) {
    char again[CALL_BASE_SIZE];
    encodeCallBase(again, call);
    if (std::memcmp(again, p, CALL_BASE_SIZE) != 0) std::abort();
  }
  StreamParams stream;
  if (decodeStreamParams(p, n, stream) == 0) {
    char again[STREAM_PARAMS_SIZE];
    encodeStreamParams(again, sizeof again, stream);
    if (std::memcmp(again, p, sizeof again) != 0) std::abort();
  }
  TransportParams transport;
  if (decodeTransportParams(p, n, transport) == 0) {
    char again[TRANSPORT_PARAMS_SIZE];
    encodeTransportParams(again, sizeof again, transport);
    if (std::memcmp(again, p, sizeof again) != 0) std::abort();
  }
  _MediaDesp media;
  if (decodeMediaDesp(p, n, media) == 0) {
    char again[MEDIA_DESP_SIZE];
    encodeMediaDesp(again, sizeof again, media);
    if (std::memcmp(again, p, sizeof again) != 0) std::abort();
  }
  // The call-message bodies as the handlers read them.
  if (n >= SETUP_CALL_RSP_MIN_SIZE) decodeMediaDesp(p + SETUP_CALL_RSP_MEDIA_OFFSET, n - SETUP_CALL_RSP_MEDIA_OFFSET, media);
  if (n >= CALL_MEDIA_BODY_SIZE) decodeMediaDesp(p + CALL_MEDIA_OFFSET, n - CALL_MEDIA_OFFSET, media);
  return 0;
}
