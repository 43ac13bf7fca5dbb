#pragma once
// A signalling server for the round-trip benchmarks that answers at once
// from its read path: each connection is served by a thread blocked in its
// receive, with no select, no timed wake-up and TCP_NODELAY, so that what a
// benchmark measures beside it is the client's own time and the loopback's.
// A login is answered {result 0, extraId 7, sessionId 5}; a set-up is
// accepted with the default media description, echoing its CallBase; every
// other message is read and dropped.
//
// Threads: kServers threads of its own, started by the constructor, each
// blocked in accept on the one listening socket and then serving the
// connection it got until the client closes. It lives until the process
// ends (its threads are detached), so keep one per program.
#include "WireBuilder.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Stream.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace halvbench {

class ImmediatePeer {
 public:
  // More servers than connections a benchmark keeps open at once: a session
  // being torn down may still hold one while the next one connects.
  static constexpr int kServers = 8;

  ImmediatePeer()
      : loginReply(halvtest::wire::loginRsp(0, 7, 5)),
        setupReply(halvtest::wire::setupCallRsp(halvtest::CallId{0, 0}, 0, halvtest::MediaDescBytes())) {
    ACE_INET_Addr loopback(static_cast<u_short>(0), "127.0.0.1");
    if (acceptor.open(loopback, 1, PF_INET, 128) != 0) throw std::runtime_error("ImmediatePeer: cannot listen");
    ACE_INET_Addr bound;
    acceptor.get_local_addr(bound);
    listenPort = bound.get_port_number();
    for (int i = 0; i < kServers; ++i) std::thread([this] { serveForever(); }).detach();
  }
  ImmediatePeer(const ImmediatePeer&) = delete;
  ImmediatePeer& operator=(const ImmediatePeer&) = delete;

  std::uint16_t port() const { return listenPort; }

  // Any thread: turns Nagle off on a connected stream.
  static void noDelay(ACE_SOCK_Stream& stream) {
    int on = 1;
    stream.set_option(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

 private:
  // A server thread's body.
  void serveForever() {
    for (;;) {
      ACE_SOCK_Stream stream;
      if (acceptor.accept(stream) != 0) continue;
      noDelay(stream);
      serve(stream);
      stream.close();
    }
  }

  // Until the client closes or a message cannot be read whole.
  void serve(ACE_SOCK_Stream& stream) {
    namespace wire = halvtest::wire;
    halvtest::Bytes header(wire::kHeaderSize);
    halvtest::Bytes body(wire::kSetupCallRqstBodySize);
    halvtest::Bytes reply = setupReply;  // this thread's copy: the CallBase changes per answer
    for (;;) {
      if (stream.recv_n(header.data(), header.size()) != static_cast<ssize_t>(header.size())) return;
      const halvtest::PduHeaderFields fields = wire::readHeader(header);
      if (fields.length > body.size()) body.resize(fields.length);
      if (fields.length > 0 && stream.recv_n(body.data(), fields.length) != static_cast<ssize_t>(fields.length)) return;
      if (fields.type == wire::kLoginRqst) {
        if (!sendAll(stream, loginReply)) return;
      } else if (fields.type == wire::kSetupCallRqst && fields.length >= wire::kCallBaseBodySize) {
        std::memcpy(&reply[wire::kHeaderSize + wire::kSetupRspCallBase], body.data(), wire::kCallBaseBodySize);
        if (!sendAll(stream, reply)) return;
      }
    }
  }

  static bool sendAll(ACE_SOCK_Stream& stream, const halvtest::Bytes& bytes) {
    return stream.send_n(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  const halvtest::Bytes loginReply;
  const halvtest::Bytes setupReply;
  ACE_SOCK_Acceptor acceptor;  // shared by the server threads; accept is safe to call concurrently
  std::uint16_t listenPort = 0;
};

}  // namespace halvbench
