#include "DpiScale.h"

#include <cmath>

namespace pexlit {

float dpiScale(const DpiDeviceValues& values) {
  // Each int is widened before adding, so no pair of device values overflows.
  const float dpiCandidate =
      static_cast<float>((static_cast<double>(values.logPixelsY) + values.logPixelsX) * 0.5 / 96.0);
  if (values.vertRes == 0) {
    return dpiCandidate != 0.0f ? dpiCandidate : 1.0f;
  }
  const float ratio = static_cast<float>(values.desktopVertRes) / static_cast<float>(values.vertRes);
  // Truncating in float keeps the cut defined for any ratio; in int range it
  // is the same as cutting to an integer and converting back.
  const float cutPercent = std::trunc(ratio * 100.0f);
  const float ratioCandidate = cutPercent / 100.0f;
  return ratioCandidate > dpiCandidate ? ratioCandidate : dpiCandidate;
}

}  // namespace pexlit
