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
    if (boost::optional<std::string> text = tree.get_optional<std::string>("Login.replyTimeoutSeconds")) {
      boost::optional<unsigned> seconds = profileNumber(*text);
      if (seconds && *seconds >= kMinReplyTimeoutSeconds && *seconds <= kMaxReplyTimeoutSeconds)
        settings.replyTimeoutSeconds = *seconds;
      else
        settings.replyTimeoutInvalid = true;
    }
  } catch (const std::exception&) {
    // Settings are optional: an unreadable file leaves every default.
  }
  return settings;
}

}  // namespace halvane
