#include "ServerDiscovery.h"

#include "ControllerTrace.h"
#include "DiscoveryRecords.h"

#include "platform/clock.h"
#include "platform/ipv4.h"
#include "platform/socket_errors.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

namespace halvane {

namespace {

constexpr unsigned kConnResetPauseMs = 1000;
constexpr int kSetupFailed = -1;  // recvProc's exit code when the socket could not be set up

// The receive thread's own block, so that the destructor can tell that it
// runs on that thread.
thread_local const void* receivingFor = nullptr;

// The value printed for a broadcast address: its first octet in the lowest
// byte, as the address sits in memory in network order.
std::uint32_t networkOrderValue(std::uint32_t ip) {
  return ((ip & 0xFF) << 24) | ((ip & 0xFF00) << 8) | ((ip >> 8) & 0xFF00) | (ip >> 24);
}

}  // namespace

// What the receive thread uses; shared by the thread and the discovery.
struct ServerDiscovery::Receiver {
  Receiver(HalvaneNotify* notify, halv::Liveness::Tie owner) : notify(notify), owner(owner) {}

  // Sends one request. Host threads.
  int send(std::uint32_t ip, std::uint32_t sequenceNow) {
    DiscoveryRequest request = makeDiscoveryRequest(sequenceNow);
    std::lock_guard<std::mutex> hold(socketLock);
    platform::SocketHandle s = discoverySocket.load();
    if (s == platform::kInvalidSocket) return platform::kWsaENotSock;
    return platform::udpSendTo(s, ip, kDiscoveryPort, request.bytes, sizeof request.bytes);
  }

  // Takes the socket out, so that no host call reaches it any more; the
  // caller closes what it returns.
  platform::SocketHandle takeSocket() {
    std::lock_guard<std::mutex> hold(socketLock);
    return discoverySocket.exchange(platform::kInvalidSocket);
  }

  // The receive thread's body; returns its exit code.
  int run();

  HalvaneNotify* const notify;      // not owned
  const halv::Liveness::Tie owner;  // the discovery's: guards each notification
  // Written only under socketLock, which host threads hold while they use
  // the socket: the receive thread takes the socket out before it closes it.
  // The receive itself reads it without the lock, as only that thread closes
  // a socket that it reads.
  std::atomic<platform::SocketHandle> discoverySocket{platform::kInvalidSocket};
  std::atomic<std::uint32_t> discoverySequence{0};
  std::mutex socketLock;
  int exitCode = 0;  // written by the receive thread before it ends
};

int ServerDiscovery::Receiver::run() {
  HV_TRACE(4, "recvProc", "Halvane::recvProc running");
  int rc = platform::udpDisableConnReset(discoverySocket.load());
  if (rc != 0) {
    if (rc == platform::kWsaEWouldBlock)
      HV_TRACE(2, "recvProc", "WSAIoctl err ret:%d", rc);
    else
      HV_TRACE(2, "recvProc", "WSAIoctl(SIO_UDP_CONNRESET) Error: %d\n", rc);
    return kSetupFailed;  // the socket stays open: stop() closes it
  }
  HV_TRACE(4, "recvProc", "WSAIoctl(SIO_UDP_CONNRESET) success status %d", rc);
  for (;;) {
    unsigned char datagram[kDiscoveryReplySize];
    std::uint32_t from = 0;
    int error = 0;
    int n = platform::udpReceiveFrom(discoverySocket.load(), datagram, sizeof datagram, &from, &error);
    if (n < 0) {
      if (error == platform::kWsaEMsgSize) {
        HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return WSAEMSGSIZE");
        continue;
      }
      if (error == platform::kWsaEConnReset) {
        HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return WSAECONNRESET");
        platform::sleepMs(kConnResetPauseMs);
        continue;
      }
      platform::SocketHandle closing = takeSocket();
      HV_TRACE(2, "recvProc", "recvfrom SOCKET_ERROR return %d close SOCKET now", error);
      if (closing != platform::kInvalidSocket) platform::socketClose(closing);
      return error;
    }
    ServerInfo info;
    if (!readDiscoveryReply(datagram, static_cast<std::size_t>(n), discoverySequence.load(), from, info)) continue;
    {
      halv::Liveness::Guard alive(owner);
      if (!alive) continue;  // the discovery is going: nobody to tell
      notify->onServerDetected(&info);
    }
    HV_TRACE(5, "recvProc", "onServerDetected ip:%s,name %s", info.ip, info.name);
  }
}

// The thread's start: it takes over its share of the receiver.
unsigned ServerDiscovery::recvProc(void* start) {
  std::shared_ptr<ServerDiscovery::Receiver>* handed = static_cast<std::shared_ptr<ServerDiscovery::Receiver>*>(start);
  std::shared_ptr<ServerDiscovery::Receiver> receiver = std::move(*handed);
  delete handed;
  receivingFor = receiver.get();
  receiver->exitCode = receiver->run();
  return static_cast<unsigned>(receiver->exitCode);
}

int ServerDiscovery::receiveExitCode() const { return receiver->exitCode; }

ServerDiscovery::ServerDiscovery(HalvaneNotify* notify, std::uint16_t firstPort)
    : receiver(std::make_shared<Receiver>(notify, liveness.tie())) {
  platform::SocketHandle socket = platform::udpOpen();
  if (socket == platform::kInvalidSocket) return;
  int rc;
  std::uint32_t port = static_cast<std::uint32_t>(firstPort) - 1;
  do {
    ++port;
    rc = port <= 0xFFFF ? platform::udpBind(socket, static_cast<std::uint16_t>(port)) : platform::kWsaEAddrInUse;
  } while (rc == platform::kWsaEAddrInUse && port < 0xFFFF);
  if (rc != 0) {
    platform::socketClose(socket);
    return;
  }
  receiver->discoverySocket = socket;
  auto* handed = new std::shared_ptr<Receiver>(receiver);
  recvThread = platform::startThread(&recvProc, handed);
  if (!recvThread) {
    delete handed;
    platform::socketClose(receiver->takeSocket());
  }
}

ServerDiscovery::~ServerDiscovery() {
  liveness.close();
  if (recvThread) stop();
}

std::uint16_t ServerDiscovery::port() const {
  std::lock_guard<std::mutex> hold(receiver->socketLock);
  platform::SocketHandle s = receiver->discoverySocket.load();
  return s == platform::kInvalidSocket ? 0 : platform::udpLocalPort(s);
}

int ServerDiscovery::broadcast() {
  std::uint32_t sequenceNow = ++receiver->discoverySequence;
  {
    std::lock_guard<std::mutex> hold(receiver->socketLock);
    platform::SocketHandle s = receiver->discoverySocket.load();
    if (s != platform::kInvalidSocket) platform::udpSetBroadcast(s, true);
  }
  std::vector<std::uint32_t> targets;
  for (std::uint32_t ip : platform::localIPv4Addresses()) targets.push_back((ip & 0xFFFFFF00u) | 0xFFu);
  std::size_t subnets = targets.size();
  targets.push_back(0xFFFFFFFFu);
  for (std::size_t i = 0; i < targets.size(); ++i) {
    if (i < subnets) HV_TRACE(4, "startServerDetecting", "%x", networkOrderValue(targets[i]));
    int rc = receiver->send(targets[i], sequenceNow);
    if (rc != 0) {
      HV_TRACE(2, "startServerDetecting", "sendto ret:%d", rc);
      return rc;
    }
  }
  return 0;
}

int ServerDiscovery::probe(const ServerInfo* server) {
  if (!server) return platform::kWsaEInval;
  // The text need not be terminated within its field.
  char ip[sizeof server->ip + 1] = {};
  std::memcpy(ip, server->ip, sizeof server->ip);
  return receiver->send(platform::parseIPv4(ip), receiver->discoverySequence.load());
}

int ServerDiscovery::stop() {
  HV_TRACE(4, "stopServerDetecting", "stopServerDetecting now");
  {
    // Held so that the receive thread cannot close the socket under the
    // wake-up.
    std::lock_guard<std::mutex> hold(receiver->socketLock);
    platform::SocketHandle s = receiver->discoverySocket.load();
    if (s != platform::kInvalidSocket) platform::udpWakeReceive(s);
  }
  if (receivingFor == receiver.get()) {
    // Inside onServerDetected: the thread cannot wait for itself. Once the
    // notification has returned its next receive fails, and it closes the
    // socket and ends on its own.
    platform::closeThread(recvThread);
    recvThread = nullptr;
    return -1;
  }
  int result = platform::waitThread(recvThread);
  platform::closeThread(recvThread);
  recvThread = nullptr;
  // A thread that ended early (it could not set its socket up) left the
  // socket open: nobody else will close it.
  platform::SocketHandle left = receiver->takeSocket();
  if (left != platform::kInvalidSocket) platform::socketClose(left);
  return result;
}

}  // namespace halvane
