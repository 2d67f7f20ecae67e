// Window titles reach the desktop as UTF-8 whatever the process's locale.
#pragma once

struct SDL_Window;

// Sets the window's title (UTF-8). Under X11 SDL hands the title to the
// window manager through the C library's locale, which in the default "C"
// locale cannot carry a dash or an accent: the title arrived as Latin-1
// bytes in WM_NAME alone. Here the title is also written as UTF8_STRING to
// _NET_WM_NAME, which window managers show, and to WM_NAME when it is not
// plain ASCII. False when SDL refused the title.
bool platform_window_set_title(SDL_Window *window, const char *utf8);
