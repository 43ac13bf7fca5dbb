#include "TestPlatform.h"

#include <unistd.h>

namespace tolverntest {

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string hostPath(const std::string& buildPath) { return buildPath; }

const char* tempDirectoryVariable() { return "TMPDIR"; }

const char* programSuffix() { return ""; }

void markHidden(const std::string&) {}

bool makeDirectoryLink(const std::string& linkPath, const std::string& target) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

std::string preparedLinkLoopTree() { return std::string(); }

}  // namespace tolverntest
