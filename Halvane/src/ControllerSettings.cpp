/*
 * Starts from the defaults and overwrites a field only when the profile file gives a usable value
 * for it.
 */
#include "ControllerSettings.h"

#include "MirrorProfile.h"

#include <boost/property_tree/ini_parser.hpp>

namespace halvane {

ControllerSettings ControllerSettings::read() {
  ControllerSettings settings;
  try {
    boost::property_tree::ptree tree = readProfileFile();
    if (boost::optional<std::string> password = tree.get_optional<std::string>("Login.password")) {
      settings.loginPassword.swap(*password);
      settings.loginPasswordSet = true;
    }
    unsigned timeout = tree.get<unsigned>("Login.replyTimeoutSeconds", kDefaultReplyTimeoutSeconds);
    // Zero is refused, and get() returns the default for a missing or non-numeric value, so both
    // leave 30 seconds.
    if (timeout > 0) settings.replyTimeoutSeconds = timeout;
  } catch (const std::exception&) {
    // Settings are optional: an unreadable file leaves every default.
  }
  return settings;
}

}  // namespace halvane
