/*
 * Resolves both paths, then tests containment in each direction to decide whether a copy may
 * proceed and which message to print.
 */
#include "TreeOverlap.h"

#include <cstdio>
#include <string>

#include "platform/file_identity.h"

namespace tolvern {

bool treesOverlap(const char* srcDir, const char* desDir) {
  std::string src;
  std::string des;
  if (!platform::resolvePath(srcDir, &src) || !platform::resolvePath(desDir, &des)) {
    std::fprintf(stderr, "%s -> %s: cannot tell where the paths lead, nothing copied\n", srcDir, desDir);
    return true;
  }
  // Only a destination within the source counts: from /a/b to /a passes, from /a to /a/b does not.
  if (!platform::isSameOrInside(src, des)) return false;
  // Each containing the other means both are the same directory.
  if (platform::isSameOrInside(des, src)) {
    std::fprintf(stderr, "%s -> %s: the destination is the source tree (%s), nothing copied\n", srcDir, desDir,
                 src.c_str());
  } else {
    std::fprintf(stderr, "%s -> %s: the destination lies inside the source tree (%s), nothing copied\n", srcDir,
                 desDir, src.c_str());
  }
  return true;
}

}  // namespace tolvern
