// Save-state menu.
//
// [SECTION] State and helpers
// [SECTION] Thumbnails
// [SECTION] Opening, closing, navigation
// [SECTION] Saving and loading
// [SECTION] The picture
// [SECTION] Netplay-facing operations
#include "runtime/rtl/savestate_menu.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform_file.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/netplay.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/overlay.h"
#include "runtime/rtl/savestate.h"

// [SECTION] State and helpers

namespace {

// Pad bits as the pad word carries them; kSelectR has more than one bit set, so the code tests it
// as (pad & kSelectR) == kSelectR, which needs every one of its bits held at once.
enum : uint16_t {
  kB = 0x001,
  kUp = 0x010,
  kDown = 0x020,
  kA = 0x100,
  kX = 0x200,
  kSelectR = 0x804,
};

// Holding up or down moves once at once, again after kRepeatFirstMs, then every kRepeatNextMs.
// Held from 0 ms and polled at those instants, it moves at 0, 350, 440 and 530 ms.
enum { kRepeatFirstMs = 350, kRepeatNextMs = 90, kKeyEscape = 27, kKeyBackspace = 8 };
// Room for the slot path and the ".thumb" suffix, so a thumbnail never lands
// under a cut-off name.
enum { kSlotPathSize = 256, kThumbPathSize = kSlotPathSize + 8 };

constexpr uint32_t kHelpGrey = 0xFFB8BDC8u;
constexpr uint32_t kGold = 0xFFFFD24Du;
constexpr uint32_t kLabel = 0xFFE2E5EBu;
constexpr uint32_t kDim = 0xFF7F8796u;
constexpr uint32_t kBar = 0xFF171B25u;

// All menu state sits in one object, so snes_savestate_menu_reset can clear it with one memset.
// The pixel buffers for thumbnails, the panel and the compose scratch live here too, so the menu
// allocates nothing.
struct Menu {
  bool open;
  int selected;
  char status[48];
  // Nonzero on a session peer that is not the host. It only switches the help line to say that the
  // host controls the menu.
  int mirror;
  // Every state change sets this to 0 and draw_panel sets it to 1, so the panel is redrawn at most
  // once per change.
  int dirty;  // 0: redraw before handing out
  // False makes the next draw_panel reread every slot's thumbnail file.
  bool thumbs_scanned;
  // The pad word from the previous poll, used to find new presses. Both poll functions update it,
  // even while the menu is closed.
  uint16_t prev_inputs;
  // Buttons held when the menu closed. snes_savestate_menu_filter_guest_input hides them from the
  // game until each one is released.
  uint16_t input_guard;
  // The direction the auto-repeat timer belongs to: 1 for down, -1 for up, 0 for none.
  int repeat_dir;
  uint64_t repeat_next;
  // Optional callback that composes the frame as shown. Without it, or when it fails, a save's
  // thumbnail comes from the last frame taken by snes_savestate_menu_note_frame.
  SnesSavestateMenuCompose compose;
  uint32_t live_thumb[kSnesThumbW * kSnesThumbH];
  bool have_live_thumb;
  uint32_t thumbs[kSnesMenuSlots][kSnesThumbW * kSnesThumbH];
  bool have_thumb[kSnesMenuSlots];
  uint32_t panel[kSnesMenuW * kSnesMenuH];
  // Scratch buffer for compose, kSnesMenuComposePixels pixels long. write_slot_thumb refuses any
  // size the callback reports that would not fit.
  uint32_t compose_buf[kSnesMenuComposePixels];
};

// Zero-initialised as a static, so the menu starts closed on slot 0 with no thumbnails scanned.
Menu s_menu;

bool in_session(void) { return snes_netplay_active() != 0; }
// In a session only the host whose shared menu is ready drives the menu.
bool drives_menu(void) { return !in_session() || (snes_netplay_is_host() && snes_netplay_menu_ready()); }

// The format attribute marks argument 1 as a printf format and checks no variadic list, since the
// only value passed is the int slot.
void set_status(const char *format, int slot) __attribute__((format(printf, 1, 0)));
// The slot is shown counting from 1: set_status("SAVED SLOT %02d", 4) gives "SAVED SLOT 05".
// snprintf cuts the text at 47 characters, and clearing dirty makes the panel redraw with it.
void set_status(const char *format, int slot) {
  snprintf(s_menu.status, sizeof(s_menu.status), format, slot + 1);
  s_menu.dirty = 0;
}

void clear_status(void) {
  s_menu.status[0] = 0;
  s_menu.dirty = 0;
}

// True only when the reported length is positive and below size, so a truncated path is refused
// and no file under a cut-off name is touched.
bool slot_path(int slot, char *buf, size_t size) {
  int n = RtlSaveSlotPath(slot, buf, size);
  return n > 0 && (size_t)n < size;
}

// A slot path that fit has at most 255 characters. Adding the six of ".thumb" and the terminator
// needs at most 262 bytes, which fits the kThumbPathSize buffer every caller passes.
bool thumb_path(int slot, char *buf, size_t size) {
  char path[kSlotPathSize];
  if (!slot_path(slot, path, sizeof(path))) return false;
  int n = snprintf(buf, size, "%s.thumb", path);
  return n > 0 && (size_t)n < size;
}

// The slot's save file exists and is not empty; its modification time.
bool slot_file(int slot, time_t *mtime) {
  // stat fails for a missing file, and a zero-length file counts as empty as well. mtime may be
  // null when the caller only needs to know the file exists.
  char path[kSlotPathSize];
  struct stat st;
  if (!slot_path(slot, path, sizeof(path)) || stat(path, &st) != 0 || st.st_size <= 0) return false;
  if (mtime) *mtime = st.st_mtime;
  return true;
}

// Little-endian: put_u32(p, 0x11223344) stores the bytes 44 33 22 11.
void put_u32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

// Reverses put_u32. The top byte is cast before the shift, so a value of 0x80 or more is not
// shifted into the sign bit of an int.
uint32_t get_u32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24; }

// [SECTION] Thumbnails

void make_thumb(const uint32_t *pixels, int width, int height, uint32_t *out) {
  // Nearest-sample downscale. Thumbnail row y takes source row y*height/kSnesThumbH, and column x
  // takes x*width/kSnesThumbW. For a 256x224 frame, thumbnail pixel (10,5) comes from source pixel
  // (20,10). The 64-bit products cannot overflow, and alpha is forced to 0xFF.
  for (int y = 0; y < kSnesThumbH; y++) {
    const uint32_t *row = pixels + (size_t)((int64_t)y * height / kSnesThumbH) * (size_t)width;
    for (int x = 0; x < kSnesThumbW; x++)
      out[y * kSnesThumbW + x] = row[(int64_t)x * width / kSnesThumbW] | 0xFF000000u;
  }
}

// Writes the 12-byte header, then each pixel little-endian, stopping at the first short write. A
// failing fclose also counts as failure. A partial file left behind is later refused by
// snes_savestate_thumb_read, because its size is wrong.
bool write_thumb(const char *path, const uint32_t *pixels) {
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  uint8_t head[12];
  memcpy(head, "STHB", 4);
  put_u32(head + 4, kSnesThumbW);
  put_u32(head + 8, kSnesThumbH);
  bool ok = fwrite(head, 1, sizeof(head), f) == sizeof(head);
  for (int i = 0; ok && i < kSnesThumbW * kSnesThumbH; i++) {
    uint8_t px[4];
    put_u32(px, pixels[i]);
    ok = fwrite(px, 1, 4, f) == 4;
  }
  return fclose(f) == 0 && ok;
}

// A slot whose path does not fit, or whose file is missing or malformed, gets have_thumb false and
// is drawn as a plain SAVED or NEW box.
void refresh_thumbs(void) {
  for (int slot = 0; slot < kSnesMenuSlots; slot++) {
    char path[kThumbPathSize];
    s_menu.have_thumb[slot] = thumb_path(slot, path, sizeof(path)) && snes_savestate_thumb_read(path, s_menu.thumbs[slot]);
  }
  s_menu.thumbs_scanned = true;
}

// [SECTION] Opening, closing, navigation

void close_menu(void) {
  // While a session has the peers paused on the menu, closing goes through the netplay layer: the
  // host asks it to close, a guest does nothing, and either way the menu stays open for now.
  if (in_session() && snes_netplay_menu_paused()) {
    if (snes_netplay_is_host()) snes_netplay_menu_close();
    return;
  }
  s_menu.open = false;
  s_menu.mirror = 0;
  s_menu.repeat_dir = 0;
  // Buttons still held (the B that closed, an A held through) must not
  // reach the game as fresh presses.
  s_menu.input_guard = s_menu.prev_inputs;
  clear_status();
}

// The netplay layer is told the new cursor too, and the status of the previous action is cleared.
void select_slot(int slot) {
  s_menu.selected = slot;
  clear_status();
  snes_netplay_menu_cursor(slot);
}

void menu_move(int step) {
  // The % operator keeps the sign in C++, so stepping -1 from slot 0 gives -1, which is corrected
  // to 11. Stepping +1 from slot 11 gives 0.
  int slot = (s_menu.selected + step) % kSnesMenuSlots;
  if (slot < 0) slot += kSnesMenuSlots;
  select_slot(slot);
}

// [SECTION] Saving and loading

// The thumbnail beside a slot just saved: the frame as the player sees it.
// Without a picture, a thumbnail of an earlier save of the slot is removed
// rather than shown for this one.
bool write_slot_thumb(int slot) {
  char tpath[kThumbPathSize];
  if (!thumb_path(slot, tpath, sizeof(tpath))) return false;
  // A freshly composed frame comes first. If there is no compose callback, or it fails or reports
  // an unusable size, the last thumbnail taken from a presented frame is used.
  if (s_menu.compose) {
    int w = 0, h = 0;
    // The size check keeps make_thumb from reading past compose_buf: w*h, computed in 64 bits,
    // must not exceed the buffer's capacity.
    if (s_menu.compose(s_menu.compose_buf, kSnesMenuComposePixels, &w, &h) && w > 0 && h > 0 &&
        (int64_t)w * h <= kSnesMenuComposePixels) {
      make_thumb(s_menu.compose_buf, w, h, s_menu.live_thumb);
      s_menu.have_live_thumb = true;
    }
  }
  if (!s_menu.have_live_thumb) {
    remove(tpath);
    return false;
  }
  return write_thumb(tpath, s_menu.live_thumb);
}

// A failed thumbnail does not fail the save; the slot counts as saved once the snapshot is
// written. The rescan lets the panel show the new picture.
int write_slot(int slot) {
  RtlEnsureSaveDir();
  char path[kSlotPathSize];
  if (!slot_path(slot, path, sizeof(path)) || !RtlSaveSnapshot(path)) return 0;
  write_slot_thumb(slot);
  refresh_thumbs();
  return 1;
}

// In a session this only asks the netplay layer for a shared save or load, and the status reports
// the request. A peer that does not drive the menu returns without a word.
void menu_submit(bool save) {
  const int slot = s_menu.selected;
  if (in_session()) {
    if (!drives_menu()) return;
    if (save) {
      if (snes_netplay_menu_save(slot)) set_status("SAVING SLOT %02d ON EVERY PEER", slot);
      else set_status("BUSY - TRY AGAIN: SLOT %02d", slot);
      return;
    }
    // A load of an empty slot is refused here, before any peer is asked.
    if (!slot_file(slot, nullptr)) set_status("SLOT %02d IS EMPTY", slot);
    else if (snes_netplay_menu_load(slot)) set_status("LOADING SLOT %02d ON EVERY PEER", slot);
    else set_status("BUSY - TRY AGAIN: SLOT %02d", slot);
    return;
  }
  if (save) {
    RtlEnsureSaveDir();
    if (write_slot(slot)) {
      set_status("SAVED SLOT %02d", slot);
      snes_osd_push_slot_saved(slot + 1);
    } else {
      set_status("SAVE FAILED: SLOT %02d", slot);
    }
    return;
  }
  char path[kSlotPathSize];
  // slot_file is checked first, so a missing or empty file is reported as an empty slot rather
  // than as a failed load.
  if (!slot_file(slot, nullptr) || !slot_path(slot, path, sizeof(path))) {
    set_status("SLOT %02d IS EMPTY", slot);
    snes_osd_push_slot_empty(slot + 1);
  } else if (RtlLoadSnapshot(path)) {
    snes_osd_push_slot_loaded(slot + 1);
    close_menu();
  } else {
    set_status("LOAD FAILED: SLOT %02d", slot);
  }
}

// [SECTION] The picture

void draw_thumb_box(int slot, int c) {
  // Scales the 128x112 thumbnail into the 116x100 box by nearest sample: box pixel (58,50) reads
  // thumbnail pixel (64,56). c is the vertical offset of the card being drawn.
  uint32_t *p = s_menu.panel;
  const int bx = 108, by = c + 55, bw = 116, bh = 100;
  if (s_menu.have_thumb[slot]) {
    const uint32_t *t = s_menu.thumbs[slot];
    for (int y = 0; y < bh; y++)
      for (int x = 0; x < bw; x++)
        p[(by + y) * kSnesMenuW + bx + x] = t[(y * kSnesThumbH / bh) * kSnesThumbW + x * kSnesThumbW / bw] | 0xFF000000u;
  } else {
    snes_ovl_fill_rect(p, kSnesMenuW, kSnesMenuH, bx, by, bw, bh, 0xFF242A35u);
    if (slot_file(slot, nullptr)) snes_ovl_draw_text(p, kSnesMenuW, kSnesMenuH, 142, c + 98, "SAVED", 0xFF9AA3B2u, 1);
    else snes_ovl_draw_text(p, kSnesMenuW, kSnesMenuH, 142, c + 98, "NEW", 0xFF707887u, 1);
  }
  snes_ovl_stroke_rect(p, kSnesMenuW, kSnesMenuH, bx, by, bw, bh, 0xFF3A4352u);
}

// Draws the whole panel from the current state. snes_savestate_menu_overlay_image calls it only
// while dirty is 0, and it sets dirty to 1 when done.
void draw_panel(void) {
  uint32_t *p = s_menu.panel;
  const int W = kSnesMenuW, H = kSnesMenuH;
  snes_ovl_fill_rect(p, W, H, 0, 0, W, H, 0xFF0F1118u);
  snes_ovl_fill_rect(p, W, H, 0, 0, W, kSnesMenuHeaderH, kBar);
  snes_ovl_draw_text(p, W, H, 20, 12, "SAVE STATES", kGold, 2);
  snes_ovl_draw_text(p, W, H, 384, 16, "SELECT+R MENU", kHelpGrey, 1);
  // Thumbnails are rescanned lazily here after an open, a netplay show or a netplay status.
  if (!s_menu.thumbs_scanned) refresh_thumbs();

  // Three cards show slots b-1, b and b+1, and b is clamped to 1..10 so the selected slot sits on
  // the middle card except at the ends. Selected 5 gives cards 05-07 and "05-07 / 12". Selected 0
  // shows 01-03 with the first card lit, and selected 11 shows 10-12.
  int b = s_menu.selected < 1 ? 1 : s_menu.selected > 10 ? 10 : s_menu.selected;
  char text[64];
  snprintf(text, sizeof(text), "%02d-%02d / %02d", b, b + 2, kSnesMenuSlots);
  snes_ovl_draw_text(p, W, H, 20, 42, text, kDim, 1);
  for (int k = 0; k < 3; k++) {
    const int slot = b - 1 + k, c = 112 * k;
    const bool sel = slot == s_menu.selected;
    snes_ovl_fill_rect(p, W, H, 20, c + 52, 472, 106, sel ? 0xFF2B2830u : 0xFF191D27u);
    snes_ovl_stroke_rect(p, W, H, 20, c + 52, 472, 106, sel ? kGold : 0xFF303746u);
    snprintf(text, sizeof(text), "SLOT %02d", slot + 1);
    snes_ovl_draw_text(p, W, H, 32, c + 66, text, sel ? kGold : kLabel, 1);
    draw_thumb_box(slot, c);
    time_t mtime;
    struct tm tm;
    // The date comes from the save file's modification time in local time. If the file is gone or
    // the conversion fails, the card reads NEW SLOT.
    if (slot_file(slot, &mtime) && localtime_r(&mtime, &tm)) strftime(text, sizeof(text), "%Y-%m-%d %H:%M", &tm);
    else snprintf(text, sizeof(text), "NEW SLOT");
    snes_ovl_draw_text(p, W, H, 242, c + 94, text, sel ? 0xFFFFFFFFu : 0xFFB2B8C2u, 1);
    if (sel) snes_ovl_draw_text(p, W, H, 420, c + 136, "SELECT", kGold, 1);
  }

  snes_ovl_fill_rect(p, W, H, 0, 388, W, 60, kBar);
  snes_ovl_draw_button(p, W, H, 20, 398, 'A', 0xFF6BE06Bu);
  snes_ovl_draw_text(p, W, H, 44, 402, "LOAD", kLabel, 1);
  snes_ovl_draw_button(p, W, H, 116, 398, 'X', 0xFF5FA8FFu);
  snes_ovl_draw_text(p, W, H, 140, 402, "SAVE", kLabel, 1);
  snes_ovl_draw_button(p, W, H, 212, 398, 'B', 0xFFFF6B6Bu);
  snes_ovl_draw_text(p, W, H, 236, 402, "BACK", kLabel, 1);
  snes_ovl_draw_text(p, W, H, 316, 402, "UP DOWN SLOT", kDim, 1);
  snes_ovl_draw_text(p, W, H, 20, 422,
                     s_menu.mirror ? "NETPLAY: THE HOST CONTROLS THIS MENU"
                                   : "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP",
                     kHelpGrey, 1);
  if (s_menu.status[0]) snes_ovl_draw_text(p, W, H, 20, 436, s_menu.status, kGold, 1);
  s_menu.dirty = 1;
}

}  // namespace

// Reads at most kSnesThumbFileSize bytes and needs the exact size, the "STHB" tag and both
// dimensions. pixels is written only on success, so a refused file leaves the caller's buffer
// untouched.
bool snes_savestate_thumb_read(const char *path, uint32_t *pixels) {
  if (!path || !pixels) return false;
  // A thumbnail has one size; anything else in its place (a FIFO, a device,
  // a larger file) is refused unread and the slot shows no picture.
  uint8_t *bytes = nullptr;
  size_t size = 0;
  if (platform_read_regular_file(path, kSnesThumbFileSize, &bytes, &size) != kPlatformReadOk) return false;
  const bool ok = size == kSnesThumbFileSize && memcmp(bytes, "STHB", 4) == 0 && get_u32(bytes + 4) == kSnesThumbW &&
                  get_u32(bytes + 8) == kSnesThumbH;
  if (ok)
    for (int i = 0; i < kSnesThumbW * kSnesThumbH; i++) pixels[i] = get_u32(bytes + 12 + 4 * i);
  free(bytes);
  return ok;
}

// Everything is zeroed except the compose callback, which is put back so a reset does not lose it.
void snes_savestate_menu_reset(void) {
  SnesSavestateMenuCompose compose = s_menu.compose;
  memset(&s_menu, 0, sizeof(s_menu));
  s_menu.compose = compose;
}

// Opens on the press of SELECT+R: all of its bits held now and not all held in the previous pad
// word. prev_inputs is updated before any return, so snes_savestate_menu_poll_nav sees no fresh
// press of the same combination and does not close the menu at once.
int snes_savestate_menu_poll_open(uint16_t pad) {
  const uint16_t prev = s_menu.prev_inputs;
  s_menu.prev_inputs = pad;
  if ((pad & kSelectR) != kSelectR || (prev & kSelectR) == kSelectR || s_menu.open) return 0;
  // In a session, the netplay layer must accept the open request; otherwise the menu stays closed.
  if (in_session() && !snes_netplay_menu_open()) return 0;
  s_menu.open = true;
  s_menu.mirror = 0;
  s_menu.status[0] = 0;
  if (in_session()) snprintf(s_menu.status, sizeof(s_menu.status), "PAUSING EVERY PEER ON ONE FRAME...");
  s_menu.thumbs_scanned = false;
  s_menu.repeat_dir = 0;
  s_menu.dirty = 0;
  return 1;
}

bool snes_savestate_menu_is_open(void) { return s_menu.open; }
int snes_savestate_menu_selected(void) { return s_menu.selected; }
const char *snes_savestate_menu_status(void) { return s_menu.status; }

// While the menu is closed, or this peer does not drive it, the function only tracks prev_inputs,
// so presses made meanwhile are not acted on later. Each poll does at most one thing, in this
// order: close, load (A), save (X), move.
void snes_savestate_menu_poll_nav(uint16_t pad, uint64_t now_ms) {
  if (!s_menu.open || !drives_menu()) {
    s_menu.prev_inputs = pad;
    return;
  }
  const uint16_t pressed = pad & (uint16_t)~s_menu.prev_inputs;
  s_menu.prev_inputs = pad;
  // Closes on SELECT+R completed in this poll (all bits held, at least one of them new) or on a
  // fresh B.
  if (((pad & kSelectR) == kSelectR && (pressed & kSelectR)) || (pressed & kB)) {
    close_menu();
    return;
  }
  if (pressed & kA) {
    menu_submit(false);
    return;
  }
  if (pressed & kX) {
    menu_submit(true);
    return;
  }
  // Down wins when both up and down are held.
  const int dir = (pad & kDown) ? 1 : (pad & kUp) ? -1 : 0;
  if (dir == 0) {
    s_menu.repeat_dir = 0;
  } else if (dir == s_menu.repeat_dir) {
    // The signed difference keeps the comparison right if now_ms wraps around.
    if ((int64_t)(now_ms - s_menu.repeat_next) >= 0) {
      s_menu.repeat_next = now_ms + kRepeatNextMs;
      menu_move(dir);
    }
  } else {
    s_menu.repeat_dir = dir;
    s_menu.repeat_next = now_ms + kRepeatFirstMs;
    menu_move(dir);
  }
}

// '1' to '9' jump to slots 0-8 (shown 01-09), '0' to slot 9, '-' to 10 and '=' to 11. Other keys
// are ignored.
void snes_savestate_menu_handle_key(int key, bool repeat) {
  if (!drives_menu() || repeat || !s_menu.open) return;
  if (key == kKeyEscape || key == kKeyBackspace) {
    close_menu();
    return;
  }
  int slot = -1;
  if (key >= '1' && key <= '9') slot = key - '1';
  else if (key == '0') slot = 9;
  else if (key == '-') slot = 10;
  else if (key == '=') slot = 11;
  if (slot >= 0) select_slot(slot);
}

void snes_savestate_menu_close(void) { close_menu(); }

// Guarded bits are cleared from the pad, and the guard keeps only bits that are still held, so a
// button released once is let through again. With A guarded: pad A gives 0, then pad 0 clears the
// guard, and a later A passes.
uint16_t snes_savestate_menu_filter_guest_input(uint16_t pad) {
  const uint16_t out = pad & (uint16_t)~s_menu.input_guard;
  s_menu.input_guard &= pad;
  return out;
}

// Takes a thumbnail from frames presented while the menu is closed, or, in a session, before the
// shared menu is ready. Frames presented while the menu is shown are not taken.
void snes_savestate_menu_note_frame(const uint32_t *pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0) return;
  const bool take = !s_menu.open || (in_session() && !snes_netplay_menu_ready());
  if (!take) return;
  make_thumb(pixels, width, height, s_menu.live_thumb);
  s_menu.have_live_thumb = true;
}

void snes_savestate_menu_set_compose(SnesSavestateMenuCompose compose) { s_menu.compose = compose; }

// The panel is drawn only when dirty, then the panel buffer itself is handed out.
bool snes_savestate_menu_overlay_image(const uint32_t **pixels_out, int *width_out, int *height_out) {
  if (!s_menu.open) return snes_ovl_image_out(nullptr, 0, 0, pixels_out, width_out, height_out);
  if (s_menu.dirty == 0) draw_panel();
  return snes_ovl_image_out(s_menu.panel, kSnesMenuW, kSnesMenuH, pixels_out, width_out, height_out);
}

// [SECTION] Netplay-facing operations

void snes_savestate_menu_netplay_show(void) {
  // If the menu is already open, its status and repeat state are kept. In either case thumbnails
  // are rescanned and the panel redrawn, and mirror is set only on a peer that is not the host.
  if (!s_menu.open) {
    s_menu.open = true;
    s_menu.status[0] = 0;
    s_menu.repeat_dir = 0;
  }
  s_menu.thumbs_scanned = false;
  s_menu.dirty = 0;
  s_menu.mirror = snes_netplay_is_host() ? 0 : 1;
}

void snes_savestate_menu_netplay_hide(void) {
  if (s_menu.open) close_menu();
}

// Slot numbers from the netplay layer are range-checked before use.
void snes_savestate_menu_netplay_cursor(int slot) {
  if (slot < 0 || slot >= kSnesMenuSlots) return;
  s_menu.selected = slot;
  clear_status();
}

// Thumbnails are rescanned as well, so a status that follows a shared save shows the new picture.
void snes_savestate_menu_netplay_status(const char *format, int slot) {
  if (!format) return;
  set_status(format, slot);
  s_menu.thumbs_scanned = false;
}

// The rescan and redraw let an open menu show the picture at once.
bool snes_savestate_menu_write_thumbnail(int slot) {
  if (slot < 0) return false;
  bool ok = write_slot_thumb(slot);
  s_menu.thumbs_scanned = false;
  s_menu.dirty = 0;
  return ok;
}

// Only slots inside the menu's range are written.
int snes_savestate_menu_netplay_write_slot(int slot) {
  if (slot < 0 || slot >= kSnesMenuSlots) return 0;
  return write_slot(slot);
}
