// Arbitrary bytes, cut into arbitrary reads, through the session's framer:
// every message handed over must be whole and exactly as long as its header
// says, and nothing may be read or written out of bounds.
#include "MessageFramer.h"
#include "WendrowPdu.h"

#include "Fennick.h"

#include <ace/Log_Msg.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace halv;

namespace {

// Checks each message; after a refused one the stream ends, as a session's does.
class CheckingSink : public MessageFramer::Sink {
 public:
  bool takesMessages() const override { return !refused; }
  void onMessage(const char* data, unsigned length) override {
    if (length < PDU_HEADER_SIZE || length != PDU_HEADER_SIZE + readU32(data + PDU_LENGTH_OFFSET) ||
        length > MessageFramer::kPartBufferSize)
      std::abort();
    volatile char last = data[length - 1];  // the whole message is readable
    (void)last;
  }
  void onOversized(std::uint32_t) override { refused = true; }

 private:
  bool refused = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ACE_LOG_MSG->priority_mask(0, ACE_Log_Msg::PROCESS);
  // The framer traces its changes of state; silence the trace library.
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/fuzz_framing_log.properties";
  if (FILE* f = std::fopen(path.c_str(), "w")) {
    std::fputs("log4cplus.rootLogger=OFF\n", f);
    std::fclose(f);
  }
  logModuleInitByConfigFile(path.c_str(), "vexo_halv");
  std::remove(path.c_str());
  return 0;
}

// The first eight bytes are the read sizes, used in turn; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::uint8_t* sizes = data;
  const char* stream = reinterpret_cast<const char*>(data + 8);
  std::size_t left = size - 8;
  MessageFramer framer;
  CheckingSink sink;
  for (std::size_t i = 0; left > 0; ++i) {
    std::size_t chunk = std::min<std::size_t>(left, 1u + sizes[i % 8] * 37u);
    framer.feed(stream, static_cast<unsigned>(chunk), sink);
    stream += chunk;
    left -= chunk;
  }
  return 0;
}
