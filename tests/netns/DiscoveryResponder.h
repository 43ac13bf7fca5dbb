#pragma once
// A receiving server's side of discovery for tests: listens on UDP port
// 8089 (in the network namespace it is started in), records every request
// and answers each with the datagrams its script gives, sent to the
// request's source address and port.
//
// Threads: one of its own; every public method may be called from any
// other thread. Waits are bounded.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace halvtest {

using Datagram = std::vector<std::uint8_t>;

struct DiscoveryRequestSeen {
  std::uint32_t fromIp = 0;  // host order
  std::uint16_t fromPort = 0;
  std::uint32_t magic = 0;
  std::uint32_t sequence = 0;
  Datagram bytes;
};

// The fields of a reply; reply() makes the 380 bytes.
struct ReplyFields {
  std::uint32_t magic = 0x01EFCDAB;
  std::uint32_t sequence = 0;
  std::string serverId = "test-server";
  std::string name = "Test Box";
  std::uint16_t port = 8000;
  std::uint16_t major = 1, minor = 2, build = 3;
  std::size_t length = 380;  // cut or zero-padded to this
};
Datagram reply(const ReplyFields& fields);

class DiscoveryResponder {
 public:
  using Script = std::function<std::vector<Datagram>(const DiscoveryRequestSeen&)>;

  // netns: the namespace to listen in (empty: the caller's). Throws
  // std::runtime_error when it cannot listen.
  explicit DiscoveryResponder(const std::string& netns = std::string());
  ~DiscoveryResponder();
  DiscoveryResponder(const DiscoveryResponder&) = delete;
  DiscoveryResponder& operator=(const DiscoveryResponder&) = delete;

  // Default: one good reply echoing the request's sequence.
  void setScript(Script script);
  std::vector<DiscoveryRequestSeen> requests() const;
  bool waitForRequests(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

 private:
  void run(const std::string& netns);

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  std::vector<DiscoveryRequestSeen> seen;
  Script script;
  bool stopping = false;
  bool listening = false;
  std::string failure;
  std::thread thread;
};

}  // namespace halvtest
