/*
 * Builds each call's media description by value: a builder takes a fresh record from unset(),
 * overwrites only the words its request carries and returns it, so nothing is shared between
 * calls.
 */
#include "MediaDescriptions.h"

#include <cstring>

namespace halvane {

namespace {

constexpr std::uint32_t kDescriptionType = 3;
constexpr std::uint32_t kCodec = 12;
constexpr std::uint32_t kPayloadType = 96;

halv::_MediaDesp unset() {
  halv::_MediaDesp media;
  std::memset(&media, 0xFF, sizeof media);
  // Has to follow the fill, which would overwrite it.
  media.type = kDescriptionType;
  return media;
}

}  // namespace

halv::_MediaDesp setupDescription(int mediaMode) {
  halv::_MediaDesp media = unset();
  media.params2.mode = static_cast<std::uint32_t>(mediaMode);
  return media;
}

halv::_MediaDesp connectDescription(const MediaConfig& config) {
  // The profile's preset, rf and remote address have no part in this request.
  halv::_MediaDesp media = unset();
  media.params2.codec = kCodec;
  media.params2.payloadType = kPayloadType;
  media.params2.width = config.width;
  media.params2.height = config.height;
  media.params2.framerate = config.framerate;
  media.params2.maxbitrate = config.maxbitrate;
  return media;
}

halv::_MediaDesp updateDescription(int mediaMode, bool fullscreen) {
  halv::_MediaDesp media = unset();
  media.params2.mode = static_cast<std::uint32_t>(mediaMode);
  // Full screen writes the value the fill already left; only the windowed case changes the two
  // words.
  media.params2.width = fullscreen ? 0xFFFFFFFFu : 0u;
  media.params2.height = fullscreen ? 0xFFFFFFFFu : 0u;
  return media;
}

}  // namespace halvane
