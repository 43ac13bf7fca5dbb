#pragma once
// The display scale factor the client lays its windows out with.

namespace pexlit {

// The device values the scale is made of, as the screen's device context
// gives them.
struct DpiDeviceValues {
  int vertRes;         // height in pixels (VERTRES)
  int desktopVertRes;  // physical height in pixels (DESKTOPVERTRES)
  int logPixelsX;      // pixels per logical inch, width (LOGPIXELSX)
  int logPixelsY;      // pixels per logical inch, height (LOGPIXELSY)
};

// The larger of two candidates, both in single precision because that is the
// precision the client has always been given:
// - the ratio of physical to reported height, cut to two decimals
//   (a scaling layer that shrinks the reported height), and
// - the mean of the two DPI values over 96 (the DPI setting).
// With no screen (vertRes 0) the ratio is undefined and the DPI candidate
// stands alone; when that is 0 too the scale is 1. Never NaN or infinite.
// Pure; any thread.
float dpiScale(const DpiDeviceValues& values);

}  // namespace pexlit
