#pragma once
// The controller's settings, read from the optional [Login] section of
// "VexoClient.ini" at each connectServer:
//   password             the login password handed to the session (default
//                        empty, and connectServer then warns that it is
//                        not set); never traced
//   replyTimeoutSeconds  how long connectServer and startMirror wait for the
//                        server's answer, 1 to 3600 (default 30; any other
//                        text gives the default, and replyTimeoutInvalid)
// A missing file, section or key gives the default; reading never throws.
#include <string>

namespace halvane {

struct ControllerSettings {
  static constexpr unsigned kDefaultReplyTimeoutSeconds = 30;
  static constexpr unsigned kMinReplyTimeoutSeconds = 1;
  static constexpr unsigned kMaxReplyTimeoutSeconds = 3600;

  std::string loginPassword;
  bool loginPasswordSet = false;  // the file names one, even an empty one
  unsigned replyTimeoutSeconds = kDefaultReplyTimeoutSeconds;
  bool replyTimeoutInvalid = false;  // the file names one outside the range: the default applies

  static ControllerSettings read();
};

}  // namespace halvane
