/*
 * Runs the loops that freeze the guest while the save-state browser or rewind filmstrip is open,
 * and draws the title's modal over the frozen frame. Each loop opens the overlay (audio paused),
 * then on every pass pumps events, reads held pad bits, draws through PresentFrozenWithOverlay and
 * sleeps 8 ms on `g_modal_clock`. On close it restarts audio and adds the buttons still held to
 * `g_overlay_release_mask`, so OverlayReleaseFilter keeps them from the game until each is
 * released. Tests can replace `g_modal_clock`; ModalLoopsResetForTests restores it along with the
 * other shared state.
 */
#include "host/modal_loops.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/audio_output.h"
#include "host/config.h"
#include "host/game_host_state.h"
#include "host/gamepads.h"
#include "host/host_capture.h"
#include "host/host_commands.h"
#include "host/host_present.h"
#include "host/host_report.h"
#include "host/input_script.h"
#include "host/pad_gestures.h"
#include "host/renderer.h"
#include "platform/switches.h"
#include "runtime/rtl/overlay.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/savestate_menu.h"

// Buttons held when an overlay closed; each stays masked out of game input until it is released.
uint32_t g_overlay_release_mask;

namespace {

// The default clock reads and sleeps through SDL; tests swap in their own.
uint64_t sdl_now_ms(void) { return SDL_GetTicks(); }
void sdl_sleep_ms(uint32_t ms) { SDL_Delay(ms); }

// Pad bits the filmstrip reads: B closes it, A commits, and Left and Right scrub.
enum : uint32_t { kPadB = 0x1, kPadLeft = 0x40, kPadRight = 0x80, kPadA = 0x100 };
// Holding a direction repeats the first step after 350 ms, then every 90 ms.
constexpr uint64_t kScrubDelayMs = 350, kScrubRepeatMs = 90;

// The buffers are reused across frames and only ever grow.
struct ModalState {
  std::vector<uint32_t> on_black, on_white;  // the title modal's drawings
  std::vector<uint32_t> surface;             // fallback when no renderer surface
  // The dump switches are read once, on the first composed frame.
  bool dumps_read;
  const char *overlay_dump, *rewind_dump;
  bool overlay_dumped, rewind_dumped;
};
ModalState s_modal;

// The player-1 pad bits held now: gamepads, keyboard and stick.
uint32_t held_pad_bits(void) {
  // Keeps only the low 12 bits of the gamepads, keyboard and stick combined.
  return (g_cmd.pad_buttons | g_cmd.input_state | GamepadStickBits(0)) & 0xFFFu;
}

// Uses the frozen frame's size when one exists, otherwise the live SNES size.
void frozen_size(int *w, int *h) {
  bool frozen = g_frozen_w > 0 && g_frozen_h > 0;
  *w = frozen ? g_frozen_w : g_snes_width;
  *h = frozen ? g_frozen_h : g_snes_height;
}

// Writes a binary PPM, splitting each XRGB pixel into R, G and B; `pitch` is in bytes. A file that
// cannot be opened is skipped without a message, and the message is printed only if closing
// succeeds.
void write_ppm(const char *path, const uint32_t *pixels, int pitch, int w, int h, const char *what) {
  FILE *f = fopen(path, "wb");
  if (!f) return;
  fprintf(f, "P6\n%d %d\n255\n", w, h);
  std::vector<uint8_t> row((size_t)w * 3);
  for (int y = 0; y < h; y++) {
    const uint32_t *src = (const uint32_t *)((const uint8_t *)pixels + (size_t)y * pitch);
    for (int x = 0; x < w; x++) {
      row[3 * x] = (uint8_t)(src[x] >> 16);
      row[3 * x + 1] = (uint8_t)(src[x] >> 8);
      row[3 * x + 2] = (uint8_t)src[x];
    }
    fwrite(row.data(), 1, row.size(), f);
  }
  bool ok = fclose(f) == 0;
  if (ok) {
    printf("[overlay_dump] wrote %s (%dx%d, %s)\n", path, w, h, what);
    fflush(stdout);
  }
}

void open_overlay(const char *breadcrumb) {
  host_report_breadcrumb("%s", breadcrumb);
  g_overlay_modal = true;
  SetAudioPaused(true);
}

void close_overlay(void) {
  g_overlay_modal = false;
  ModalAudioRestart();
  // Buttons still held at close are masked from the game until released, so the press that closed
  // the overlay does not reach the guest.
  g_overlay_release_mask |= held_pad_bits();
}

}  // namespace

ModalClock g_modal_clock = {sdl_now_ms, sdl_sleep_ms};

// Restarts the audio timeline, then pauses it again only if the game itself is paused.
void ModalAudioRestart(void) {
  ResetAudioTimeline();
  SetAudioPaused(g_cmd.paused);
}

uint32_t OverlayReleaseFilter(uint32_t input) {
  // Releasing a button drops it from the mask. With mask 0x101 and input 0x100, the mask becomes
  // 0x100 and the call returns 0. Once input reaches 0 the mask clears, and a later 0x100 passes
  // through.
  g_overlay_release_mask &= input;
  return input & ~g_overlay_release_mask;
}

uint32_t GetActiveControllers(void) {
  uint32_t bits = 0;
  // Bit 30 marks player 1 active and bit 31 player 2: keyboard source 1, a script controller, or
  // an open gamepad.
  if (g_config.source_p1 == 1 || (g_script_controllers & 1) || g_gamepad[0].joystick_id != 0) bits |= 1u << 30;
  if (g_config.source_p2 == 1 || (g_script_controllers & 2) || g_gamepad[1].joystick_id != 0) bits |= 1u << 31;
  return bits;
}

// [SECTION] Title modal

void PresentTitleModal(void) {
  int fw, fh;
  frozen_size(&fw, &fh);
  bool have_frozen = g_frozen_w > 0 && g_frozen_h > 0;
  // The modal is drawn at twice the frozen frame's size.
  int ow = fw * 2, oh = fh * 2;
  const GameHostDescriptor *game = g_game;
  bool layer_set = false, overlay_set = false;
  if (game && game->draw_modal_layer) {
    int out_w = 0, out_h = 0;
    if (g_renderer_funcs.GetOutputSize) g_renderer_funcs.GetOutputSize(&out_w, &out_h);
    int rect[4];
    SdlRenderer_FitRect(fw, fh, out_w, out_h, rect);
    HostModalLayerRequest req = {out_w, out_h, rect[0], rect[1], rect[2], rect[3],
                                 have_frozen ? g_frozen_frame : nullptr, fw, fh};
    HostModalLayer layer = {};
    // A layer counts only when the hook succeeds and returns pixels with a positive size.
    if (game->draw_modal_layer(&req, &layer) && layer.pixels && layer.w > 0 && layer.h > 0) {
      PresentSetLayer(layer.pixels, layer.x, layer.y, layer.w, layer.h);
      layer_set = true;
    }
  }
  // A layer hook that declines (or gives no picture) leaves the modal to the
  // plain drawing, so the title's modal is never missing from the frame.
  if (!layer_set && game && game->draw_modal) {
    // The two buffers grow together and are never shrunk.
    size_t n = (size_t)ow * oh;
    if (s_modal.on_black.size() < n) {
      s_modal.on_black.resize(n);
      s_modal.on_white.resize(n);
    }
    uint32_t *black = s_modal.on_black.data(), *white = s_modal.on_white.data();
    memset(black, 0, n * 4);
    memset(white, 0xFF, n * 4);
    game->draw_modal(black, ow * 4, ow, oh);
    game->draw_modal(white, ow * 4, ow, oh);
    // Drawn once on black and once on white, the difference of a channel is
    // what the drawing let through: that gives the opacity back, and the
    // black drawing divided by it the straight colour.
    for (size_t i = 0; i < n; i++) {
      int gb = (int)(black[i] >> 8 & 0xFF), gw = (int)(white[i] >> 8 & 0xFF);
      int alpha = 255 - (gw > gb ? gw - gb : 0);
      // A pixel that is fully transparent is stored as 0.
      if (alpha <= 0) {
        black[i] = 0;
        continue;
      }
      uint32_t r = black[i] >> 16 & 0xFF, g = black[i] >> 8 & 0xFF, b = black[i] & 0xFF;
      if (alpha < 255) {
        r = std::min<uint32_t>(255, r * 255 / (uint32_t)alpha);
        g = std::min<uint32_t>(255, g * 255 / (uint32_t)alpha);
        b = std::min<uint32_t>(255, b * 255 / (uint32_t)alpha);
      }
      black[i] = (uint32_t)alpha << 24 | r << 16 | g << 8 | b;
    }
    PresentSetOverlay(black, ow, oh);
    overlay_set = true;
  }
  uint32_t *pixels = nullptr;
  int pitch = 0;
  // Without a surface, EndDraw still runs so the frame is finished; the frozen picture is copied
  // at native size.
  if (!g_renderer_funcs.BeginDraw || !g_renderer_funcs.BeginDraw(fw, fh, &pixels, &pitch) || !pixels) {
    if (g_renderer_funcs.EndDraw) g_renderer_funcs.EndDraw();
  } else {
    for (int y = 0; y < fh; y++) {
      uint32_t *dst = (uint32_t *)((uint8_t *)pixels + (size_t)y * pitch);
      if (have_frozen)
        memcpy(dst, g_frozen_frame + (size_t)y * fw, (size_t)fw * 4);
      else
        memset(dst, 0, (size_t)fw * 4);
    }
    g_renderer_funcs.EndDraw();
  }
  // The layer and overlay are cleared after this frame so they do not carry over into the next
  // one.
  if (layer_set) PresentSetLayer(nullptr, 0, 0, 0, 0);
  if (overlay_set) PresentSetOverlay(nullptr, 0, 0);
}

// [SECTION] Frozen picture with the save-state browser or rewind filmstrip

void PresentFrozenWithOverlay(void) {
  const uint32_t *img = nullptr;
  int iw = 0, ih = 0;
  bool menu = snes_savestate_menu_overlay_image(&img, &iw, &ih);
  // The save-state menu takes priority; the filmstrip is asked only when the menu has no image.
  bool rewind = !menu && snes_rewind_overlay_image(&img, &iw, &ih);
  int bw, bh;
  frozen_size(&bw, &bh);
  int sw = bw * 2, sh = bh * 2;
  uint32_t *pixels = nullptr;
  int pitch = 0;
  if (!g_renderer_funcs.BeginDraw || !g_renderer_funcs.BeginDraw(sw, sh, &pixels, &pitch) || !pixels) {
    // Without a renderer surface the picture is still composed (and can be
    // dumped), just not shown.
    s_modal.surface.resize((size_t)sw * sh);
    pixels = s_modal.surface.data();
    pitch = sw * 4;
  }
  if (g_frozen_w > 0 && g_frozen_h > 0)
    snes_ovl_upscale_frame(pixels, pitch, sw, sh, g_frozen_frame, g_frozen_w * 4, g_frozen_w, g_frozen_h);
  else
    for (int y = 0; y < sh; y++) memset((uint8_t *)pixels + (size_t)y * pitch, 0, (size_t)sw * 4);
  if (menu) {
    // The menu panel fills the full height, with its width scaled in proportion: a 256x224 image
    // in 512x448 is 512 wide.
    snes_ovl_blit_panel_rect(pixels, pitch, sw, sh, img, iw, ih, 0, 0, iw * sh / (ih > 0 ? ih : 1), sh);
  } else if (rewind) {
    // The filmstrip uses its own height when that lies between 1 and the frame height; otherwise
    // it takes a third of the surface.
    int h = ih >= 1 && ih <= bh ? ih : sh / 3;
    snes_ovl_blit_panel_rect(pixels, pitch, sw, sh, img, iw, ih, 0, sh - h, sw, h);
  }
  // The save-state menu covers the whole height: its messages ("Slot 3
  // saved") go under its header, at the right over the first card's empty
  // corner, not over the title.
  if (menu) ComposeOsdBelow(pixels, pitch, sw, sh, bw < 256 ? 2 : 1, kSnesMenuHeaderH * sh / kSnesMenuH);
  else ComposeOsd(pixels, pitch, sw, sh, bw < 256 ? 2 : 1);
  if (!s_modal.dumps_read) {
    s_modal.dumps_read = true;
    s_modal.overlay_dump = switch_get(Switch::OVERLAY_DUMP);
    s_modal.rewind_dump = switch_get(Switch::REWIND_DUMP);
  }
  // Each dump is written at most once per run, on the first frame its overlay shows.
  if (menu && s_modal.overlay_dump && *s_modal.overlay_dump && !s_modal.overlay_dumped) {
    s_modal.overlay_dumped = true;
    write_ppm(s_modal.overlay_dump, pixels, pitch, sw, sh, "save-state browser");
  }
  if (rewind && s_modal.rewind_dump && *s_modal.rewind_dump && !s_modal.rewind_dumped) {
    s_modal.rewind_dumped = true;
    write_ppm(s_modal.rewind_dump, pixels, pitch, sw, sh, "rewind filmstrip");
  }
  // EndDraw runs only when the picture went to the renderer's surface, not to the fallback buffer.
  if (g_renderer_funcs.EndDraw && pixels != s_modal.surface.data()) g_renderer_funcs.EndDraw();
}

// [SECTION] Save-state browser

void RunSavestateMenuLoop(bool *running) {
  open_overlay("save-state browser OPEN - guest frozen until it closes (pad B, or Escape/Backspace on the keyboard)");
  uint32_t pumps = 0;
  while (snes_savestate_menu_is_open() && *running) {
    uint32_t tapped = PumpOverlayEvents(running, snes_savestate_menu_handle_key);
    // Closing the window also closes the menu, so the loop ends.
    if (!*running) snes_savestate_menu_close();
    OverlaySelftestPadTick((int)pumps);
    // A tap shorter than one pump is seen as held for this pump.
    snes_savestate_menu_poll_nav((uint16_t)(held_pad_bits() | tapped), g_modal_clock.now_ms());
    PresentFrozenWithOverlay();
    g_modal_clock.sleep_ms(8);
    pumps++;
  }
  close_overlay();
  host_report_breadcrumb("save-state browser CLOSED after %u pumps - guest resuming", pumps);
}

// [SECTION] Rewind filmstrip

int RewindScrubUpdate(RewindScrub *s, uint32_t held, uint64_t now_ms) {
  // Holding Left and Right together gives dir 0. For example, with Left pressed at 0 ms it steps
  // at once, repeats at 350 ms, not at 400, then steps again at 440 ms.
  uint32_t lr = held & (kPadLeft | kPadRight);
  int dir = lr == kPadLeft ? -1 : lr == kPadRight ? 1 : 0;
  int step = 0;
  if (dir == 0) {
    s->dir = 0;
  } else if (dir != s->dir || !(s->prev & lr)) {
    s->dir = dir;
    s->held_since = s->last_step = now_ms;
    step = dir;
  } else if (now_ms - s->held_since >= kScrubDelayMs) {
    // The first repeat comes at the delay, later ones every repeat period.
    uint64_t due = s->last_step == s->held_since ? s->held_since + kScrubDelayMs : s->last_step + kScrubRepeatMs;
    if (now_ms >= due) {
      s->last_step = now_ms;
      step = dir;
    }
  }
  // Keeps the buttons held now, so the next call can tell a new press.
  s->prev = held;
  return step;
}

void RunRewindLoop(bool *running) {
  // The rewind hotkey is cleared on entry.
  g_cmd.rewind_hotkey = false;
  RewindScrub scrub = {};
  // Starting from the buttons already held, a button down on entry does not count as a press.
  scrub.prev = held_pad_bits();
  open_overlay(
      "rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; Left/Right scrub, A or Enter "
      "commits)");
  uint32_t pumps = 0;
  while (snes_rewind_is_open() && *running) {
    uint32_t tapped = PumpOverlayEvents(running, RewindKeyDown);
    if (!*running) snes_rewind_close();
    OverlaySelftestPadTick((int)pumps);
    uint32_t held = held_pad_bits() | tapped;
    // Only buttons that went down since the last pass count as presses.
    uint32_t pressed = held & ~scrub.prev;
    int step = RewindScrubUpdate(&scrub, held, g_modal_clock.now_ms());
    // Each action checks again that the filmstrip is open, because a step or commit before it may
    // have closed it.
    if (step && snes_rewind_is_open()) snes_rewind_step(step);
    if ((pressed & kPadA) && snes_rewind_is_open()) snes_rewind_commit();
    if ((pressed & kPadB) && snes_rewind_is_open()) snes_rewind_close();
    PresentFrozenWithOverlay();
    g_modal_clock.sleep_ms(8);
    pumps++;
  }
  close_overlay();
  host_report_breadcrumb("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
  GameReset();
}

void ModalLoopsResetForTests(void) {
  s_modal = ModalState{};
  g_overlay_release_mask = 0;
  g_modal_clock = {sdl_now_ms, sdl_sleep_ms};
}
