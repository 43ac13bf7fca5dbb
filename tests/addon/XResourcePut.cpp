// Test tool: replaces the X resources of the server named by DISPLAY (the
// RESOURCE_MANAGER property of screen 0's root window, what xrdb loads) with
// the text given as the one argument. Exit code 0 once the server has it.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s RESOURCES\n", argv[0]);
    return 2;
  }
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "%s: cannot open display '%s'\n", argv[0], XDisplayName(nullptr));
    return 1;
  }
  const char* text = argv[1];
  XChangeProperty(dpy, RootWindow(dpy, 0), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(text), static_cast<int>(std::strlen(text)));
  XSync(dpy, False);
  XCloseDisplay(dpy);
  return 0;
}
