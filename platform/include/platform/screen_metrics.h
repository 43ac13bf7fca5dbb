#pragma once
// The whole screen's device values: size in pixels, pixels per logical inch
// and the physical height behind any scaling layer.

namespace platform {

// Which device value to read. The numbers are the GDI device-capability
// indices, so that both backends and their callers share one vocabulary.
enum class ScreenValue : int {
  kHorzRes = 8,          // width in pixels
  kVertRes = 10,         // height in pixels
  kLogPixelsX = 88,      // pixels per logical inch along the width
  kLogPixelsY = 90,      // pixels per logical inch along the height
  kDesktopVertRes = 117  // physical height in pixels
};

// A device context of the whole screen: acquired at construction, released at
// destruction. Readers open one for the values they need and hold it no
// longer, so every reader sees the screen as it is now.
//
// Windows: GetDC of no window, GetDeviceCaps, ReleaseDC.
// X11: a connection to the X server named by DISPLAY (screen 0 of it, or the
// screen DISPLAY names), closed at destruction. kLogPixelsX/Y are the
// X resource Xft.dpi when it is set to a positive number (rounded), else the
// screen's size in pixels over its size in millimetres, rounded (0 when the
// server reports no size in millimetres). kDesktopVertRes equals kVertRes:
// the core protocol has no scaling layer.
//
// When no screen can be reached (no DISPLAY, no server, no device context)
// the context is not open and every value reads 0; nothing is thrown.
//
// Owned by its creator; not copyable; one thread at a time.
class ScreenDeviceContext {
 public:
  ScreenDeviceContext();
  ~ScreenDeviceContext();
  ScreenDeviceContext(const ScreenDeviceContext&) = delete;
  ScreenDeviceContext& operator=(const ScreenDeviceContext&) = delete;

  bool isOpen() const { return handle_ != nullptr; }

  // The device value as the OS gives it; 0 when the context is not open.
  int value(ScreenValue which) const;

 private:
  void* handle_;  // the backend's device handle, null when not open
};

}  // namespace platform
