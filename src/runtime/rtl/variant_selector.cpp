// In-game variant selector.
#include "runtime/rtl/variant_selector.h"

#include <cstdio>
#include <cstring>

#include "runtime/rtl/overlay.h"
#include "runtime/rtl/snes_variants.h"

namespace {

// Only bits within kPadBits take part in edge detection and guarding; bits above them always reach
// the game unchanged.
enum : uint16_t {
  kB = 1 << 0,
  kY = 1 << 1,
  kStart = 1 << 3,
  kUp = 1 << 4,
  kDown = 1 << 5,
  kLeft = 1 << 6,
  kRight = 1 << 7,
  kA = 1 << 8,
  kX = 1 << 9,
  kPadBits = 0xFFF,
  // Everything but Select, L and R: withheld while another variant is
  // highlighted, so browsing never reaches the game.
  kBrowseMask = 0x3FB,
};

enum { kMaxGroup = 32, kWramSize = 0x20000 };

// group is rebuilt every frame and sorted by selector order. guard holds buttons withheld from the
// game until they are released. prev gives press edges, frame drives the arrow blink, and the
// switch fields hold one request for take_switch.
struct Selector {
  const SnesVariant *group[kMaxGroup];
  int group_count;
  int highlight;
  int profile = 1;
  bool visible;
  uint16_t guard;
  uint16_t prev;
  uint32_t frame;
  bool switch_pending;
  const SnesVariant *switch_variant;
  int switch_profile;
};

Selector s_sel;

// Collects the variants whose selector group equals the active one's, in selector order; the group
// is empty when no variant is active. Orders 2, 1, 2 in registration order become 1, 2, 2, with
// the two 2s keeping their order.
void build_group(void) {
  s_sel.group_count = 0;
  const SnesVariant *active = snes_variant_active();
  if (!active) return;
  const uint32_t n = snes_variant_count();
  for (uint32_t i = 0; i < n && s_sel.group_count < kMaxGroup; i++) {
    const SnesVariant *v = snes_variant_at(i);
    if (strncmp(v->decl.selector_group, active->decl.selector_group, sizeof(v->decl.selector_group)) != 0) continue;
    // Insertion after every member of equal order keeps registration order.
    int at = s_sel.group_count;
    while (at > 0 && s_sel.group[at - 1]->decl.selector_order > v->decl.selector_order) {
      s_sel.group[at] = s_sel.group[at - 1];
      at--;
    }
    s_sel.group[at] = v;
    s_sel.group_count++;
  }
}

// -1 when nothing is active or the active variant fell past kMaxGroup.
int active_index(void) {
  const SnesVariant *active = snes_variant_active();
  for (int i = 0; i < s_sel.group_count; i++)
    if (s_sel.group[i] == active) return i;
  return -1;
}

void upper(char *text) {
  for (char *p = text; *p; p++)
    if (*p >= 'a' && *p <= 'z') *p = (char)(*p - 'a' + 'A');
}

}  // namespace

void snes_variant_selector_reset(void) { s_sel = Selector{}; }

// Puts the highlight and profile back on the active variant and drops any pending switch and
// guard.
void snes_variant_selector_sync(void) {
  build_group();
  int a = active_index();
  s_sel.highlight = a < 0 ? 0 : a;
  s_sel.profile = snes_variant_active_profile();
  s_sel.switch_pending = false;
  s_sel.switch_variant = nullptr;
  s_sel.guard = 0;
}

uint16_t snes_variant_selector_filter_input(uint16_t pad, const uint8_t *wram) {
  s_sel.frame++;
  build_group();
  const uint16_t now = pad & kPadBits;
  // Released buttons leave the guard, so their next press reaches the game again.
  s_sel.guard &= now;
  const uint16_t pressed = now & (uint16_t)~s_sel.prev;
  s_sel.prev = now;

  const SnesVariant *active = snes_variant_active();
  // The overlay shows only while the group has two or more members and the active variant's WRAM
  // byte holds its selector value.
  s_sel.visible = s_sel.group_count >= 2 && active && wram && active->decl.selector_wram_enabled &&
                  active->decl.selector_wram_addr < kWramSize &&
                  wram[active->decl.selector_wram_addr] == active->decl.selector_wram_value;
  const int a = active_index();
  if (!s_sel.visible) {
    if (a >= 0) s_sel.highlight = a;
    // While hidden, guarded buttons stay withheld, so a press that browsed or asked for a switch
    // never leaks into the game.
    return pad & (uint16_t)~s_sel.guard;
  }
  const int count = s_sel.group_count;
  if (s_sel.highlight >= count) s_sel.highlight = 0;
  if (pressed & (kLeft | kRight)) {
    const bool left = pressed & kLeft;
    // Wraps in both directions: with 3 members, Left from 0 gives (0 + 2) % 3 = 2.
    s_sel.highlight = (s_sel.highlight + (left ? count - 1 : 1)) % count;
    s_sel.profile = s_sel.highlight == a ? snes_variant_active_profile() : 1;
    s_sel.guard |= left ? kLeft : kRight;
  } else if (s_sel.highlight != a && (pressed & kUp)) {
    s_sel.profile = s_sel.profile <= 1 ? kSnesVariantProfiles : s_sel.profile - 1;
    s_sel.guard |= kUp;
  } else if (s_sel.highlight != a && (pressed & kDown)) {
    s_sel.profile = s_sel.profile >= kSnesVariantProfiles ? 1 : s_sel.profile + 1;
    s_sel.guard |= kDown;
  } else if (s_sel.highlight != a && (pressed & (kStart | kA))) {
    const SnesVariant *v = s_sel.group[s_sel.highlight];
    // An unusable variant only swallows the press.
    if (v->usable) {
      s_sel.switch_pending = true;
      s_sel.switch_variant = v;
      s_sel.switch_profile = s_sel.profile;
    }
    s_sel.guard |= pressed & (kStart | kA);
  } else if (s_sel.highlight != a && (pressed & (kB | kY | kX))) {
    if (a >= 0) s_sel.highlight = a;
    s_sel.profile = snes_variant_active_profile();
    s_sel.guard |= pressed & (kB | kY | kX);
  }
  if (s_sel.highlight == a) return pad & (uint16_t)~s_sel.guard;
  return pad & (uint16_t)~(s_sel.guard | kBrowseMask);
}

// Hands over a pending request once and clears it; a later request before this call replaces the
// earlier one.
int snes_variant_selector_take_switch(const SnesVariant **variant_out, int *profile_out) {
  if (!s_sel.switch_pending) return 0;
  if (variant_out) *variant_out = s_sel.switch_variant;
  if (profile_out) *profile_out = s_sel.switch_profile;
  s_sel.switch_pending = false;
  s_sel.switch_variant = nullptr;
  return 1;
}

bool snes_variant_selector_visible(void) { return s_sel.visible; }
int snes_variant_selector_highlight_index(void) { return s_sel.highlight; }
int snes_variant_selector_highlight_profile(void) { return s_sel.profile; }

void snes_variant_selector_draw(uint32_t *pixels, int pitch_bytes, int width, int height) {
  if (width <= 0 || height <= 0 || !pixels || !s_sel.visible || s_sel.highlight < 0 ||
      s_sel.highlight >= s_sel.group_count)
    return;
  const int row = pitch_bytes / 4;
  // Overlay sizes double on frames at least 512 pixels wide.
  const int s = width >= 512 ? 2 : 1;
  const SnesVariant *v = s_sel.group[s_sel.highlight];
  const bool is_active = v == snes_variant_active();
  char title[96], line[192];
  snprintf(title, sizeof(title), "%s", v->decl.display_name);
  if (is_active)
    snprintf(line, sizeof(line), "PLAYING  PROFILE %d", snes_variant_active_profile());
  else if (v->usable)
    snprintf(line, sizeof(line), "PROFILE %d/%d  A: PLAY  B: BACK", s_sel.profile, kSnesVariantProfiles);
  else
    snprintf(line, sizeof(line), "%s", v->status);
  upper(title);
  upper(line);

  snes_ovl_fill_rect(pixels, row, height, 0, 4 * s, width, 26 * s, 0xC0101018u);
  const int title_len = (int)strlen(title);
  const int tx = (width - title_len * 8 * s) / 2;
  snes_ovl_draw_text(pixels, row, height, tx, 7 * s, title, is_active ? 0xFF6BE06Bu : 0xFFF0F0F0u, s);
  // On the active variant the arrows blink, shown in every other 16-frame span; on another variant
  // they stay on.
  if (s_sel.group_count > 1 && (!is_active || (s_sel.frame / 16) % 2 == 1)) {
    snes_ovl_draw_text(pixels, row, height, tx - 16 * s, 7 * s, "<", 0xFFFFD24Du, s);
    snes_ovl_draw_text(pixels, row, height, tx + title_len * 8 * s + 8 * s, 7 * s, ">", 0xFFFFD24Du, s);
  }
  int lx = (width - (int)strlen(line) * 8 * s) / 2;
  if (lx < 0) lx = 0;
  snes_ovl_draw_text(pixels, row, height, lx, 17 * s, line,
                     is_active ? 0xFF8A8A96u : v->usable ? 0xFFF0F0F0u : 0xFFFF8A6Bu, s);
  // One marker per group member, 6*s apart and centred, with the highlighted one drawn in the
  // arrow colour.
  const int dx0 = (width - s_sel.group_count * 6 * s) / 2;
  for (int i = 0; i < s_sel.group_count; i++)
    snes_ovl_fill_rect(pixels, row, height, dx0 + i * 6 * s, 27 * s, 4 * s, 2 * s,
                       i == s_sel.highlight ? 0xFFFFD24Du : 0xFF8A8A96u);
}
