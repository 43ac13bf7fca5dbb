#pragma once
// A signalling server for the round-trip benchmarks that answers from its
// read path, at once or after a set delay (a box on the local network
// answers after about a millisecond): each connection is served by a thread
// blocked in its receive, with no select, no timed wake-up and TCP_NODELAY,
// so that what a benchmark measures beside it is the client's own time, the
// loopback's and the delay. A login is answered {result 0, extraId 7,
// sessionId 5}; a set-up is accepted with the default media description,
// echoing its CallBase; every other message (a connect, a hang-up) is read
// and dropped, as a server that does not answer it.
//
// The peer runs inside the benchmark's process, so it counts the CPU time
// its own threads spend: a benchmark takes it off the process's figure,
// which then is the client's alone.
//
// Threads: kServers threads of its own, started by the constructor, each
// blocked in accept on the one listening socket and then serving the
// connection it got until the client closes. It lives until the process
// ends (its threads are detached): take one through shared().
#include "ProcessUsage.h"
#include "WireBuilder.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Stream.h>

#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace halvbench {

class ImmediatePeer {
 public:
  // More servers than connections a benchmark keeps open at once: a session
  // being torn down may still hold one while the next one connects.
  static constexpr int kServers = 8;

  // Any thread: the program's peer that answers after answerDelay (zero: at
  // once), made on first use and never freed, so that a subject and its
  // baseline meet the same one.
  static ImmediatePeer& shared(std::chrono::microseconds answerDelay) {
    static std::mutex lock;
    static std::map<long long, ImmediatePeer*> peers;
    std::lock_guard<std::mutex> g(lock);
    ImmediatePeer*& peer = peers[answerDelay.count()];
    if (!peer) peer = new ImmediatePeer(answerDelay);
    return *peer;
  }

  std::uint16_t port() const { return listenPort; }

  // Any thread: CPU time the peer's threads have spent so far. Each thread
  // adds its share after every message and every connection, so that once
  // the peer has been idle for a moment the figure is whole.
  long long cpuNanoseconds() const { return spentCpu.load(std::memory_order_relaxed); }

  // Any thread: turns Nagle off on a connected stream.
  static void noDelay(ACE_SOCK_Stream& stream) {
    int on = 1;
    stream.set_option(IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }

 private:
  explicit ImmediatePeer(std::chrono::microseconds answerDelay)
      : delay(answerDelay),
        loginReply(halvtest::wire::loginRsp(0, 7, 5)),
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

  // A server thread's CPU time not yet added to spentCpu.
  class CpuShare {
   public:
    explicit CpuShare(std::atomic<long long>& total) : total(total), counted(threadCpuNanoseconds()) {}
    void add() {
      const long long now = threadCpuNanoseconds();
      total.fetch_add(now - counted, std::memory_order_relaxed);
      counted = now;
    }

   private:
    std::atomic<long long>& total;
    long long counted;
  };

  // A server thread's body.
  void serveForever() {
    CpuShare cpu(spentCpu);
    for (;;) {
      ACE_SOCK_Stream stream;
      if (acceptor.accept(stream) == 0) {
        noDelay(stream);
        serve(stream, cpu);
        stream.close();
      }
      cpu.add();
    }
  }

  // Until the client closes or a message cannot be read whole.
  void serve(ACE_SOCK_Stream& stream, CpuShare& cpu) {
    namespace wire = halvtest::wire;
    halvtest::Bytes header(wire::kHeaderSize);
    halvtest::Bytes body(wire::kSetupCallRqstBodySize);
    halvtest::Bytes reply = setupReply;  // this thread's copy: the CallBase changes per answer
    for (;; cpu.add()) {
      if (stream.recv_n(header.data(), header.size()) != static_cast<ssize_t>(header.size())) return;
      const halvtest::PduHeaderFields fields = wire::readHeader(header);
      if (fields.length > body.size()) body.resize(fields.length);
      if (fields.length > 0 && stream.recv_n(body.data(), fields.length) != static_cast<ssize_t>(fields.length)) return;
      const auto received = std::chrono::steady_clock::now();
      if (fields.type == wire::kLoginRqst) {
        if (!answer(stream, loginReply, received)) return;
      } else if (fields.type == wire::kSetupCallRqst && fields.length >= wire::kCallBaseBodySize) {
        std::memcpy(&reply[wire::kHeaderSize + wire::kSetupRspCallBase], body.data(), wire::kCallBaseBodySize);
        if (!answer(stream, reply, received)) return;
      }
    }
  }

  // Sends bytes whole, delay after the request was received.
  bool answer(ACE_SOCK_Stream& stream, const halvtest::Bytes& bytes, std::chrono::steady_clock::time_point received) {
    if (delay.count() > 0) std::this_thread::sleep_until(received + delay);
    return stream.send_n(bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }

  const std::chrono::microseconds delay;
  const halvtest::Bytes loginReply;
  const halvtest::Bytes setupReply;
  ACE_SOCK_Acceptor acceptor;  // shared by the server threads; accept is safe to call concurrently
  std::uint16_t listenPort = 0;
  std::atomic<long long> spentCpu{0};
};

}  // namespace halvbench
