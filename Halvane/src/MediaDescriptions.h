#pragma once
// The media descriptions the controller sends: every byte 0xFF except the
// words each one sets.
#include "HalvaneIntf.h"
#include "WendrowPdu.h"

namespace halvane {

// Setup-call request: type 3, params2.mode = mediaMode.
halv::_MediaDesp setupDescription(int mediaMode);

// Connect-call request: type 3, params2 codec 12, payload type 96 and the
// profile's size, frame rate and maximum bit rate; params2.mode stays -1.
halv::_MediaDesp connectDescription(const MediaConfig& config);

// Modify-call request: type 3, params2.mode = mediaMode, and params2 width
// and height -1 in full screen, else 0 (the profile's size never goes here).
halv::_MediaDesp updateDescription(int mediaMode, bool fullscreen);

}  // namespace halvane
