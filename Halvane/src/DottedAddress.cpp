#include "DottedAddress.h"

namespace halvane {

namespace {

// The decimal value of a group's leading digits (0 when it has none), as far
// as 32 bits go: a longer number saturates rather than wrapping.
class GroupValue {
 public:
  void add(char c) {
    if (c < '0' || c > '9') {
      stopped = true;
      return;
    }
    if (stopped) return;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  std::uint32_t get() const { return static_cast<std::uint32_t>(value); }

 private:
  std::uint64_t value = 0;
  bool stopped = false;
};

}  // namespace

std::uint32_t parseDottedAddress(const char* text) {
  if (!text) return 0;
  std::uint32_t result = 0;
  int shift = 24;
  GroupValue group;
  bool groupHasText = false;
  auto addGroup = [&] {
    // Only four octets exist: groups past the fourth have nowhere to go.
    if (groupHasText && shift >= 0) result += group.get() << shift;
  };
  for (const char* p = text; *p; ++p) {
    if (*p == '.') {
      addGroup();
      shift -= 8;
      group = GroupValue();
      groupHasText = false;
    } else {
      group.add(*p);
      groupHasText = true;
    }
  }
  addGroup();
  return result;
}

bool isCanonicalDottedAddress(const char* text) {
  if (!text) return false;
  const char* p = text;
  for (int group = 0; group < 4; ++group) {
    if (group > 0 && *p++ != '.') return false;
    if (*p < '0' || *p > '9') return false;
    if (*p == '0' && p[1] >= '0' && p[1] <= '9') return false;  // a leading zero
    unsigned value = 0;
    int digits = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      if (++digits > 3) return false;
      value = value * 10 + static_cast<unsigned>(*p - '0');
    }
    if (value > 255) return false;
  }
  return *p == '\0';
}

}  // namespace halvane
