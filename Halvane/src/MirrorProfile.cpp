#include "MirrorProfile.h"

#include <boost/property_tree/ini_parser.hpp>

namespace halvane {

namespace {

// The tree's translator interface over profileNumber, so that a refused
// text fails exactly as the tree's own conversion fails.
struct ProfileNumberTranslator {
  typedef std::string internal_type;
  typedef unsigned external_type;
  boost::optional<unsigned> get_value(const std::string& text) const { return profileNumber(text); }
};

}  // namespace

boost::optional<unsigned> profileNumber(const std::string& text) {
  // The stream conversion would take a sign (wrapping "-1" to 4294967295)
  // and leading blanks: a frame rate, size or time-out has neither.
  if (text.empty() || text.size() > 10) return boost::none;
  unsigned long long value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return boost::none;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 0xFFFFFFFFull) return boost::none;
  return static_cast<unsigned>(value);
}

unsigned readProfileNumber(const boost::property_tree::ptree& tree, const std::string& path) {
  return tree.get<unsigned>(path, ProfileNumberTranslator());
}

const char* profileSection(int mode) {
  static const char* const sections[] = {"General", "Screensharing", "RealtimeVideo", "Performance"};
  // As unsigned, -1 becomes 4294967295, so one upper bound rejects it.
  unsigned index = static_cast<unsigned>(mode);
  return index < 4 ? sections[index] : nullptr;
}

int profileMediaMode(int mode, int current) {
  switch (mode) {
    case 1: return 0;  // Screensharing
    case 2: return 2;  // RealtimeVideo
    case 3: return 0;  // Performance
    // An invalid mode such as 7 also ends here and keeps current.
    default: return current;  // General leaves it
  }
}

int presetIndex(const std::string& name) {
  static const char* const presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                        "medium",    "slow",      "slower",   "veryslow", "placebo"};
  // The position is the result: "medium" gives 5.
  for (int i = 0; i < 10; ++i)
    if (name == presets[i]) return i;
  return 4;
}

boost::property_tree::ptree readProfileFile() {
  boost::property_tree::ptree tree;
  boost::property_tree::ini_parser::read_ini(kProfileFile, tree);
  return tree;
}

}  // namespace halvane
