/*
 * Turns [Controller] text into button masks and reports the moment a whole combination becomes
 * held. Configure lower-cases the text and parses it into a PadGesture. It falls back to the
 * default when the text names an unknown button or fewer than two, and "none" leaves the gesture
 * unconfigured. PadGesturePressed then reads the pad word through g_gesture_pad_word and player
 * 1's host buttons on each pump. RewindKeyDown maps keys to rewind actions.
 */
#include "host/pad_gestures.h"

#include <SDL3/SDL_keycode.h>

#include <cstdio>
#include <cstring>

#include "host/gamepads.h"
#include "host/key_map.h"
#include "runtime/rtl/rewind.h"

PadGesture g_rewind_gesture;
PadGesture g_launcher_gesture;
uint32_t (*g_gesture_pad_word)(void);

namespace {

struct GestureName {
  const char *name;
  uint16_t pad;
  uint32_t extra;
};
// Select and back share a bit. l3 and r3 have no console bit, so they set host button bits in
// extra_mask instead.
const GestureName kNames[] = {
    {"b", 0x1, 0},     {"y", 0x2, 0},      {"select", 0x4, 0}, {"back", 0x4, 0}, {"start", 0x8, 0},
    {"up", 0x10, 0},   {"down", 0x20, 0},  {"left", 0x40, 0},  {"right", 0x80, 0}, {"a", 0x100, 0},
    {"x", 0x200, 0},   {"l", 0x400, 0},    {"r", 0x800, 0},
    {"l3", 0, 1u << kPadButton_L3},        {"r3", 0, 1u << kPadButton_R3},
};

void lower_into(char *out, size_t size, const char *text) {
  snprintf(out, size, "%s", text ? text : "");
  for (char *p = out; *p; p++)
    if (*p >= 'A' && *p <= 'Z') *p = (char)(*p - 'A' + 'a');
}

}  // namespace

// Masks are ORed into g without clearing it first. Every unknown name is reported, and any one of
// them makes the result -1 even when others matched.
int PadGestureParse(const char *s, PadGesture *g, const char *name, const char *key) {
  int count = 0;
  bool unknown = false;
  const char *p = s;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '+') p++;
    if (!*p) break;
    char word[24];
    size_t n = 0;
    while (*p && *p != ' ' && *p != '\t' && *p != '+') {
      if (n < sizeof word - 1) word[n++] = *p;
      p++;
    }
    word[n] = 0;
    // Anything after a blank up to the next "+" is not part of the name.
    while (*p && *p != '+') p++;
    const GestureName *found = nullptr;
    for (const GestureName &k : kNames)
      if (!strcmp(word, k.name)) found = &k;
    if (!found) {
      fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", name, word, key);
      unknown = true;
      continue;
    }
    g->pad_mask |= found->pad;
    g->extra_mask |= found->extra;
    count++;
  }
  return unknown ? -1 : count;
}

void PadGestureConfigure(PadGesture *g, const char *text, const char *default_text, const char *name,
                         const char *key) {
  *g = PadGesture{};
  char lowered[64];
  lower_into(lowered, sizeof lowered, text && *text ? text : default_text);
  if (!strcmp(lowered, "none")) {
    fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", name, key);
    return;
  }
  if (PadGestureParse(lowered, g, name, key) < 2) {
    fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", name, lowered, default_text);
    *g = PadGesture{};
    char def[64];
    lower_into(def, sizeof def, default_text);
    PadGestureParse(def, g, name, key);
  }
  g->configured = 1;
}

bool PadGesturePressed(PadGesture *g) {
  if (!g->configured) return false;
  uint32_t pad = g_gesture_pad_word ? g_gesture_pad_word() : 0;
  bool held = (pad & g->pad_mask) == g->pad_mask && (g_gamepad[0].held & g->extra_mask) == g->extra_mask;
  // Fires on the pump where the last needed button joins, then not again until one is let go.
  // was_held changes only here, so a release between calls goes unseen.
  bool fired = held && !g->was_held;
  g->was_held = held;
  return fired;
}

// The repeat flag is not read, so each repeated key-down of an arrow steps again.
void RewindKeyDown(int key, bool) {
  switch (key) {
    case SDLK_RETURN:
    case SDLK_SPACE:
      snes_rewind_commit();
      break;
    case SDLK_ESCAPE:
      snes_rewind_close();
      break;
    case SDLK_RIGHT:
      snes_rewind_step(1);
      break;
    case SDLK_LEFT:
      snes_rewind_step(-1);
      break;
    default:
      break;
  }
}
