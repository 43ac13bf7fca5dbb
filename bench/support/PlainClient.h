#pragma once
// The baseline of the session and controller benchmarks: a plain blocking
// socket client doing the same exchanges with the benchmark's peer (login,
// then setup), with no reactor, no threads and no framing beyond reading one
// reply of known size.
#include "LoopbackPingPong.h"
#include "WireBuilder.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <stdexcept>

namespace halvbench {

class PlainClient {
 public:
  // The sizes of the two exchanges, for the ping-pong beside them.
  static constexpr LoopbackPingPong::Exchange kLogin{halvtest::wire::kHeaderSize + halvtest::wire::kLoginRqstBodySize,
                                                     halvtest::wire::kHeaderSize + halvtest::wire::kLoginRspBodySize};
  static constexpr LoopbackPingPong::Exchange kSetup{
      halvtest::wire::kHeaderSize + halvtest::wire::kSetupCallRqstBodySize,
      halvtest::wire::kHeaderSize + halvtest::wire::kSetupCallRspBodySize};

  explicit PlainClient(std::uint16_t port) {
    ACE_SOCK_Connector connector;
    ACE_INET_Addr peer(port, "127.0.0.1");
    if (connector.connect(stream, peer) != 0) throw std::runtime_error("plain client: connect");
  }
  ~PlainClient() { stream.close(); }

  // Sends the login request and reads the 160-byte answer.
  void login() {
    exchange(halvtest::wire::loginRqst("pc-client", "quimbel"), kLogin.reply);
  }
  // Sends a setup request and reads the 1204-byte answer.
  void setup(std::uint32_t callSeq) {
    exchange(halvtest::wire::setupCallRqst(halvtest::CallId{5, callSeq}, "", "", halvtest::MediaDescBytes(),
                                           halvtest::EquipmentFields{"pc", "127.0.0.1", "00-00-00-00-00-00", 5,
                                                                     "0.0.00000", "0.0.0.0"}),
             kSetup.reply);
  }

 private:
  void exchange(const halvtest::Bytes& request, std::size_t replySize) {
    if (stream.send_n(request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      throw std::runtime_error("plain client: send");
    halvtest::Bytes reply(replySize);
    if (stream.recv_n(reply.data(), reply.size()) != static_cast<ssize_t>(reply.size()))
      throw std::runtime_error("plain client: receive");
  }
  ACE_SOCK_Stream stream;
};

}  // namespace halvbench
