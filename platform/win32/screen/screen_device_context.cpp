/*
 * Reads display measurements from a device context for the whole screen, held from construction to
 * destruction. The enum values equal the GDI indices, so value() can pass them on by a plain cast.
 */
#include "platform/screen_metrics.h"

#include <windows.h>

namespace platform {

static_assert(static_cast<int>(ScreenValue::kHorzRes) == HORZRES, "GDI index");
static_assert(static_cast<int>(ScreenValue::kVertRes) == VERTRES, "GDI index");
static_assert(static_cast<int>(ScreenValue::kLogPixelsX) == LOGPIXELSX, "GDI index");
static_assert(static_cast<int>(ScreenValue::kLogPixelsY) == LOGPIXELSY, "GDI index");
static_assert(static_cast<int>(ScreenValue::kDesktopVertRes) == DESKTOPVERTRES, "GDI index");

ScreenDeviceContext::ScreenDeviceContext() : handle_(GetDC(nullptr)) {}

ScreenDeviceContext::~ScreenDeviceContext() {
  if (handle_ != nullptr) {
    ReleaseDC(nullptr, static_cast<HDC>(handle_));
  }
}

// Gives 0 when no device context was obtained, so check before dividing by it.
int ScreenDeviceContext::value(ScreenValue which) const {
  if (handle_ == nullptr) {
    return 0;
  }
  return GetDeviceCaps(static_cast<HDC>(handle_), static_cast<int>(which));
}

}  // namespace platform
