// The Windows build's NetnsPair: the namespace relay (host/NetnsRelayMain.cpp)
// has made the pair and started this whole program, Wine and its server
// included, inside the library's namespace, so nothing here makes, enters
// or removes a namespace. The responder's side is reached only through the
// relay (DiscoveryResponderRelayClient.cpp).
#include "NetnsPair.h"

#include <cstdlib>
#include <stdexcept>

namespace halvtest {

namespace {

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

}  // namespace

bool NetnsPair::available(std::string* why) {
  std::string refused = environment("HALV_NETNS_UNAVAILABLE");
  if (!refused.empty()) {
    *why = refused;
    return false;
  }
  if (environment("HALV_DISCOVERY_RELAY").empty()) {
    *why = "under Wine the namespaces are made by netns_relay, which did not start this program";
    return false;
  }
  return true;
}

NetnsPair::NetnsPair()
    : library(environment("HALV_NETNS_LIBRARY")), responder(environment("HALV_NETNS_RESPONDER")) {}

NetnsPair::~NetnsPair() {}

void NetnsPair::remove() {}

NetnsPair::Enter::Enter(const std::string& name) {
  // Only the library's namespace can be "entered": the program already is in it.
  if (name != environment("HALV_NETNS_LIBRARY"))
    throw std::runtime_error("cannot enter network namespace " + name + " from under Wine");
}

NetnsPair::Enter::~Enter() {}

}  // namespace halvtest
