#include "ProcessCounts.h"

#include <dirent.h>

#include <cstring>

namespace halvtest {

namespace {

int countEntries(const char* directory) {
  DIR* dir = opendir(directory);
  if (!dir) return -1;
  int n = 0;
  while (dirent* entry = readdir(dir))
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) ++n;
  closedir(dir);
  return n;
}

}  // namespace

int openDescriptorCount() { return countEntries("/proc/self/fd"); }

int threadCount() { return countEntries("/proc/self/task"); }

const char* countsUnavailable() { return nullptr; }

}  // namespace halvtest
