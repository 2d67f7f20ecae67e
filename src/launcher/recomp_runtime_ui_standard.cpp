// The standard settings menu: the items most hosts offer, picked from a
// fixed catalogue by mask bits, followed by the host's own items.
#include <cstdlib>
#include <cstring>

#include "launcher/recomp_runtime_ui.h"
#include "launcher/recomp_runtime_ui_internal.h"

namespace {

// These label arrays are indexed by choice value, so their lengths must equal the matching
// catalogue entries' label_count.
const char *const kFullscreenChoices[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kTextureFilterChoices[] = {"Nearest", "Linear"};
const char *const kFmvFilterChoices[] = {"Nearest", "Bilinear", "Sharp", "Bicubic"};

// Tells which host descriptor field, if any, overrides a catalogue entry's maximum or choice list.
enum Max { kFixed, kWindowScale, kResolutionScale, kStateSlot, kViewMode };

// bit is the item_mask bit that selects the entry. The fields from id to step copy straight into
// the created item.
struct StandardItem {
  uint64_t bit;
  const char *id, *section, *label, *help;
  int32_t kind, minimum, maximum, step;
  Max max_from;  // a maximum the host chooses, or kFixed
  const char *const *labels;
  uint64_t label_count;
  const char *prompt;  // two-press confirmation
};

// Short aliases so each catalogue entry fits on two lines.
const int32_t T = kRecompRuntimeUiToggle, R = kRecompRuntimeUiRange, C = kRecompRuntimeUiChoice,
              A = kRecompRuntimeUiAction;

// Selected entries are created in this order, so this table fixes each section's item order. Bit
// 0x80000 selects two entries, dimming and opacity.
const StandardItem kCatalogue[] = {
    {0x1, "display.fullscreen", "Display", "Fullscreen", "Choose windowed or fullscreen output.", C, 0, 2, 1, kFixed,
     kFullscreenChoices, 3, nullptr},
    {0x2, "display.window_scale", "Display", "Window scale", "Resize the window in native-size steps.", R, 1, 8, 1,
     kWindowScale, nullptr, 0, nullptr},
    {0x4, "display.view_mode", "Display", "View mode", "Native, fixed widescreen, or live window aspect.", C, 0, 2, 1,
     kViewMode, nullptr, 0, nullptr},
    {0x8, "display.widescreen_hud", "Display", "Edge HUD", "Anchor status groups to widescreen edges.", T, 0, 1, 1,
     kFixed, nullptr, 0, nullptr},
    {0x80000, "display.menu_dim", "Display", "Game dimming", "How dark the game gets behind a menu.", R, 0, 100, 10,
     kFixed, nullptr, 0, nullptr},
    {0x80000, "display.menu_opacity", "Display", "Menu opacity", "How solid the menus' backgrounds are.", R, 0, 100, 10,
     kFixed, nullptr, 0, nullptr},
    {0x10, "graphics.integer_scale", "Graphics", "Integer scaling", "Snap output to whole native-pixel multiples.", T, 0,
     1, 1, kFixed, nullptr, 0, nullptr},
    {0x20, "graphics.linear_filter", "Graphics", "Linear filter", "Smooth the final game image.", T, 0, 1, 1, kFixed,
     nullptr, 0, nullptr},
    {0x40, "graphics.texture_filter", "Graphics", "Texture filtering", "Choose nearest or linear sampling.", C, 0, 1, 1,
     kFixed, kTextureFilterChoices, 2, nullptr},
    {0x10000, "graphics.fmv_filter", "Graphics", "FMV filtering", "Choose how full-motion video is scaled up.", C, 0, 3,
     1, kFixed, kFmvFilterChoices, 4, nullptr},
    {0x80, "graphics.resolution_scale", "Graphics", "Resolution scale", "Set the internal rendering resolution.", R, 1,
     8, 1, kResolutionScale, nullptr, 0, nullptr},
    {0x100, "graphics.color_correction", "Graphics", "Color correction", "Use display-aware handheld color correction.",
     T, 0, 1, 1, kFixed, nullptr, 0, nullptr},
    {0x200, "graphics.lcd_ghosting", "Graphics", "LCD ghosting", "Simulate the original LCD response.", T, 0, 1, 1,
     kFixed, nullptr, 0, nullptr},
    {0x400, "audio.enabled", "Audio", "Audio", "Enable or mute game audio output.", T, 0, 1, 1, kFixed, nullptr, 0,
     nullptr},
    {0x800, "audio.volume", "Audio", "Volume", "Set the in-game mixer volume.", R, 0, 100, 5, kFixed, nullptr, 0,
     nullptr},
    {0x1000, "system.resume", "System", "Resume game", "Close settings and return to the game.", A, 0, 0, 0, kFixed,
     nullptr, 0, nullptr},
    {0x200000, "system.state_slot", "System", "State slot", "The slot Save state and Load state use.", R, 1, 10, 1,
     kStateSlot, nullptr, 0, nullptr},
    {0x2000, "system.save_state", "System", "Save state", "Save the current state.", A, 0, 0, 0, kFixed, nullptr, 0,
     nullptr},
    {0x4000, "system.load_state", "System", "Load state", "Load the current state slot.", A, 0, 0, 0, kFixed, nullptr, 0,
     nullptr},
    {0x100000, "system.pause_in_menu", "System", "Pause in menu", "Hold the game while a menu is open.", T, 0, 1, 1,
     kFixed, nullptr, 0, nullptr},
    {0x8000, "system.reset", "System", "Reset game", "Reset the emulated machine.", A, 0, 0, 0, kFixed, nullptr, 0,
     nullptr},
    {0x20000, "system.return_to_launcher", "System", "Return to launcher",
     "Close the game, open the launcher. Press twice.", A, 0, 0, 0, kFixed, nullptr, 0, "Press again for the launcher"},
    {0x40000, "system.quit", "System", "Quit game", "Close the game. Press twice.", A, 0, 0, 0, kFixed, nullptr, 0,
     "Press again to quit"},
};

// Treats 0 and negative host values as unset: a window_scale_max of 0 becomes 8.
int32_t OrDefault(int32_t value, int32_t fallback) { return value < 1 ? fallback : value; }

}  // namespace

extern "C" RecompRuntimeUi *recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc *desc) {
  // Returns null for a null descriptor, an overflowing item count, an empty result or any failed
  // allocation.
  if (!desc)
    return nullptr;
  const uint64_t mask = desc->item_mask;
  const uint64_t extra = desc->extra_items ? desc->extra_item_count : 0;
  // Bits without a standard item only make the array larger.
  uint64_t room = (uint64_t)__builtin_popcountll(mask) + ((mask & kRecompRuntimeUiStdMenuBackdrop) ? 1 : 0);
  // Rejects extra counts for which (room + extra) * sizeof(RecompRuntimeUiItem) would exceed
  // SIZE_MAX, before room is increased.
  if (extra > SIZE_MAX / sizeof(RecompRuntimeUiItem) - room)
    return nullptr;
  room += extra;
  if (room == 0)
    return nullptr;

  // calloc zeroes every item, so unset fields such as choice_values start as null or 0.
  RecompRuntimeUiItem *items = (RecompRuntimeUiItem *)calloc((size_t)room, sizeof(RecompRuntimeUiItem));
  const char **prompts = nullptr;
  const char **view_labels = nullptr;
  int32_t *view_values = nullptr;
  bool ok = items != nullptr;
  if (ok && (mask & (kRecompRuntimeUiStdReturnToLauncher | kRecompRuntimeUiStdQuit))) {
    // Prompts are indexed by item position, one per slot. Slots left null by calloc mark items
    // that need no second press.
    prompts = (const char **)calloc((size_t)room, sizeof(const char *));
    ok = prompts != nullptr;
  }
  uint64_t view_count = 0;
  // Native (value 0) is always listed; fixed (1) and adaptive (2) join only when their option bits
  // are set. Values keep their numbers when an entry is skipped: adaptive alone gives labels
  // {Native, Adaptive} with values {0, 2}.
  if (ok && (mask & kRecompRuntimeUiStdViewMode)) {
    view_labels = (const char **)calloc(3, sizeof(const char *));
    view_values = (int32_t *)calloc(3, sizeof(int32_t));
    ok = view_labels && view_values;
    if (ok) {
      view_labels[0] = desc->native_label ? desc->native_label : "Native";
      view_values[view_count++] = 0;
      if (desc->view_mode_options & kRecompRuntimeUiViewFixed) {
        view_labels[view_count] = desc->fixed_label ? desc->fixed_label : "16:9 fixed";
        view_values[view_count++] = 1;
      }
      if (desc->view_mode_options & kRecompRuntimeUiViewAdaptive) {
        view_labels[view_count] = desc->adaptive_label ? desc->adaptive_label : "Adaptive";
        view_values[view_count++] = 2;
      }
    }
  }

  uint64_t n = 0;
  if (ok) {
    // n counts filled slots and grows only for selected catalogue entries, so items stay packed
    // without gaps.
    for (const StandardItem &s : kCatalogue) {
      if (!(mask & s.bit))
        continue;
      RecompRuntimeUiItem &it = items[n];
      it.id = s.id;
      it.section = s.section;
      it.label = s.label;
      it.help = s.help;
      it.kind = s.kind;
      it.minimum = s.minimum;
      it.maximum = s.maximum;
      it.step = s.step;
      it.choice_labels = s.labels;
      it.choice_count = s.label_count;
      // The host's value replaces the catalogue maximum here. For view mode the choice arrays
      // built above replace the labels.
      switch (s.max_from) {
        case kWindowScale: it.maximum = OrDefault(desc->window_scale_max, 8); break;
        case kResolutionScale: it.maximum = OrDefault(desc->resolution_scale_max, 8); break;
        case kStateSlot: it.maximum = OrDefault(desc->state_slot_max, 10); break;
        case kViewMode:
          it.choice_labels = view_labels;
          it.choice_values = view_values;
          it.choice_count = view_count;
          break;
        case kFixed: break;
      }
      if (s.prompt)
        prompts[n] = s.prompt;
      n++;
    }
    // Host items are copied by value after the standard ones, so any pointers they hold are not
    // copied.
    for (uint64_t i = 0; i < extra; i++)
      items[n++] = desc->extra_items[i];
  }

  RecompRuntimeUi *menu = nullptr;
  // n can be 0 even when room is not, if every set bit lacks a catalogue entry and there are no
  // extra items.
  if (ok && n > 0) {
    // Copies the host's base descriptor and replaces only its item list, so the theme, title and
    // other fields pass through unchanged.
    RecompRuntimeUiDesc base = desc->base;
    base.items = items;
    base.item_count = n;
    menu = recomp_runtime_ui_create(&base);
  }
  // Every buffer is freed on any failure; free ignores the null ones.
  if (!menu) {
    free(items);
    free(prompts);
    free(view_labels);
    free(view_values);
    return nullptr;
  }
  // From here the menu holds these arrays, so this function must not free them on success.
  menu->owned_items = items;
  menu->owned_view_labels = view_labels;
  menu->owned_view_values = view_values;
  menu->owned_prompts = prompts;
  return menu;
}
