#include "StandInClient.h"

#include <filesystem>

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
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return swapped;
}

}  // namespace tolverntest
