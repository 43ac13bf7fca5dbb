/*
 * Copies a helper program under a chosen file name and starts it, so that the process check has a
 * real process to find, and repeats that check until it gives the wanted answer.
 */
#include "StandInClient.h"

#include "ProcessCheck.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "TestFiles.h"
#include "TestPlatform.h"

namespace tolverntest {

StandInClient::StandInClient(const std::string& dir, const std::string& imageName, unsigned lifetimeMs) {
  const std::string copy = joinPath(dir, imageName);
  std::filesystem::copy_file(hostPath(TOLVERN_STAND_IN_CLIENT), copy,
                             std::filesystem::copy_options::overwrite_existing);
  ChildOptions options;
  options.args = {copy, std::to_string(lifetimeMs)};
  process_ = std::make_unique<ChildProcess>(options);
}

std::string swapAsciiCase(const std::string& name) {
  std::string swapped = name;
  for (char& c : swapped) {
    // Only ASCII letters change: 'c' (99) becomes 99 - 97 + 65 = 67, 'C'.
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

int settledProcessAnswer(const std::string& name, int wanted) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  int answer = tolvern::isProcessRunning(name.c_str());
  while (answer != wanted && std::chrono::steady_clock::now() < deadline) {
    // The process list has no notification to wait on: poll it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    answer = tolvern::isProcessRunning(name.c_str());
  }
  // After the deadline this is the last answer seen, not an error value, so a caller must compare
  // it with wanted.
  return answer;
}

}  // namespace tolverntest
