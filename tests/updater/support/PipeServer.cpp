#include "PipeServer.h"

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#include "TestFiles.h"
#include "platform/client_pipe.h"
#include "platform/directory_entries.h"

namespace tolverntest {

namespace {

// Two digits make one byte, and an odd last digit is dropped: "4a6" gives the single byte 0x4a. A
// pair that does not start with a hex digit makes std::stoi throw.
std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

void sleepBriefly() { std::this_thread::sleep_for(std::chrono::milliseconds(20)); }

}  // namespace

std::string clientPipeNameFor(const std::string& tempDir) {
  std::string name;
  for (const char16_t* p = platform::pipeNamespacePrefix(); *p != 0; ++p) name += static_cast<char>(*p);
  return name + tempDir + platform::pathSeparator() + "ParloweIPC.sock";
}

PipeServer::PipeServer(const std::string& pipeName, const std::string& recordFile) : recordFile_(recordFile) {
  // Where the pipe is a socket file, a killed server leaves it behind.
  if (*platform::pipeNamespacePrefix() == 0) {
    std::error_code ignored;
    std::filesystem::remove(pipeName, ignored);
  }
  ChildOptions options;
  options.args = pipeServerCommand(pipeName, recordFile);
  options.stderrPath = recordFile + ".stderr";
  server_ = std::make_unique<ChildProcess>(options);
}

bool PipeServer::waitUntilListening(unsigned timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A server that never started skips the loop and gives false below; one that ends before its
  // ready file appears gives false without using up the timeout.
  while (server_->started() && !exists(recordFile_ + ".ready")) {
    if (server_->hasExited() || std::chrono::steady_clock::now() >= deadline) return false;
    sleepBriefly();
  }
  return server_->started();
}

std::vector<std::string> PipeServer::recorded() const {
  std::map<int, std::string> byIndex;
  std::istringstream lines(readFile(recordFile_));
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    // The map sorts by the number that opens the line, whatever order the lines were written in; a
    // repeated number keeps its last line. "2 6869" stores "hi" under 2.
    byIndex[std::stoi(line.substr(0, space))] = fromHex(line.substr(space + 1));
  }
  std::vector<std::string> result;
  for (auto& [index, bytes] : byIndex) result.push_back(bytes);
  // The partition is stable, so records keep their order within both groups.
  if (!pipeServerKeepsConnectionOrder())
    std::stable_partition(result.begin(), result.end(),
                          [](const std::string& r) { return r.find("\"updateInit\"") != std::string::npos; });
  return result;
}

std::vector<int> PipeServer::impersonationLevels() const {
  std::map<int, int> byIndex;
  std::istringstream lines(readFile(recordFile_ + ".levels"));
  int index = 0;
  int level = 0;
  while (lines >> index >> level) byIndex[index] = level;
  std::vector<int> levels;
  for (const auto& entry : byIndex) levels.push_back(entry.second);
  return levels;
}

std::vector<std::string> PipeServer::connections(std::size_t count, unsigned timeoutMs, unsigned settleMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (recorded().size() < count && std::chrono::steady_clock::now() < deadline) sleepBriefly();
  // Slept through even when enough records came at once. With count 0 this pause is the whole
  // window in which an unwanted connection can show.
  std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
  return recorded();
}

}  // namespace tolverntest
