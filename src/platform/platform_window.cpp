#include "platform/platform_window.h"

#include <SDL3/SDL.h>

#include <cstring>
#include <string>

#include "platform/platform_library.h"

namespace {

// The few Xlib calls used, resolved from the library SDL itself loaded for
// its X11 driver (no link-time dependence on X11).
typedef unsigned long XAtom;
struct Xlib {
  bool tried = false, ok = false;
  XAtom (*intern_atom)(void *display, const char *name, int only_if_exists) = nullptr;
  int (*change_property)(void *display, unsigned long window, XAtom property, XAtom type, int format, int mode,
                         const unsigned char *data, int count) = nullptr;
  int (*flush)(void *display) = nullptr;
};
Xlib s_x;

bool LoadXlib() {
  if (s_x.tried)
    return s_x.ok;
  s_x.tried = true;
  std::string why;
  void *lib = platform_library_open("libX11.so.6", &why);
  if (!lib)
    return false;
  s_x.intern_atom = (decltype(s_x.intern_atom))platform_library_symbol(lib, "XInternAtom");
  s_x.change_property = (decltype(s_x.change_property))platform_library_symbol(lib, "XChangeProperty");
  s_x.flush = (decltype(s_x.flush))platform_library_symbol(lib, "XFlush");
  s_x.ok = s_x.intern_atom && s_x.change_property && s_x.flush;
  // Kept loaded for the process: SDL holds the same library open anyway.
  return s_x.ok;
}

bool PlainAscii(const char *s) {
  for (; *s; s++)
    if ((unsigned char)*s >= 0x80)
      return false;
  return true;
}

void SetX11Utf8Title(SDL_Window *window, const char *utf8) {
  const char *driver = SDL_GetCurrentVideoDriver();
  if (!driver || strcmp(driver, "x11") != 0)
    return;
  SDL_PropertiesID props = SDL_GetWindowProperties(window);
  void *display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  auto xwindow = (unsigned long)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
  if (!display || !xwindow || !LoadXlib())
    return;
  const int kPropModeReplace = 0;
  const XAtom kWmName = 39;  // XA_WM_NAME, predefined by the protocol
  XAtom utf8_string = s_x.intern_atom(display, "UTF8_STRING", 0);
  XAtom net_wm_name = s_x.intern_atom(display, "_NET_WM_NAME", 0);
  if (!utf8_string || !net_wm_name)
    return;
  int length = (int)strlen(utf8);
  s_x.change_property(display, xwindow, net_wm_name, utf8_string, 8, kPropModeReplace, (const unsigned char *)utf8,
                      length);
  // An ASCII title is the same in every encoding and SDL's WM_NAME stands;
  // any other would be Latin-1 mojibake there.
  if (!PlainAscii(utf8))
    s_x.change_property(display, xwindow, kWmName, utf8_string, 8, kPropModeReplace, (const unsigned char *)utf8,
                        length);
  s_x.flush(display);
}

}  // namespace

bool platform_window_set_title(SDL_Window *window, const char *utf8) {
  if (!window || !utf8)
    return false;
  if (!SDL_SetWindowTitle(window, utf8))
    return false;
  SetX11Utf8Title(window, utf8);
  return true;
}
