#include "ControllerKit.h"

#include "platform/udp_socket.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace halvtest {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  static std::atomic<unsigned> counter{0};
  previous = fs::current_path().string();
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The counter keeps names apart when two directories of one process get the same clock stamp.
  fs::path d = fs::temp_directory_path() /
               ("halvane_test_" + std::to_string(stamp) + "_" + std::to_string(counter.fetch_add(1)));
  fs::create_directories(d);
  dir = d.string();
  fs::current_path(d);
}

ScratchDirectory::~ScratchDirectory() {
  std::error_code ignored;
  // Leave first: some platforms refuse to delete a working directory.
  fs::current_path(previous, ignored);
  fs::remove_all(dir, ignored);
}

void ScratchDirectory::write(const std::string& name, const std::string& content) {
  std::ofstream((fs::path(dir) / name).string(), std::ios::binary) << content;
}

void ScratchDirectory::remove(const std::string& name) {
  std::error_code ignored;
  fs::remove(fs::path(dir) / name, ignored);
}

bool portIsFree(std::uint16_t port) {
  platform::SocketHandle probe = platform::udpOpen();
  int rc = platform::udpBind(probe, port);
  platform::socketClose(probe);
  return rc == 0;
}

std::uint16_t boundPortOf(HalvaneIntf*, const std::vector<std::uint16_t>& candidates) {
  for (std::uint16_t port : candidates)
    if (!portIsFree(port)) return port;
  return 0;
}

std::vector<unsigned char> discoveryReply(std::uint32_t sequence, const char* serverId, std::uint16_t port) {
  std::vector<unsigned char> d(380, 0);
  const unsigned char magic[4] = {0xAB, 0xCD, 0xEF, 0x01};
  std::memcpy(&d[0], magic, 4);
  for (int i = 0; i < 4; ++i) d[8 + i] = static_cast<unsigned char>(sequence >> (8 * i));
  std::strncpy(reinterpret_cast<char*>(&d[12]), serverId, 63);
  std::strncpy(reinterpret_cast<char*>(&d[76]), "Loopback Box", 295);
  d[372] = static_cast<unsigned char>(port >> 8);
  d[373] = static_cast<unsigned char>(port & 0xFF);
  return d;
}

bool sendToLoopback(std::uint16_t port, const std::vector<unsigned char>& datagram) {
  platform::SocketHandle s = platform::udpOpen();
  int rc = platform::udpSendTo(s, 0x7F000001u, port, datagram.data(), datagram.size());
  platform::socketClose(s);
  return rc == 0;
}

}  // namespace halvtest
