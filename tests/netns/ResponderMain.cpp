// A discovery responder as a program: answers every request on UDP 8089 with
// one reply echoing its sequence, until it is killed or the time given runs
// out.
//   discovery_responder [--server-id ID] [--name NAME] [--port PORT] [--seconds N]
#include "DiscoveryResponder.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  halvtest::ReplyFields fields;
  int seconds = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string option = argv[i];
    if (option == "--server-id") fields.serverId = argv[i + 1];
    else if (option == "--name") fields.name = argv[i + 1];
    else if (option == "--port") fields.port = static_cast<std::uint16_t>(std::atoi(argv[i + 1]));
    else if (option == "--seconds") seconds = std::atoi(argv[i + 1]);
    else {
      std::fprintf(stderr, "unknown option %s\n", argv[i]);
      return 2;
    }
  }
  try {
    halvtest::DiscoveryResponder responder;
    responder.setScript([fields](const halvtest::DiscoveryRequestSeen& r) {
      halvtest::ReplyFields f = fields;
      f.sequence = r.sequence;
      std::printf("responder: request seq %u from %u.%u.%u.%u:%u\n", r.sequence, r.fromIp >> 24,
                  (r.fromIp >> 16) & 0xFF, (r.fromIp >> 8) & 0xFF, r.fromIp & 0xFF, r.fromPort);
      std::fflush(stdout);
      return std::vector<halvtest::Datagram>{halvtest::reply(f)};
    });
    std::printf("responder: listening on UDP 8089\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
