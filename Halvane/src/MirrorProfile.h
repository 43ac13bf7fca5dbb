#pragma once
// Mirror profiles: one section of "VexoClient.ini" with the encoder's frame
// rate, preset, rate value, maximum bit rate and picture size.
#include <boost/optional.hpp>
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

// A profile number: the whole text one decimal number from 0 to 4294967295,
// digits only (no sign, no blanks, no other base); none otherwise.
boost::optional<unsigned> profileNumber(const std::string& text);

// The number at path, read as the tree's own get<unsigned> reads it, but by
// profileNumber: a missing key throws ptree_bad_path, any other text
// ptree_bad_data, each with the tree's own message.
unsigned readProfileNumber(const boost::property_tree::ptree& tree, const std::string& path);

// Reads and parses the whole file (Boost's INI reader: any syntax error or
// duplicate key anywhere throws ini_parser_error, a missing file too).
boost::property_tree::ptree readProfileFile();

}  // namespace halvane
