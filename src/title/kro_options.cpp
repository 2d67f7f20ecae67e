// [SECTION] Services and shared helpers
// [SECTION] Row table
// [SECTION] kro_options.ini
// [SECTION] Seeding, stepping, applying
// [SECTION] Actions
// [SECTION] Start-up
#include <SDL3/SDL.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/switches.h"
#include "runtime/rtl/savestate.h"
#include "title/kro_options_internal.h"

// [SECTION] Services and shared helpers

KroModel g_kro;
// Table of host callbacks that the menu calls through. KroOptions_InstallServices fills every
// entry, so no entry is null once this file's static initializer has run.
KroOptionsServices g_kro_svc;

namespace {

// The fallbacks do nothing, or report failure or absence, so the menu runs with no host. Reading
// settings returns -1 and leaves the record as it was. Applying returns 0, which kro_apply_all
// reads as "no restart", and commands report false.
int def_settings_read(RecompLauncherCHostConfig *) { return -1; }
int def_settings_apply(const RecompLauncherCHostConfig *) { return 0; }
// With no host, zero renderer labels and a null list are reported, so build_rows leaves out the
// Renderer row.
const char *const *def_renderer_labels(int *count) {
  if (count) *count = 0;
  return nullptr;
}
bool def_command(int) { return false; }
void def_void(void) {}
void def_restart(const char *) {}
int def_zero(void) { return 0; }
void def_set_int(int) {}
void def_set_shader(const char *) {}
bool def_gl_set(const char *) { return false; }
bool def_false(void) { return false; }
// The poll fallback leaves an empty string in any non-empty buffer and reports 0.
int def_poll(char *text, size_t size) {
  if (text && size) text[0] = 0;
  return 0;
}
bool def_ws_set(int) { return false; }
// Converts SDL's millisecond tick count to seconds, e.g. 2500 ticks gives 2.5.
double def_now(void) { return (double)SDL_GetTicks() / 1000.0; }

// Initialized by position, so each entry must sit where its member sits in KroOptionsServices.
// KroOptions_InstallServices then reads the entries by name.
const KroOptionsServices kDefaults = {
    def_settings_read, def_settings_apply, def_renderer_labels, def_command, def_void,     def_void,
    def_restart,       def_zero,           def_set_int,         def_set_shader, def_gl_set, def_false,
    def_zero,          def_void,           def_set_shader,      def_poll,    def_zero,    def_set_int,
    def_zero,          def_ws_set,         def_false,           def_now,
};

// Keeps the supplied callback unless it is null, so a host may supply only some entries.
template <typename T>
void take(T &field, T given, T fallback) {
  field = given ? given : fallback;
}

}  // namespace

// Each call rewrites every entry. A null table installs all the fallbacks, and any null entry in a
// supplied table gets its fallback. A second install with a partial table therefore drops earlier
// host entries that the new table leaves null.
void KroOptions_InstallServices(const KroOptionsServices *s) {
  const KroOptionsServices &d = kDefaults;
  if (!s) s = &d;
  take(g_kro_svc.settings_read, s->settings_read, d.settings_read);
  take(g_kro_svc.settings_apply, s->settings_apply, d.settings_apply);
  take(g_kro_svc.renderer_labels, s->renderer_labels, d.renderer_labels);
  take(g_kro_svc.command, s->command, d.command);
  take(g_kro_svc.open_launcher, s->open_launcher, d.open_launcher);
  take(g_kro_svc.request_clock_reset, s->request_clock_reset, d.request_clock_reset);
  take(g_kro_svc.request_renderer_restart, s->request_renderer_restart, d.request_renderer_restart);
  take(g_kro_svc.background_input, s->background_input, d.background_input);
  take(g_kro_svc.set_background_input, s->set_background_input, d.set_background_input);
  take(g_kro_svc.set_config_shader, s->set_config_shader, d.set_config_shader);
  take(g_kro_svc.gl_set_shader, s->gl_set_shader, d.gl_set_shader);
  take(g_kro_svc.gl_is_active, s->gl_is_active, d.gl_is_active);
  take(g_kro_svc.libra_backend, s->libra_backend, d.libra_backend);
  take(g_kro_svc.libra_install, s->libra_install, d.libra_install);
  take(g_kro_svc.libra_set_preset, s->libra_set_preset, d.libra_set_preset);
  take(g_kro_svc.libra_poll, s->libra_poll, d.libra_poll);
  take(g_kro_svc.motion_get, s->motion_get, d.motion_get);
  take(g_kro_svc.motion_set, s->motion_set, d.motion_set);
  take(g_kro_svc.widescreen_get, s->widescreen_get, d.widescreen_get);
  take(g_kro_svc.widescreen_set, s->widescreen_set, d.widescreen_set);
  take(g_kro_svc.widescreen_enabled, s->widescreen_enabled, d.widescreen_enabled);
  take(g_kro_svc.now, s->now, d.now);
}

namespace {
// The table is usable before anyone installs one.
struct InstallDefaults {
  // Runs during this file's static initialization, before any menu code can call through
  // g_kro_svc.
  InstallDefaults() { KroOptions_InstallServices(nullptr); }
} s_install_defaults;
}  // namespace

// Time comes from the installed service, so a host or a test can supply its own clock.
double kro_now(void) { return g_kro_svc.now(); }

// Formats into the fixed status buffer, cutting off text that does not fit. It stamps the time and
// gives the status a 6-second life. It marks the menu layer as not fresh so the message is drawn,
// and echoes it to stderr.
void kro_post(const char *format, ...) {
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_kro.status, sizeof g_kro.status, format, ap);
  va_end(ap);
  g_kro.status_at = kro_now();
  g_kro.status_for = 6.0;
  g_menu.layer_fresh = false;
  fprintf(stderr, "[kro] options: %s\n", g_kro.status);
}

const char *kro_status_shown(double now) {
  return g_kro.status[0] && now - g_kro.status_at < g_kro.status_for ? g_kro.status : nullptr;
}

// [SECTION] Row table

const char *const kMotionKeys[3] = {"off", "interpolate", "lowlatency"};

namespace {

// The VSync row stores these values, not the list positions, so "Off" is held as 2.
const char *const kVsyncLabels[] = {"On", "Off", "Adaptive"};
const int32_t kVsyncValues[] = {1, 2, 3};
const char *const kMotionLabels[] = {"Off", "Interpolate", "Low-latency"};
const char *const kWidescreenLabels[] = {"Off", "16:9"};
const char *const kFullscreenLabels[] = {"Windowed", "Borderless", "Exclusive"};
const char *const kAudioRateLabels[] = {"22050 Hz", "32000 Hz", "44100 Hz", "48000 Hz"};
const int32_t kAudioRateValues[] = {22050, 32000, 44100, 48000};
const char *const kSourceLabels[] = {"None", "Keyboard", "Gamepad"};

// The value at choice position i is values[i] when a values list is given, and min + i otherwise.
// max is derived from min and count.
KroOptionRow choice(int tab, const char *id, const char *label, const char *const *labels, int count,
                    const int32_t *values, int min, const char *help) {
  return KroOptionRow{id, label, help, kKroChoice, tab, labels, count, values, min, min + count - 1, 1, "", 0, 0};
}
KroOptionRow toggle(int tab, const char *id, const char *label, const char *help) {
  return KroOptionRow{id, label, help, kKroToggle, tab, nullptr, 0, nullptr, 0, 1, 1, "", 0, 0};
}
KroOptionRow range(int tab, const char *id, const char *label, int min, int max, int step, const char *suffix,
                   const char *help) {
  return KroOptionRow{id, label, help, kKroRange, tab, nullptr, 0, nullptr, min, max, step, suffix, 0, 0};
}
KroOptionRow action(int tab, const char *id, const char *label, const char *help) {
  return KroOptionRow{id, label, help, kKroAction, tab, nullptr, 0, nullptr, 0, 0, 1, "", 0, 0};
}

// Fills g_kro.rows in display order. The first argument groups each row under a tab, 0 to 5. The
// Renderer row exists only when the host lists renderers, and its value is the renderer index. The
// shader row reads g_presets.count, so the preset list must be built first.
void build_rows(void) {
  KroModel &m = g_kro;
  m.nrows = 0;
  int count = 0;
  m.renderer_labels = g_kro_svc.renderer_labels(&count);
  m.renderer_count = m.renderer_labels ? count : 0;
  auto add = [&](const KroOptionRow &r) { m.rows[m.nrows++] = r; };
  if (m.renderer_labels && count > 0)
    add(choice(0, "video.renderer", "Renderer", m.renderer_labels, count, nullptr, 0,
               "Restarts on Apply and resumes where you are. Shaders only work on the Vulkan and OpenGL renderers."));
  add(choice(0, "video.vsync", "VSync", kVsyncLabels, 3, kVsyncValues, 1,
             "On: tear-free. Off: lowest latency. Adaptive: vsync above the refresh rate, immediate below."));
  add(choice(0, "graphics.motion", "120Hz motion", kMotionLabels, 3, nullptr, 0,
             "120 Hz output with 60 Hz game logic. Needs a 100 Hz+ display."));
  add(choice(0, "graphics.widescreen", "Widescreen", kWidescreenLabels, 2, nullptr, 0,
             "Off (default) keeps the 4:3 picture with side art. 16:9 shows extra stage beside the original view; "
             "scenes whose edges would glitch stay on side art. Output is capped at 1080p and 60 fps."));
  add(toggle(0, "video.frame_blend", "Frame blend", "Blend consecutive frames (flicker transparency)."));
  add(range(0, "video.run_ahead", "Run-ahead", 0, 4, 1, "", "Frames of input latency to hide (0 = off)."));
  add(choice(1, "display.fullscreen", "Fullscreen", kFullscreenLabels, 3, nullptr, 0, "Window mode."));
  add(range(1, "display.scale", "Window scale", 1, 10, 1, "x", "Window size in SNES pixels."));
  add(toggle(1, "display.stretch", "Stretch to window", "Ignore the aspect ratio and fill the window."));
  add(toggle(1, "display.linear", "Linear filter", "Smooth scaling. Off keeps sharp pixels."));
  add(range(2, "audio.volume", "Volume", 0, 100, 5, "%", "Master volume."));
  add(choice(2, "audio.rate", "Sample rate", kAudioRateLabels, 4, kAudioRateValues, 22050,
             "Restarts on Apply and resumes where you are."));
  add(choice(3, "controls.p1", "Player 1 input", kSourceLabels, 3, nullptr, 0, "Which device drives player 1."));
  add(choice(3, "controls.p2", "Player 2 input", kSourceLabels, 3, nullptr, 0, "Which device drives player 2."));
  add(range(3, "controls.deadzone", "Stick deadzone", 0, 50, 5, "%", "How far the stick moves before it counts."));
  add(toggle(3, "controls.background", "Background input",
             "Off: controller input is ignored while the window is not focused."));
  add(action(3, "controls.bindings", "Keybinds & controller mapping",
             "Opens the launcher's controls page; Play returns here."));
  // The shader list's value is a preset index. Index 0 is saved as an empty preset, meaning off,
  // and max is the last preset index.
  KroOptionRow shader{"graphics.shader_preset", "Shader",
                      "Choose a preset: it previews live behind this panel, Apply keeps it.",
                      kKroShaderList, 4, nullptr, 0, nullptr, 0, 0, 1, "", 0, 0};
  shader.max = (int32_t)g_presets.count - 1;
  add(shader);
  // This note has no id, so it is never found by id, it seeds to 0 and it never counts as changed.
  add(KroOptionRow{nullptr, "Shaders only work on the Vulkan and OpenGL renderers.", nullptr, kKroNote, 4, nullptr, 0,
                   nullptr, 0, 0, 1, "", 0, 0});
  add(range(5, "system.slot", "Save state slot", 1, kKroSlots, 1, "", "The slot Save and Load use."));
  add(action(5, "system.save", "Save state", "Save this moment to the selected slot."));
  add(action(5, "system.load", "Load state", "Return to the state in the selected slot."));
  add(toggle(5, "system.skip_launcher", "Skip launcher at startup", "Start straight into the game."));
  add(action(5, "system.resume", "Resume", "Close this panel."));
  add(action(5, "system.reset", "Reset console", "Restart the game from power-on."));
  add(action(5, "system.quit", "Quit", "Close Thistlemoor."));
}

// A row with a null id matches no id.
bool is(const KroOptionRow &r, const char *id) { return r.id && strcmp(r.id, id) == 0; }

}  // namespace

// Linear search by id; returns null when no row has that id.
KroOptionRow *kro_row_by_id(const char *id) {
  for (int i = 0; i < g_kro.nrows; i++)
    if (is(g_kro.rows[i], id)) return &g_kro.rows[i];
  return nullptr;
}

// Only rows that hold a setting count as changed, and only when the edited value differs from the
// last seeded or applied one.
bool kro_row_changed(const KroOptionRow &row) {
  return row.kind != kKroAction && row.kind != kKroNote && row.value != row.applied;
}

int kro_changed_count(void) {
  int n = 0;
  for (int i = 0; i < g_kro.nrows; i++) n += kro_row_changed(g_kro.rows[i]);
  return n;
}

// With a values list, the value is looked up, and a value not in the list maps to position 0.
// Otherwise the offset from min is clamped into the list. For example, a fullscreen value of 5
// gives position 2, and -1 gives 0.
int kro_choice_index(const KroOptionRow &row) {
  if (row.values) {
    for (int i = 0; i < row.count; i++)
      if (row.values[i] == row.value) return i;
    return 0;
  }
  int idx = row.value - row.min;
  if (idx < 0) idx = 0;
  if (idx > row.count - 1) idx = row.count - 1;
  return idx;
}

// [SECTION] kro_options.ini

bool kro_read_key(const char *key, char *buf, size_t size) {
  // The menu's own few lines: a FIFO, a link to a device or an oversized
  // file in its place is refused, and the menu's defaults stay.
  PlatformReadStatus why;
  // The file is opened only as a regular file under the size cap. A missing file is silent, and
  // any other refusal is logged.
  FILE *f = platform_open_regular(kKroOptionsFile, &why, kKroOptionsMaxBytes);
  if (!f) {
    if (why != kPlatformReadCannotOpen)
      fprintf(stderr, "[kro] %s %s; not read\n", kKroOptionsFile, platform_read_status_text(why, 0));
    return false;
  }
  // Every line is scanned rather than stopping at the first match, so a later duplicate key
  // overrides an earlier one.
  size_t klen = strlen(key);
  char line[1200];
  bool found = false;
  while (fgets(line, sizeof line, f)) {
    // The key is the line's whole name: "StateSlotOld" is another key than
    // "StateSlot", so only blanks may stand between the name and the "=".
    if (strncmp(line, key, klen) != 0) continue;
    const char *eq = line + klen;
    while (*eq == ' ' || *eq == '\t') eq++;
    if (*eq != '=') continue;
    const char *v = eq + 1;
    while (*v == ' ' || *v == '\t') v++;
    // Trailing newline, carriage return and space characters are cut, but tabs are not. For
    // example, "StateSlot = 3 \r\n" yields "3".
    size_t n = strlen(v);
    while (n > 0 && (v[n - 1] == '\n' || v[n - 1] == '\r' || v[n - 1] == ' ')) n--;
    // With size 0 the call only reports whether the key is present. Otherwise the value is cut to
    // size - 1 bytes and always terminated.
    if (size) {
      size_t k = n < size - 1 ? n : size - 1;
      memcpy(buf, v, k);
      buf[k] = 0;
    }
    found = true;  // the last matching line wins
  }
  fclose(f);
  return found;
}

// Rewrites all four keys from the current live state at once, so saving one setting also stores
// the current value of the others. A motion mode outside 0..2 is written as "off". Preset 0, or an
// index past the list, is written as empty.
void kro_save_choice(void) {
  int mode = g_kro_svc.motion_get();
  if (mode < 0 || mode > 2) mode = 0;
  const char *preset = g_presets.current > 0 && (size_t)g_presets.current < g_presets.count
                           ? g_presets.ids[g_presets.current]
                           : "";
  char text[2048];
  int n = snprintf(text, sizeof text,
                   "# Written by the in-game options menu (F12 or Escape / gamepad Guide). Edit there.\n"
                   "# ShaderPreset: slang/<preset below shaders/slang/libretro/presets> or\n"
                   "# glsl/<preset below shaders/presets>, without the extension (empty = off)\n"
                   "ShaderPreset = %s\n"
                   "# MotionMode: off | interpolate | lowlatency (needs a 100 Hz+ display)\n"
                   "MotionMode = %s\n"
                   "# StateSlot: the slot Save State / Load State use (1-%d)\n"
                   "StateSlot = %d\n"
                   "# Widescreen: off | 16:9 (default off keeps 4:3 with side art)\n"
                   "Widescreen = %s\n",
                   preset, kMotionKeys[mode], kKroSlots, g_kro.slot,
                   g_kro_svc.widescreen_enabled() ? "16:9" : "off");
  // A failed or cut-off format writes nothing, and the file keeps what it had.
  if (n < 0 || (size_t)n >= sizeof text) return;
  // A crash or a full disk mid-write must not leave a cut file behind: write
  // a flushed temporary file and rename it over. Unwritable: not stored.
  platform_write_file_atomic(kKroOptionsFile, text, (size_t)n);
}

// "16:9", "on" and "1" switch widescreen on, and any other value switches it off. A missing key or
// unreadable file leaves widescreen as it is.
void kro_apply_widescreen_key(void) {
  char v[1200];
  if (!kro_read_key("Widescreen", v, sizeof v)) return;
  int on = strcmp(v, "16:9") == 0 || strcmp(v, "on") == 0 || strcmp(v, "1") == 0;
  if (!g_kro_svc.widescreen_set(on)) fprintf(stderr, "[qor] widescreen: the setting could not be applied\n");
}

// [SECTION] Seeding, stepping, applying

namespace {

// Reads the launcher settings record into g_kro.ls and marks it valid even when the read reports
// failure. Fields the host does not fill then read as zero.
void read_block(void) {
  // Zero exactly the record the launcher pins, whatever its size is.
  memset(&g_kro.ls, 0, sizeof g_kro.ls);
  g_kro_svc.settings_read(&g_kro.ls);
  g_kro.ls_valid = true;
}

// Maps a row id to its field in the settings record. A VSync outside 1..3 reads as 1. An audio
// rate other than 22050, 32000 or 48000 reads as 44100, e.g. 96000 shows as 44100. Unknown ids
// read 0.
int32_t block_value(const char *id) {
  const RecompLauncherCHostConfig &b = g_kro.ls;
  if (!strcmp(id, "video.renderer")) return b.RendererIndex;
  if (!strcmp(id, "video.vsync")) return b.VSync >= 1 && b.VSync <= 3 ? b.VSync : 1;
  if (!strcmp(id, "video.frame_blend")) return b.FrameBlend ? 1 : 0;
  if (!strcmp(id, "video.run_ahead")) return b.RunAhead;
  if (!strcmp(id, "display.fullscreen")) return b.Fullscreen;
  if (!strcmp(id, "display.scale")) return b.WindowScale;
  if (!strcmp(id, "display.stretch")) return b.IgnoreAspectRatio ? 1 : 0;
  if (!strcmp(id, "display.linear")) return b.LinearFiltering ? 1 : 0;
  if (!strcmp(id, "audio.volume")) return b.Volume;
  if (!strcmp(id, "audio.rate"))
    return b.AudioFreq == 22050 || b.AudioFreq == 32000 || b.AudioFreq == 48000 ? b.AudioFreq : 44100;
  if (!strcmp(id, "controls.p1")) return b.SourceP1;
  if (!strcmp(id, "controls.p2")) return b.SourceP2;
  if (!strcmp(id, "controls.deadzone")) return b.Deadzone;
  if (!strcmp(id, "system.skip_launcher")) return b.SkipLauncher ? 1 : 0;
  return 0;
}

// Stores an edited row value into the record. The one deadzone row sets both players' deadzones,
// and unknown ids change nothing.
void block_write(const char *id, int32_t v) {
  RecompLauncherCHostConfig &b = g_kro.ls;
  if (!strcmp(id, "video.renderer")) b.RendererIndex = v;
  else if (!strcmp(id, "video.vsync")) b.VSync = v;
  else if (!strcmp(id, "video.frame_blend")) b.FrameBlend = v;
  else if (!strcmp(id, "video.run_ahead")) b.RunAhead = v;
  else if (!strcmp(id, "display.fullscreen")) b.Fullscreen = v;
  else if (!strcmp(id, "display.scale")) b.WindowScale = v;
  else if (!strcmp(id, "display.stretch")) b.IgnoreAspectRatio = v;
  else if (!strcmp(id, "display.linear")) b.LinearFiltering = v;
  else if (!strcmp(id, "audio.volume")) b.Volume = v;
  else if (!strcmp(id, "audio.rate")) b.AudioFreq = v;
  else if (!strcmp(id, "controls.p1")) b.SourceP1 = v;
  else if (!strcmp(id, "controls.p2")) b.SourceP2 = v;
  else if (!strcmp(id, "controls.deadzone")) b.Deadzone = b.DeadzoneP2 = v;
  else if (!strcmp(id, "system.skip_launcher")) b.SkipLauncher = v;
}

}  // namespace

// Sets value and applied to the same live value, so afterwards no row counts as changed. Rows
// backed by a service read it directly. Other rows with an id read the settings record, which is
// fetched again here once, at the first row that needs it. Actions and notes get 0.
void kro_seed_rows(void) {
  g_kro.ls_valid = false;
  for (int i = 0; i < g_kro.nrows; i++) {
    KroOptionRow &r = g_kro.rows[i];
    int32_t v = 0;
    if (is(r, "graphics.motion")) v = g_kro_svc.motion_get();
    else if (is(r, "graphics.widescreen")) v = g_kro_svc.widescreen_get();
    else if (is(r, "graphics.shader_preset")) v = g_presets.current;
    else if (is(r, "controls.background")) v = g_kro_svc.background_input() ? 1 : 0;
    else if (is(r, "system.slot")) v = g_kro.slot;
    else if (r.id && r.kind != kKroAction) {
      if (!g_kro.ls_valid) read_block();
      v = block_value(r.id);
    }
    r.applied = r.value = v;
  }
}

// Choices move by list position. With wrap, a step before the first position goes to the last and
// a step past the end goes to the first; without wrap, the position is clamped. For example, audio
// at 48000 (position 3) stepped +1 with wrap becomes 22050. Toggles flip whatever delta is. Ranges
// move by delta times step and are clamped, so volume 95 plus one step of 5 is 100 and stays 100.
// The shader list always wraps and previews each preset live.
void kro_step_value(KroOptionRow *r, int delta, bool wrap) {
  switch (r->kind) {
    case kKroChoice: {
      int n = kro_choice_index(*r) + delta;
      if (wrap && n < 0) n = r->count - 1;
      if (n < 0) n = 0;
      if (n >= r->count) n = wrap ? 0 : r->count - 1;
      r->value = r->values ? r->values[n] : r->min + n;
      break;
    }
    case kKroToggle:
      r->value = r->value == 0 ? 1 : 0;
      break;
    case kKroRange: {
      int v = r->value + delta * r->step;
      if (v < r->min) v = r->min;
      if (v > r->max) v = r->max;
      r->value = v;
      break;
    }
    case kKroShaderList: {
      int n = r->value + delta;
      int count = (int)g_presets.count;
      if (n < 0) n = count - 1;
      if (n >= count) n = 0;
      r->value = n;
      kro_presets_preview(n);
      break;
    }
    default:
      break;
  }
  g_menu.layer_fresh = false;
}

// Applies only rows that differ from their applied value. Service-backed rows take effect at once,
// and motion, widescreen and slot are also saved to the options file. Record-backed rows are
// gathered into g_kro.ls and handed to the host in one call, whose non-zero result means the host
// restarts. The shader preset is applied last, and only when no restart follows. The rows are then
// re-seeded so nothing counts as changed.
void kro_apply_all(void) {
  int changed = kro_changed_count();
  if (changed == 0 || g_kro.nrows == 0) {
    kro_post("Nothing to apply");
    return;
  }
  // Makes sure the record holds the host's current settings before edited fields are written over
  // it, so fields the menu leaves alone are passed back unchanged.
  if (!g_kro.ls_valid) read_block();
  int new_preset = -1;
  bool commit = false;
  for (int i = 0; i < g_kro.nrows; i++) {
    KroOptionRow &r = g_kro.rows[i];
    if (!kro_row_changed(r)) continue;
    if (is(r, "graphics.shader_preset")) {
      new_preset = r.value;
    } else if (is(r, "graphics.motion")) {
      g_kro_svc.motion_set(r.value);
      g_kro_svc.request_clock_reset();
      kro_save_choice();
    } else if (is(r, "graphics.widescreen")) {
      if (!g_kro_svc.widescreen_set(r.value))
        fprintf(stderr, "[qor] widescreen: the setting could not be applied\n");
      kro_save_choice();
    } else if (is(r, "controls.background")) {
      g_kro_svc.set_background_input(r.value);
    } else if (is(r, "system.slot")) {
      g_kro.slot = r.value;
      kro_save_choice();
    } else if (r.id) {
      block_write(r.id, r.value);
      commit = true;
    }
  }
  bool restart = false;
  if (new_preset >= 0) {
    // The chosen preset is made current and saved before the settings commit, so the file holds it
    // even when the host restarts.
    g_presets.current = new_preset;
    kro_save_choice();
  }
  if (commit) {
    restart = g_kro_svc.settings_apply(&g_kro.ls) != 0;
    // The next seed reads back the settings the host actually kept.
    g_kro.ls_valid = false;
  }
  // When a restart follows, the preset is only recorded as current and saved, not applied now.
  if (new_preset >= 0 && !restart) kro_presets_apply(new_preset);
  kro_seed_rows();
  if (restart) kro_post("Applied: restarting (resumes where you are)");
  else if (new_preset > 0 && !kro_presets_can_show(new_preset)) return;
  else kro_post("Applied %d change%s", changed, changed == 1 ? "" : "s");
}

// [SECTION] Actions

void kro_run_action(KroOptionRow *r) {
  if (!r->id) return;
  // r must point into g_kro.rows; its index is what the reset and quit confirmation compares.
  int row_index = (int)(r - g_kro.rows);
  if (is(*r, "system.resume")) {
    kro_close_menu();
  } else if (is(*r, "system.save")) {
    // The save command is chosen by adding the slot to a base number. Its result decides which
    // message is posted.
    if (g_kro_svc.command(44 + g_kro.slot))
      kro_post("Saved state to slot %d", g_kro.slot);
    else
      kro_post("Could not save to slot %d; the slot keeps what it had", g_kro.slot);
  } else if (is(*r, "system.load")) {
    char path[1024];
    // The path helper takes a zero-based slot, so slot 1 is passed as 0.
    RtlSaveSlotPath(g_kro.slot - 1, path, sizeof path);
    // "Is there a state": the reader's check, which never waits on a FIFO.
    PlatformReadStatus slot = platform_check_regular(path);
    // Three outcomes follow. A file that exists but is refused is reported. A readable file is
    // loaded. A file that cannot be opened counts as an empty slot.
    if (slot != kPlatformReadOk && slot != kPlatformReadCannotOpen) {
      fprintf(stderr, "[kro] options: state slot %d: %s %s\n", g_kro.slot, path, platform_read_status_text(slot, 0));
      kro_post("Slot %d cannot be loaded: its file %s", g_kro.slot, platform_read_status_text(slot, 0));
    } else if (slot == kPlatformReadOk) {
      // A refused state leaves the game where it was: the menu stays open
      // and says so.
      if (g_kro_svc.command(24 + g_kro.slot)) {
        fprintf(stderr, "[kro] options: loaded state slot %d\n", g_kro.slot);
        kro_close_menu();
      } else {
        fprintf(stderr, "[kro] options: state slot %d could not be loaded\n", g_kro.slot);
        kro_post("Could not load slot %d; the game goes on where it was", g_kro.slot);
      }
    } else {
      kro_post("Slot %d is empty", g_kro.slot);
    }
  } else if (is(*r, "controls.bindings")) {
    kro_close_menu();
    g_kro_svc.open_launcher();
  } else if (is(*r, "system.reset") || is(*r, "system.quit")) {
    double now = kro_now();
    // A second press on the same row within kKroConfirmSeconds of the first carries out the
    // action. A press on the other of reset or quit starts a new confirmation, because its row
    // index differs.
    if (g_kro.confirm_row == row_index && now - g_kro.confirm_at <= kKroConfirmSeconds) {
      g_kro.confirm_row = -1;
      kro_close_menu();
      if (is(*r, "system.reset")) {
        g_kro_svc.command(66);
      } else {
        // Quitting pushes SDL_EVENT_QUIT into the event queue instead of exiting here.
        SDL_Event quit{};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
      }
    } else {
      g_kro.confirm_row = row_index;
      g_kro.confirm_at = now;
      kro_post(is(*r, "system.reset") ? "Press again to reset the console" : "Press again to quit");
      // The prompt is false once a press no longer confirms: it leaves with the
      // confirmation rather than with the longer life of other statuses.
      g_kro.status_for = kKroConfirmSeconds;
    }
  }
}

// [SECTION] Start-up

namespace {

// The motion mode comes from the file, and the switch overrides it when it names a valid mode.
// Unknown text leaves mode at -1, so the service keeps its current mode.
void read_file_values(void) {
  char v[1200];
  int mode = -1;
  if (kro_read_key("MotionMode", v, sizeof v)) {
    for (int i = 0; i < 3; i++)
      if (!strcmp(v, kMotionKeys[i])) mode = i;
  }
  if (const char *env = switch_get(Switch::KRO_MOTION)) {
    for (int i = 0; i < 3; i++)
      if (!strcmp(env, kMotionKeys[i])) mode = i;
  }
  if (mode >= 0) g_kro_svc.motion_set(mode);

  kro_apply_widescreen_key();

  // A slot that is non-numeric (strtol yields 0) or outside 1..kKroSlots is ignored, and the slot
  // stays as it was, 1 at start-up.
  if (kro_read_key("StateSlot", v, sizeof v)) {
    long slot = strtol(v, nullptr, 10);
    if (slot >= 1 && slot <= kKroSlots) g_kro.slot = (int)slot;
  }

  // The shader preset switch takes precedence over the file, and with neither an empty name is
  // looked up. A name that is not found is logged and falls back to index 0, meaning off.
  const char *name = switch_get(Switch::KRO_SHADER_PRESET);
  if (!name) name = kro_read_key("ShaderPreset", v, sizeof v) ? v : "";
  int index = kro_presets_find(name);
  if (index < 0) {
    fprintf(stderr, "[kro] shader preset '%s' not found\n", name);
    index = 0;
  }
  g_presets.current = index;

  int m = g_kro_svc.motion_get();
  // Entry 0 stands for off, so the count printed leaves it out.
  fprintf(stderr, "[kro] %zu shader presets; startup shader=%s motion=%s slot=%d\n", g_presets.count - 1,
          index > 0 ? g_presets.ids[index] : "Off", kMotionKeys[m >= 0 && m <= 2 ? m : 0], g_kro.slot);
}

}  // namespace

// Runs once. Presets are built before the file values, because preset lookup by name needs the
// list. They are also built before the rows, because the shader row's max is taken from the list.
// The slot defaults to 1 before the file may change it.
void KroOptions_Init(void) {
  if (g_kro.initialized) return;
  g_kro.initialized = true;
  g_kro.slot = 1;
  g_kro.confirm_row = -1;
  kro_presets_build();
  read_file_values();
  build_rows();
}

// Calls Init if it has not run yet, then installs the preset backend and clears any configured
// shader before choosing the start-up shader. A GLSL preset's path is copied into a buffer held in
// g_presets, so the pointer handed over stays valid after this call. A slang preset goes to the
// backend and is marked as waiting.
void KroOptions_AfterConfig(void) {
  KroOptions_Init();
  g_kro_svc.libra_install();
  g_kro_svc.set_config_shader(nullptr);
  int cur = g_presets.current;
  if (cur > 0 && (size_t)cur < g_presets.count) {
    if (g_presets.kinds[cur] == kKroPresetGlsl) {
      snprintf(g_presets.start_glsl, sizeof g_presets.start_glsl, "%s", g_presets.paths[cur]);
      g_kro_svc.set_config_shader(g_presets.start_glsl);
    } else if (g_presets.kinds[cur] == kKroPresetSlang) {
      g_kro_svc.libra_set_preset(g_presets.paths[cur]);
      g_presets.shader_waiting = cur;
    }
  }
  // The live preview starts on the preset that is active.
  g_presets.preview = cur;
}

// Zeroes the menu model and the menu state, then restores the fields whose idle value is not zero,
// such as -1 for "no row" or "none held". The installed services are left as they are.
void KroOptions_ResetForTests(void) {
  memset(&g_kro, 0, sizeof g_kro);
  g_kro.slot = 1;
  g_kro.confirm_row = -1;
  memset(&g_menu, 0, sizeof g_menu);
  g_menu.list_top = -1;
  g_menu.held = -1;
  g_menu.hl_y = g_menu.tab_x = -1.0f;
  g_menu.open_at = -2;
  g_menu.close_after = -1;
  g_menu.last_key_present = -1;
  kro_presets_reset();
  kro_draw_reset();
}
