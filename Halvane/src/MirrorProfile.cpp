/*
 * Turns a mirror mode into its section name and media mode, a preset name into its number, and the
 * INI file into a property tree that is read anew on each call.
 */
#include "MirrorProfile.h"

#include <boost/property_tree/ini_parser.hpp>

namespace halvane {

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
