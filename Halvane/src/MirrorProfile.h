#pragma once
// Mirror profiles: one section of "VexoClient.ini" with the encoder's frame
// rate, preset, rate value, maximum bit rate and picture size.
#include <boost/property_tree/ptree.hpp>

#include <string>

namespace halvane {

constexpr const char* kProfileFile = "VexoClient.ini";

// The section a mirror mode selects, or null for an invalid mode (the test
// treats the mode as unsigned, so negative modes are invalid too).
const char* profileSection(int mode);

// The media mode a section gives the call descriptions; keep for "General".
int profileMediaMode(int mode, int current);

// The x264 preset number of a name, exact and case-sensitive; any other
// text gives 4 ("fast").
int presetIndex(const std::string& name);

// Reads and parses the whole file (Boost's INI reader: any syntax error or
// duplicate key anywhere throws ini_parser_error, a missing file too).
boost::property_tree::ptree readProfileFile();

}  // namespace halvane
