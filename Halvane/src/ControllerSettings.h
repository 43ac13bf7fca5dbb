#pragma once
// The controller's settings, read from the optional [Login] section of
// "VexoClient.ini" at each connectServer:
//   password             the login password handed to the session (default
//                        empty, and connectServer then warns that it is
//                        not set); never traced
//   replyTimeoutSeconds  how long connectServer and startMirror wait for the
//                        server's answer (default 30)
// A missing file, section or key gives the default; reading never throws.
#include <string>

namespace halvane {

struct ControllerSettings {
  static constexpr unsigned kDefaultReplyTimeoutSeconds = 30;

  std::string loginPassword;
  bool loginPasswordSet = false;  // the file names one, even an empty one
  unsigned replyTimeoutSeconds = kDefaultReplyTimeoutSeconds;

  static ControllerSettings read();
};

}  // namespace halvane
