#include "platform/screen_metrics.h"

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace platform {

namespace {

Display* display(void* handle) { return static_cast<Display*>(handle); }

// Xft.dpi is what desktops set to scale text and widgets; when it holds
// something other than a positive number it is treated as not set, as
// toolkits do, and the screen's own resolution applies.
std::optional<int> xftDpi(Display* dpy) {
  const char* resources = XResourceManagerString(dpy);  // owned by dpy
  if (resources == nullptr) {
    return std::nullopt;
  }
  XrmInitialize();
  XrmDatabase db = XrmGetStringDatabase(resources);
  if (db == nullptr) {
    return std::nullopt;
  }
  std::optional<int> dpi;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr != nullptr) {
    char* end = nullptr;
    const double parsed = std::strtod(value.addr, &end);
    while (end != value.addr && (*end == ' ' || *end == '\t')) {
      ++end;
    }
    if (end != value.addr && *end == '\0' && std::isfinite(parsed) && parsed > 0.0 && parsed <= INT_MAX) {
      dpi = static_cast<int>(std::lround(parsed));
    }
  }
  XrmDestroyDatabase(db);
  return dpi;
}

// Pixels per inch from the size the server reports, rounded to the nearest
// whole number (the figure xdpyinfo prints as the resolution).
int resolution(int pixels, int millimetres) {
  if (millimetres <= 0) {
    return 0;
  }
  return static_cast<int>(std::lround(pixels * 25.4 / millimetres));
}

}  // namespace

ScreenDeviceContext::ScreenDeviceContext() : handle_(XOpenDisplay(nullptr)) {}

ScreenDeviceContext::~ScreenDeviceContext() {
  if (handle_ != nullptr) {
    XCloseDisplay(display(handle_));
  }
}

int ScreenDeviceContext::value(ScreenValue which) const {
  if (handle_ == nullptr) {
    return 0;
  }
  Display* dpy = display(handle_);
  const int screen = DefaultScreen(dpy);
  switch (which) {
    case ScreenValue::kHorzRes:
      return DisplayWidth(dpy, screen);
    case ScreenValue::kVertRes:
    case ScreenValue::kDesktopVertRes:
      return DisplayHeight(dpy, screen);
    case ScreenValue::kLogPixelsX:
      return xftDpi(dpy).value_or(resolution(DisplayWidth(dpy, screen), DisplayWidthMM(dpy, screen)));
    case ScreenValue::kLogPixelsY:
      return xftDpi(dpy).value_or(resolution(DisplayHeight(dpy, screen), DisplayHeightMM(dpy, screen)));
  }
  return 0;
}

}  // namespace platform
