// [SECTION] Opening and closing
// [SECTION] Menu inputs
// [SECTION] Key and pad hooks
// [SECTION] Main-loop hooks and the scripted test
#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "title/kro_options_internal.h"

// Sentinels: list_top and held are -1. open_at is -2 until the switches are read, and close_after
// is -1 for none. last_key_present is -1, so no real present count matches it.
KroMenu g_menu = [] {
  KroMenu m{};
  m.list_top = -1;
  m.held = -1;
  m.hl_y = m.tab_x = -1.0f;
  m.open_at = -2;
  m.close_after = -1;
  m.last_key_present = -1;
  return m;
}();

// Shared codes for the keyboard, pad and script mappings. The mapping helpers return -1 for "no
// code", so every real code is non-negative.
enum MenuInput { kUp, kDown, kLeft, kRight, kActivate, kBack, kApply, kPrevTab, kNextTab, kPageUp, kPageDown };

// [SECTION] Opening and closing

void kro_open_menu(void) {
  g_menu.open = true;
  g_menu.list = false;
  g_kro.confirm_row = -1;
  kro_seed_rows();
  // The preview starts equal to the committed preset, so closing has nothing to undo unless
  // something was previewed meanwhile.
  g_presets.preview = g_presets.current;
  g_menu.hl_y = g_menu.tab_x = -1.0f;
  g_kro.status[0] = 0;
  g_menu.opened_at = kro_now();
  // Clearing layer_fresh marks the drawn layer as stale. Every handler that changes menu state
  // does this.
  g_menu.layer_fresh = false;
  fprintf(stderr, "[kro] options menu opened\n");
}

namespace {

// The preview is put back to the committed preset when the active renderer
// can show it; otherwise it would only post a message.
void restore_committed_preview(void) {
  int cur = g_presets.current;
  // Returns early when nothing differs, or while a committed load is still waiting, so that
  // pending load is not replaced by a re-run of the old preset.
  if (cur == g_presets.preview || g_presets.shader_waiting >= 0) return;
  // Off, or a preset the renderer can show, is re-run without commit. Otherwise only the preview
  // index moves back.
  if (cur <= 0 || kro_presets_can_show(cur)) kro_presets_run(cur, false);
  g_presets.preview = cur;
}

}  // namespace

void kro_close_menu(void) {
  // A second close does nothing, so the preview restore and the log happen once.
  if (!g_menu.open) return;
  g_menu.open = false;
  g_menu.list = false;
  restore_committed_preview();
  g_menu.layer_fresh = false;
  fprintf(stderr, "[kro] options menu closed\n");
}

// [SECTION] Menu inputs

int kro_tab_rows(int tab, KroOptionRow **out, int max) {
  // Counts every non-note row of the tab but stores at most max pointers. The returned count can
  // therefore exceed max.
  int n = 0;
  for (int i = 0; i < g_kro.nrows; i++) {
    KroOptionRow &r = g_kro.rows[i];
    if (r.tab != tab || r.kind == kKroNote) continue;
    if (n < max) out[n] = &r;
    n++;
  }
  return n;
}

namespace {

// Looked up by id on each use; it may be null, and every use checks.
KroOptionRow *shader_row(void) { return kro_row_by_id("graphics.shader_preset"); }

void list_input(int code) {
  int count = (int)g_presets.count;
  int sel = g_menu.list_sel, old = sel;
  // Keeps a selection in 0..count-1; e.g. count 30, sel 25, page down: clamp(35) gives 29.
  auto clamp = [&](int v) { return v < 0 ? 0 : (v > count - 1 ? count - 1 : v); };
  KroOptionRow *row = shader_row();
  switch (code) {
    case kUp:
      sel = sel - 1 < 0 ? 0 : sel - 1;
      break;
    case kDown:
      // Down from an unset selection (-1) lands on 0; down stops at the last entry and does not
      // wrap.
      sel = sel < 0 ? 0 : (sel + 1 > count - 1 ? count - 1 : sel + 1);
      break;
    case kLeft:
    case kPrevTab:
    case kPageUp:
      sel = clamp(sel - 10);
      break;
    case kRight:
    case kNextTab:
    case kPageDown:
      sel = clamp(sel + 10);
      break;
    case kActivate:
      // Activate takes the stored list_sel, writes it into the row and previews it, but commits
      // nothing until Apply.
      if (row) row->value = g_menu.list_sel;
      kro_presets_preview(g_menu.list_sel);
      g_menu.list = false;
      return;
    case kBack:
      g_menu.list = false;
      // Back leaves the row's value unchanged and returns the picture to it, if it is Off or can
      // be shown.
      if (row && (row->value <= 0 || kro_presets_can_show(row->value))) kro_presets_preview(row->value);
      return;
    case kApply:
      if (row) row->value = g_menu.list_sel;
      g_menu.list = false;
      kro_apply_all();
      return;
    default:
      return;
  }
  g_menu.list_sel = sel;
  // Only movement reaches here. The time stamp lets ModalActive preview the entry once the
  // selection has rested 0.35 s.
  if (sel != old) g_menu.list_moved_at = kro_now();
}

void row_input(int code) {
  KroOptionRow *rows[kKroMaxRows];
  int n = kro_tab_rows(g_menu.tab, rows, kKroMaxRows);
  int &f = g_menu.focus;
  // Focus runs 0..n, where n is the slot after the last row and holds no row (focused null).
  // Activating that slot applies all.
  KroOptionRow *focused = f >= 0 && f < n ? rows[f] : nullptr;
  switch (code) {
    case kUp:
      // Up and down wrap through that extra slot: with n 5, up from 0 gives 5, and down from 5
      // gives 0.
      f = f <= 0 ? n : f - 1;
      break;
    case kDown:
      f = f >= n ? 0 : f + 1;
      break;
    case kPageUp:
      f = 0;
      break;
    case kPageDown:
      f = n;
      break;
    case kLeft:
    case kRight:
      // Left and right step the value without wrapping; the Activate branch below steps +1 with
      // wrap.
      if (focused) kro_step_value(focused, code == kLeft ? -1 : 1, false);
      break;
    case kActivate:
      if (!focused) {
        kro_apply_all();
      } else if (focused->kind == kKroShaderList) {
        g_menu.list = true;
        // The list opens on the row's current value. list_moved_at 0 means no preview is pending
        // yet.
        g_menu.list_sel = focused->value;
        g_menu.list_top = -1;
        g_menu.list_moved_at = 0;
      } else if (focused->kind == kKroAction) {
        kro_run_action(focused);
      } else {
        kro_step_value(focused, 1, true);
      }
      break;
    case kBack:
      kro_close_menu();
      break;
    case kApply:
      kro_apply_all();
      break;
    case kPrevTab:
      // Adding kKroTabs-1 keeps the remainder non-negative: tab 0 goes to (0+5)%6 = 5.
      g_menu.tab = (g_menu.tab + kKroTabs - 1) % kKroTabs;
      f = 0;
      break;
    case kNextTab:
      g_menu.tab = (g_menu.tab + 1) % kKroTabs;
      f = 0;
      break;
    default:
      break;
  }
}

}  // namespace

void kro_menu_input(int code) {
  g_menu.layer_fresh = false;
  if (g_menu.list) list_input(code);
  else row_input(code);
}

// [SECTION] Key and pad hooks

namespace {

int key_input(int key, int mods) {
  switch (key) {
    case SDLK_UP: return kUp;
    case SDLK_DOWN: return kDown;
    case SDLK_LEFT: return kLeft;
    case SDLK_RIGHT: return kRight;
    case SDLK_RETURN:
    case SDLK_SPACE:
    case SDLK_KP_ENTER: return kActivate;
    case SDLK_BACKSPACE: return kBack;
    case SDLK_F5: return kApply;
    case SDLK_TAB: return (mods & SDL_KMOD_SHIFT) ? kPrevTab : kNextTab;
    case SDLK_Q: return kPrevTab;
    case SDLK_E: return kNextTab;
    case SDLK_PAGEUP: return kPageUp;
    case SDLK_PAGEDOWN: return kPageDown;
    default: return -1;
  }
}

void toggle_menu(void) {
  if (g_menu.open) kro_close_menu();
  else kro_open_menu();
}

}  // namespace

int32_t KroOptions_OnKey(int key, int modifiers, int pressed, int repeat) {
  KroOptions_Init();
  // F12 and Escape act only without Shift, Ctrl or Alt; with those held they pass to the game.
  const int plain = !(modifiers & (SDL_KMOD_SHIFT | SDL_KMOD_CTRL | SDL_KMOD_ALT));
  if (key == SDLK_F12 && plain) {
    // Only the first press acts; a repeat would toggle the menu back and forth.
    if (pressed && !repeat) {
      g_menu.last_pad = false;
      toggle_menu();
    }
    // The key is consumed on release and repeat as well, so the game never sees it.
    return 1;
  }
  if (key == SDLK_ESCAPE && plain) {
    if (pressed && !repeat) {
      g_menu.last_pad = false;
      // With the menu open, Escape acts as Back: it closes the shader list if that is open,
      // otherwise the menu.
      if (g_menu.open) kro_menu_input(kBack);
      else kro_open_menu();
      g_menu.layer_fresh = false;
    }
    return 1;
  }
  // A closed menu passes every other key on (0); an open one consumes all keys, releases included.
  if (!g_menu.open) return 0;
  if (pressed) {
    g_menu.last_pad = false;
    g_menu.layer_fresh = false;
    int code = key_input(key, modifiers);
    // Repeats are not filtered here, so a held arrow key steps with the keyboard's repeat rate.
    if (code >= 0) kro_menu_input(code);
  }
  return 1;
}

int32_t KroOptions_OnGamepadButton(int button, int pressed) {
  KroOptions_Init();
  if (button == SDL_GAMEPAD_BUTTON_GUIDE) {
    if (pressed) {
      g_menu.last_pad = true;
      toggle_menu();
    }
    return 1;
  }
  int dpad = -1;
  switch (button) {
    case SDL_GAMEPAD_BUTTON_DPAD_UP: dpad = kUp; break;
    case SDL_GAMEPAD_BUTTON_DPAD_DOWN: dpad = kDown; break;
    case SDL_GAMEPAD_BUTTON_DPAD_LEFT: dpad = kLeft; break;
    case SDL_GAMEPAD_BUTTON_DPAD_RIGHT: dpad = kRight; break;
    default: break;
  }
  // A release ends a held direction even while the menu is closed.
  if (!pressed && dpad >= 0 && g_menu.held == dpad) g_menu.held = -1;
  if (!g_menu.open) return 0;
  // While the menu is open, releases are consumed but do nothing else.
  if (!pressed) return 1;
  g_menu.last_pad = true;
  g_menu.layer_fresh = false;
  switch (button) {
    case SDL_GAMEPAD_BUTTON_SOUTH: kro_menu_input(kActivate); break;
    case SDL_GAMEPAD_BUTTON_EAST: kro_menu_input(kBack); break;
    case SDL_GAMEPAD_BUTTON_WEST:
    case SDL_GAMEPAD_BUTTON_START: kro_menu_input(kApply); break;
    case SDL_GAMEPAD_BUTTON_LEFT_SHOULDER: kro_menu_input(kPrevTab); break;
    case SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER: kro_menu_input(kNextTab); break;
    default:
      if (dpad >= 0) {
        g_menu.held = dpad;
        // A d-pad press acts at once, repeats first after 0.38 s, then every 0.085 s from
        // ModalActive.
        g_menu.held_next = kro_now() + 0.38;
        kro_menu_input(dpad);
      }
      break;
  }
  return 1;
}

// [SECTION] Main-loop hooks and the scripted test

namespace {

// 'K' and 'P' are not inputs; the caller handles them before this mapping.
int script_input(char ch) {
  switch (ch) {
    case 'u': return kUp;
    case 'd': return kDown;
    case 'l': return kLeft;
    case 'r': return kRight;
    case 'o': return kActivate;
    case 'b': return kBack;
    case 'a': return kApply;
    case '[': return kPrevTab;
    case ']': return kNextTab;
    default: return -1;
  }
}

long env_number(Switch id) {
  const char *v = switch_get(id);
  // Unset or empty gives -1 (none). Text that strtol cannot read gives 0, which is a real frame.
  if (!v || !*v) return -1;
  return strtol(v, nullptr, 10);
}

}  // namespace

int32_t KroOptions_ModalActive(void) {
  // Polled even while closed, so preset load results post their status line.
  kro_presets_poll();
  if (!g_menu.open) return 0;
  // modal_presents counts DrawModal calls; only the scripted open resets it.
  if (g_menu.close_after >= 0 && g_menu.modal_presents >= g_menu.close_after) {
    kro_close_menu();
    return 0;
  }
  double now = kro_now();
  if (g_menu.held >= 0 && now >= g_menu.held_next) {
    kro_menu_input(g_menu.held);
    g_menu.held_next = now + 0.085;
  }
  // The 0.35 s rest delay keeps fast scrolling from loading every preset on the way.
  if (g_menu.list && g_menu.list_moved_at > 0 && now - g_menu.list_moved_at > 0.35) {
    g_menu.list_moved_at = 0;
    kro_presets_preview(g_menu.list_sel);
  }
  long p = g_menu.modal_presents;
  // One scripted character every tenth present (10, 20, 30...). last_key_present stops a second
  // call at the same count from taking another, and the string's terminator ends the script.
  if (g_menu.has_test_keys && g_menu.test_keys[g_menu.test_key_pos] && p > 0 && p % 10 == 0 &&
      p != g_menu.last_key_present) {
    g_menu.last_key_present = p;
    char ch = g_menu.test_keys[g_menu.test_key_pos++];
    if (ch == 'K' || ch == 'P') {
      // Switches the hint style to keyboard ('K') or pad ('P') without any menu input.
      g_menu.last_pad = ch == 'P';
      g_menu.layer_fresh = false;
    } else if (script_input(ch) >= 0) {
      kro_menu_input(script_input(ch));
    }
  }
  return 1;
}

void KroOptions_OnSimFrame(uint32_t frame) {
  // The test switches are read once, on the first simulated frame.
  if (!g_menu.sim_seen) {
    g_menu.sim_seen = true;
    kro_apply_widescreen_key();
    g_menu.open_at = env_number(Switch::KRO_OPTIONS_OPEN_AT);
    g_menu.close_after = env_number(Switch::KRO_OPTIONS_CLOSE_AFTER);
    const char *keys = switch_get(Switch::KRO_OPTIONS_KEYS);
    g_menu.has_test_keys = keys != nullptr;
    // The keys are copied and truncated to 255 characters; an unset switch gives an empty script.
    snprintf(g_menu.test_keys, sizeof g_menu.test_keys, "%s", keys ? keys : "");
    g_menu.test_key_pos = 0;
  }
  // Opens at exactly that frame, and only if the menu is not already open.
  if (g_menu.open_at >= 0 && (long)frame == g_menu.open_at && !g_menu.open) {
    kro_open_menu();
    g_menu.modal_presents = 0;
    const char *select = switch_get(Switch::KRO_OPTIONS_SELECT);
    if (select) {
      int index = kro_presets_find(select);
      // A name that matches no preset's id or label is ignored.
      if (index >= 0) kro_presets_apply(index);
    }
  }
}

// Only counts presents for close_after and the scripted keys; the arguments are unused.
void KroOptions_DrawModal(uint32_t *, int, int, int) { g_menu.modal_presents++; }
