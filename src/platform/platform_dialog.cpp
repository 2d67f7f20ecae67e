/*
 * Decides whether a blocking SDL message box may be shown, and shows it. platform_message_box
 * checks platform_message_box_allowed first, so a disabled or display-less run returns false
 * without calling SDL.
 */
#include "platform/platform_dialog.h"
#include "platform/switches.h"

#include <SDL3/SDL.h>
#include <cstdlib>
#include <cstring>

static bool env_set(Switch name) {
  const char *v = switch_get(name);
  return v && *v;
}

bool platform_message_box_allowed(void) {
  const char *off = switch_get(Switch::CORVANE_NO_MESSAGE_BOX);
  // Any non-empty value other than "0" turns the box off; "0" or an empty value leaves it on.
  if (off && *off && strcmp(off, "0") != 0)
    return false;
  const char *driver = switch_get(Switch::SDL_VIDEODRIVER);
  if (driver && (!strcmp(driver, "dummy") || !strcmp(driver, "offscreen")))
    return false;
  // X11 or Wayland must be named in the environment; with neither, no box is tried.
  return env_set(Switch::DISPLAY) || env_set(Switch::WAYLAND_DISPLAY);
}

bool platform_message_box(PlatformMessageKind kind, const char *title, const char *text) {
  if (!platform_message_box_allowed())
    return false;
  SDL_MessageBoxFlags flags = kind == kMessageError     ? SDL_MESSAGEBOX_ERROR
                              : kind == kMessageWarning ? SDL_MESSAGEBOX_WARNING
                                                        : SDL_MESSAGEBOX_INFORMATION;
  // A null title or text is passed to SDL as an empty string, and the box has no parent window.
  return SDL_ShowSimpleMessageBox(flags, title ? title : "", text ? text : "", nullptr);
}
