/*
 * Answers the tests' platform questions with direct POSIX calls and fixed values, keeping no state
 * between calls.
 */
#include "TestPlatform.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tolverntest {

unsigned long currentProcessId() { return static_cast<unsigned long>(::getpid()); }

std::string hostPath(const std::string& buildPath) { return buildPath; }

const char* tempDirectoryVariable() { return "TMPDIR"; }

const char* programSuffix() { return ""; }

void markHidden(const std::string&) {}

// A POSIX symlink does not record what kind of target it has, so this and makeFileLink make the
// same call. The target need not exist.
bool makeDirectoryLink(const std::string& linkPath, const std::string& target) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

bool makeHardLink(const std::string& linkPath, const std::string& target) {
  return ::link(target.c_str(), linkPath.c_str()) == 0;
}

bool makeFileLink(const std::string& linkPath, const std::string& target) {
  return ::symlink(target.c_str(), linkPath.c_str()) == 0;
}

// Mode 0600, further cut by the umask, lets only the owner open the pipe.
bool makeFifo(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

std::string endlessDevice() { return "/dev/zero"; }

std::string otherCaseSpelling(const std::string&) { return std::string(); }

std::string preparedLinkLoopTree() { return std::string(); }

}  // namespace tolverntest
