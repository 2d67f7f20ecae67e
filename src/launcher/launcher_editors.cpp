// [SECTION] Setting editors: each row changes one field of the working
// settings by a fixed rule, and its label operation shows it.
#include <cstdio>

#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"

using namespace lm;

namespace {

// Cycle order for the window width. Next steps 960→1280→1600→1920 and back to 960, and a width not
// in the table becomes 1280.
const int kWindowWidths[4] = {960, 1280, 1600, 1920};
// Audio rates in cycle order. 48000 wraps to 32040, and any rate not listed becomes 32000.
const int kRates[4] = {32040, 32000, 44100, 48000};
// Targets for frame interpolation. 0 means follow the display refresh, which the label shows as
// "Display refresh". An unlisted value becomes 90 on the next cycle.
const int kInterpRates[6] = {0, 90, 120, 144, 165, 240};
// Rewind depths in cycle order. On a cycle an unlisted depth becomes 100, but the label and
// restore_defaults show or store 50 for it.
const int kRewindDepths[4] = {50, 100, 150, 200};
// Rewind intervals in cycle order. On a cycle an unlisted value becomes 30, while the label and
// restore_defaults use 15.
const int kRewindIntervals[6] = {1, 4, 8, 12, 15, 30};
// Labels used when the host gives no aspect list, indexed by DisplayAspect clamped to 0..2.
// Entries 1 and 2 are only reachable when bits 0 and 1 of aspect_mask are set.
const char *const kAspectLabels[3] = {"4:3 (Native)", "16:9 (Widescreen)", "21:9 (Ultrawide)"};
const char *const kFullscreenLabels[3] = {"Off", "Borderless", "Exclusive"};
// Indexed by QualityPreset. 1–4 are the selectable presets, 5 marks settings edited away from the
// applied preset, and 0 has an empty label.
const char *const kQualityLabels[6] = {"", "Low", "Medium", "High", "Ultra", "Custom"};
// Indexed directly by the Antialiasing value 0..8. The values 2, 4 and 8 show a sample count, and
// every other in-range nonzero value reads "On".
const char *const kAaLabels[9] = {"Off", "On", "2x", "On", "4x", "On", "On", "On", "8x"};
// Screen kind names used when the profile gives none; ScreenKind is clamped to 0..3 to index them.
const char *const kDefaultScreenKinds[4] = {"Raw", "CRT", "Composite", "Trinitron"};

// The texts the label operations return: one buffer per label, each valid
// until that label is asked for again.
struct {
  // Each label is written with snprintf bounded by its own field size, so an over-long text is cut
  // off rather than spilling into the next field.
  char scale[16];
  char ws_cells[16];
  char window_size[32];
  char supersampling[8];
  char interp_fps[16];
  char freq[24];
  char deadzone_pct[8];
  char rewind_depth[8];
  char rewind_interval[8];
} s_labels;

// Linear scan that returns the position of the first match, or -1 when the value is absent.
template <size_t N>
int IndexOf(const int (&table)[N], int v) {
  for (size_t i = 0; i < N; i++)
    if (table[i] == v)
      return (int)i;
  return -1;
}

// Next entry of a cycle table; a value outside it becomes `other`.
template <size_t N>
int Next(const int (&table)[N], int v, int other) {
  // Example: Next(kWindowWidths, 1920, 1280) finds index 3, and (3+1)%4 = 0 gives 960;
  // Next(kWindowWidths, 1000, 1280) finds nothing and returns 1280.
  int i = IndexOf(table, v);
  return i < 0 ? other : table[(i + 1) % N];
}

// A host-supplied list of aspect names takes precedence over aspect_mask in every aspect and
// view-mode operation.
bool HasAspectList(const LauncherModel *m) { return m->aspect_options && m->aspect_option_count > 0; }
// AdaptiveView counts only on hosts that offer it, so a leftover flag elsewhere changes neither
// cycling nor labels.
bool AdaptiveOn(const LauncherModel *m) { return m->adaptive_view_offered && m->settings.AdaptiveView; }
bool HasIds(const LauncherModel *m) { return m->renderer_ids && m->renderer_count > 0; }
bool HasLabels(const LauncherModel *m) { return m->renderer_labels && m->renderer_count > 0; }
bool IrLists(const LauncherModel *m) {
  return m->internal_resolution_offered && m->internal_resolution_count > 0;
}
// Preset p is allowed when bit p-1 of quality_mask is set. For example, mask 0b0101 allows presets
// 1 and 3, and presets 0 and 5 are never selectable.
bool QualityAvailable(const LauncherModel *m, int preset) {
  return preset >= 1 && preset <= 4 && (m->quality_mask & (1 << (preset - 1)));
}

}  // namespace

// [SECTION] Display rows

int launcher_model_cycle_scale(LauncherModel *m) {
  int s = m->settings.WindowScale;
  // Steps 1→2→…→6 and wraps to 1. A stored 0 or negative scale also restarts at 1, e.g. 3→4 and
  // 6→1.
  m->settings.WindowScale = s >= 6 || s <= 0 ? 1 : s + 1;
  return m->settings.WindowScale;
}
void launcher_model_set_scale(LauncherModel *m, int scale) { m->settings.WindowScale = Clamp(scale, 1, 6); }
const char *launcher_model_scale_label(const LauncherModel *m) {
  // Shows at least "1x" even when the stored scale is 0 or negative.
  snprintf(s_labels.scale, sizeof(s_labels.scale), "%dx", m->settings.WindowScale < 1 ? 1 : m->settings.WindowScale);
  return s_labels.scale;
}

void launcher_model_toggle_filter(LauncherModel *m) {
  m->settings.LinearFiltering = !m->settings.LinearFiltering;
  // Linear and sharp scaling exclude each other only on hosts that offer the scaling filter;
  // elsewhere SharpScaling is left untouched.
  if (m->settings.LinearFiltering && m->scaling_filter_offered)
    m->settings.SharpScaling = 0;
}
void launcher_model_cycle_scaling_filter(LauncherModel *m) {
  if (!m->scaling_filter_offered)
    return;
  RecompLauncherCHostConfig &c = m->settings;
  // Three-state cycle: Nearest → Linear → Sharp → Nearest. The label checks SharpScaling first, so
  // if both flags are set it reads "Sharp fractional" and the next cycle clears both.
  if (c.SharpScaling) {
    c.SharpScaling = 0;
    c.LinearFiltering = 0;
  } else if (c.LinearFiltering) {
    c.LinearFiltering = 0;
    c.SharpScaling = 1;
  } else {
    c.LinearFiltering = 1;
  }
}
const char *launcher_model_scaling_filter_label(const LauncherModel *m) {
  return m->settings.SharpScaling ? "Sharp fractional" : m->settings.LinearFiltering ? "Linear" : "Nearest";
}
void launcher_model_toggle_affine_filter(LauncherModel *m) {
  if (m->affine_filter_offered)
    m->settings.AffineFilter = !m->settings.AffineFilter;
}
void launcher_model_toggle_frame_blend(LauncherModel *m) {
  if (m->frame_blend_offered)
    m->settings.FrameBlend = !m->settings.FrameBlend;
}
void launcher_model_set_run_ahead(LauncherModel *m, int frames) {
  // RunAhead stays within 0–4, the same range restore_defaults enforces.
  if (m->run_ahead_offered)
    m->settings.RunAhead = Clamp(frames, 0, 4);
}
void launcher_model_toggle_widescreen(LauncherModel *m) {
  if (m->widescreen_offered)
    m->settings.Widescreen = !m->settings.Widescreen;
}
void launcher_model_toggle_adaptive_view(LauncherModel *m) {
  if (m->adaptive_view_offered)
    m->settings.AdaptiveView = !m->settings.AdaptiveView;
}

// The cycle takes one of three shapes. With no aspect choices it goes Native → 16:9 fixed →
// Adaptive; with a host list it steps through the entries and then goes to Adaptive; with only a
// mask it goes 0 → 1 → 2, skipping unoffered ones, and then to Adaptive. Adaptive is skipped when
// it is not offered.
void launcher_model_cycle_view_mode(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  bool list = HasAspectList(m);
  bool choices = list || m->aspect_mask;
  // Leaving Adaptive returns to the first position: Widescreen is cleared when there are no
  // choices, and DisplayAspect becomes 0 otherwise.
  if (AdaptiveOn(m)) {
    c.AdaptiveView = 0;
    if (!choices)
      c.Widescreen = 0;
    else
      c.DisplayAspect = 0;
    return;
  }
  if (!choices) {
    // With widescreen offered, Native goes to 16:9. From 16:9 (or when widescreen is not offered)
    // it drops back to Native and switches to Adaptive if that is offered.
    if (m->widescreen_offered && !c.Widescreen) {
      c.Widescreen = 1;
    } else {
      c.Widescreen = 0;
      if (m->adaptive_view_offered)
        c.AdaptiveView = 1;
    }
    return;
  }
  if (list) {
    // With 3 entries, DisplayAspect 2 gives 3, which fails the first test, so the cycle goes to
    // Adaptive or back to 0. A stored -1 steps to 0.
    if (c.DisplayAspect + 1 < m->aspect_option_count && c.DisplayAspect + 1 >= 0)
      c.DisplayAspect++;
    else if (m->adaptive_view_offered)
      c.AdaptiveView = 1;
    else
      c.DisplayAspect = 0;
    return;
  }
  // Example: aspect_mask 2 (ultrawide only) and DisplayAspect 0 gives next 2. From 2, next stays
  // -1, so the cycle goes to Adaptive or back to 0.
  int next = -1;
  if (c.DisplayAspect <= 0)
    next = (m->aspect_mask & 1) ? 1 : (m->aspect_mask & 2) ? 2 : -1;
  else if (c.DisplayAspect == 1)
    next = (m->aspect_mask & 2) ? 2 : -1;
  if (next >= 0)
    c.DisplayAspect = next;
  else if (m->adaptive_view_offered)
    c.AdaptiveView = 1;
  else
    c.DisplayAspect = 0;
}

const char *launcher_model_view_mode_label(const LauncherModel *m) {
  // A null model reads as "Native".
  if (!m)
    return "Native";
  if (AdaptiveOn(m))
    return "Adaptive";
  if (HasAspectList(m)) {
    // Clamping keeps the index inside the host list, and a null entry reads as an empty string.
    const char *s = m->aspect_options[Clamp(m->settings.DisplayAspect, 0, m->aspect_option_count - 1)];
    return s ? s : "";
  }
  if (!m->aspect_mask)
    return m->settings.Widescreen ? "16:9 fixed" : "Native";
  // A mask is present, so one of the three fixed labels is used.
  return kAspectLabels[Clamp(m->settings.DisplayAspect, 0, 2)];
}

const char *launcher_model_aspect_label(const LauncherModel *m) {
  if (HasAspectList(m)) {
    const char *s = m->aspect_options[Clamp(m->settings.DisplayAspect, 0, m->aspect_option_count - 1)];
    return s ? s : "";
  }
  return kAspectLabels[Clamp(m->settings.DisplayAspect, 0, 2)];
}

// Kind 0 is always offered and kinds 1 and 2 follow the mask bits; any other kind is false. The
// host aspect list is not consulted.
bool launcher_model_aspect_offered(const LauncherModel *m, int kind) {
  if (kind == 0)
    return true;
  if (kind == 1)
    return (m->aspect_mask & 1) != 0;
  if (kind == 2)
    return (m->aspect_mask & 2) != 0;
  return false;
}

void launcher_model_cycle_aspect(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  // In Adaptive mode with any fullscreen setting, the aspect row does nothing.
  if (AdaptiveOn(m) && c.Fullscreen != 0)
    return;
  if (HasAspectList(m)) {
    // Example with 3 entries: 0→1→2→0, and a negative value jumps to 1. With only 1 entry that
    // jump gives 1, which the next check turns back into 0.
    c.DisplayAspect = c.DisplayAspect < 0 ? 1 : (c.DisplayAspect + 1) % m->aspect_option_count;
    if (c.DisplayAspect >= m->aspect_option_count)
      c.DisplayAspect = 0;
    return;
  }
  // Both bits set: 0→1→2→0. Ultrawide only: 0→2→0. Wide only: 0→1→0. Any other stored value
  // returns to 0, and with neither bit set nothing changes.
  bool wide = m->aspect_mask & 1, ultra = m->aspect_mask & 2;
  if (wide && ultra)
    c.DisplayAspect = c.DisplayAspect == 0 ? 1 : c.DisplayAspect == 1 ? 2 : 0;
  else if (ultra)
    c.DisplayAspect = c.DisplayAspect == 0 ? 2 : 0;
  else if (wide)
    c.DisplayAspect = c.DisplayAspect == 0 ? 1 : 0;
}

void launcher_model_cycle_display_layout(LauncherModel *m) {
  // Clamping first makes an out-of-range layout restart sensibly: with 3 layouts a stored 7 clamps
  // to 2 and wraps to 0. With no layouts nothing changes.
  if (m->display_layout_count > 0)
    m->settings.DisplayLayout = (Clamp(m->settings.DisplayLayout, 0, m->display_layout_count - 1) + 1) %
                                m->display_layout_count;
}
const char *launcher_model_display_layout_label(const LauncherModel *m) {
  if (m->display_layout_count <= 0)
    return "Default";
  const char *s = m->display_layout_names[Clamp(m->settings.DisplayLayout, 0, m->display_layout_count - 1)];
  return s ? s : "Default";
}

void launcher_model_ws_cells_delta(LauncherModel *m, int delta) {
  // No-op unless a profile exists and it enables the cells feature.
  if (!m->profile || !m->profile->features[kLauncherFeatureWsCells])
    return;
  // A stored 0 stands for the default of 8 cells, so 0 with delta -1 becomes 7. The result always
  // lies in 1..16.
  int v = m->settings.WsCells == 0 ? 8 : m->settings.WsCells;
  m->settings.WsCells = Clamp(v + delta, 1, 16);
}
const char *launcher_model_ws_cells_label(const LauncherModel *m) {
  int v = m->settings.WsCells == 0 ? 8 : Clamp(m->settings.WsCells, 1, 16);
  snprintf(s_labels.ws_cells, sizeof(s_labels.ws_cells), "%d cells", v);
  return s_labels.ws_cells;
}

int launcher_model_cycle_window_size(LauncherModel *m) {
  m->settings.WindowWidth = Next(kWindowWidths, m->settings.WindowWidth, 1280);
  return m->settings.WindowWidth;
}
const char *launcher_model_window_size_label(const LauncherModel *m) {
  // Height is derived from the aspect. Width 1280 with aspect 1 gives 1280*9/16 = 720; with aspect
  // 0 it gives 960; with aspect 2 it gives 11520/21 = 548 after integer division. A width of 0 or
  // less is shown as 960.
  int w = m->settings.WindowWidth <= 0 ? 960 : m->settings.WindowWidth;
  int aspect = Clamp(m->settings.DisplayAspect, 0, 2);
  int h = aspect == 2 ? w * 9 / 21 : aspect == 1 ? w * 9 / 16 : w * 3 / 4;
  snprintf(s_labels.window_size, sizeof(s_labels.window_size), "%d \xC3\x97 %d", w, h);
  return s_labels.window_size;
}

int launcher_model_cycle_fullscreen(LauncherModel *m) {
  int f = m->settings.Fullscreen;
  // Off → Borderless → Exclusive → Off; a negative value goes to Borderless.
  m->settings.Fullscreen = f < 0 ? 1 : f >= 2 ? 0 : f + 1;
  return m->settings.Fullscreen;
}
const char *launcher_model_fullscreen_label(const LauncherModel *m) {
  return kFullscreenLabels[Clamp(m->settings.Fullscreen, 0, 2)];
}
void launcher_model_set_fullscreen(LauncherModel *m, int mode) { m->settings.Fullscreen = Clamp(mode, 0, 2); }
int launcher_model_toggle_fullscreen(LauncherModel *m) {
  // The quick toggle only distinguishes off from on, so Exclusive (or any nonzero value) goes to
  // Off and Off goes to Borderless.
  m->settings.Fullscreen = m->settings.Fullscreen == 0 ? 1 : 0;
  return m->settings.Fullscreen;
}

// [SECTION] Renderer and quality rows

int launcher_model_renderer_count(const LauncherModel *m) {
  // With ids, the count is renderer_count (0 if not positive). With labels only, a non-positive
  // count falls back to 2. With neither, the two built-in renderers are counted.
  if (!m)
    return 0;
  if (m->renderer_ids)
    return m->renderer_count > 0 ? m->renderer_count : 0;
  if (m->renderer_labels)
    return m->renderer_count > 0 ? m->renderer_count : 2;
  return 2;
}
bool launcher_model_renderer_offered(const LauncherModel *m) {
  // When ids are given but their count is 0, the row is hidden even if renderer_offered is set.
  return m->renderer_offered && (!m->renderer_ids || m->renderer_count > 0);
}
const char *launcher_model_renderer_id(const LauncherModel *m) { return m ? m->settings.Renderer : ""; }
void launcher_model_set_renderer_id(LauncherModel *m, const char *id) {
  if (!m->renderer_offered || !HasIds(m) || !id)
    return;
  char want[64];
  Copy(want, id);
  // The first matching id wins and sets both the index and the name. An unknown id leaves the
  // settings unchanged.
  for (int i = 0; i < m->renderer_count; i++)
    if (m->renderer_ids[i] && strcmp(m->renderer_ids[i], want) == 0) {
      m->settings.RendererIndex = i;
      Copy(m->settings.Renderer, m->renderer_ids[i]);
      return;
    }
}
void launcher_model_set_renderer(LauncherModel *m, int index) {
  if (!m->renderer_offered)
    return;
  int count = launcher_model_renderer_count(m);
  if (count <= 0)
    return;
  // An out-of-range index is clamped, e.g. count 2 and index 5 gives 1. Without ids the stored
  // name becomes empty.
  index = Clamp(index, 0, count - 1);
  m->settings.RendererIndex = index;
  Copy(m->settings.Renderer, HasIds(m) ? m->renderer_ids[index] : "");
}
void launcher_model_toggle_renderer(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  // With ids the name follows the index. With labels only, the index advances alone. Otherwise it
  // toggles between 0 and 1.
  if (HasIds(m)) {
    c.RendererIndex = (Clamp(c.RendererIndex, 0, m->renderer_count - 1) + 1) % m->renderer_count;
    Copy(c.Renderer, m->renderer_ids[c.RendererIndex]);
  } else if (HasLabels(m)) {
    c.RendererIndex = (Clamp(c.RendererIndex, 0, m->renderer_count - 1) + 1) % m->renderer_count;
  } else {
    c.RendererIndex = c.RendererIndex == 0 ? 1 : 0;
  }
}
const char *launcher_model_renderer_label_at(const LauncherModel *m, int index) {
  if (HasIds(m)) {
    if (index < 0 || index >= m->renderer_count)
      return "";
    // A null or empty label falls back to the id.
    if (m->renderer_labels && m->renderer_labels[index] && m->renderer_labels[index][0])
      return m->renderer_labels[index];
    return m->renderer_ids[index] ? m->renderer_ids[index] : "";
  }
  if (HasLabels(m)) {
    if (index < 0 || index >= m->renderer_count)
      return "";
    return m->renderer_labels[index] ? m->renderer_labels[index] : "";
  }
  // The profile labels are read at position 0 or 1, and any nonzero index uses position 1.
  if (m->profile && m->profile->renderer_labels)
    return m->profile->renderer_labels[index == 0 ? 0 : 1];
  return index == 0 ? "Software" : "OpenGL";
}
const char *launcher_model_renderer_label(const LauncherModel *m) {
  int index = m->settings.RendererIndex;
  if (HasIds(m) || HasLabels(m))
    index = Clamp(index, 0, m->renderer_count - 1);
  return launcher_model_renderer_label_at(m, index);
}
const char *launcher_model_renderer_note(const LauncherModel *m) { return m->renderer_note; }

void launcher_model_set_vsync(LauncherModel *m, int mode) {
  // Modes follow the label: 1 On, 2 Off, 3 Adaptive. Other values are ignored.
  if (m->vsync_offered && mode >= 1 && mode <= 3)
    m->settings.VSync = mode;
}
void launcher_model_cycle_vsync(LauncherModel *m) {
  if (!m->vsync_offered)
    return;
  int v = m->settings.VSync;
  // On → Off → Adaptive → On; any unknown value goes to Off.
  m->settings.VSync = v == 1 ? 2 : v == 2 ? 3 : v == 3 ? 1 : 2;
}
void launcher_model_toggle_vsync(LauncherModel *m) {
  if (m->vsync_offered)
    m->settings.VSync = m->settings.VSync == 2 ? 1 : 2;
}
const char *launcher_model_vsync_label(const LauncherModel *m) {
  // Every value other than 2 and 3 reads "On".
  return m->settings.VSync == 2 ? "Off" : m->settings.VSync == 3 ? "Adaptive" : "On";
}
bool launcher_model_render_pipeline_offered(const LauncherModel *m) {
  // The pipeline row appears only while renderer index 1 is selected, which is also the index that
  // set_shader_path forces.
  return m->render_pipeline_offered && m->settings.RendererIndex == 1;
}
bool launcher_model_render_pipeline_children_enabled(const LauncherModel *m) {
  return launcher_model_render_pipeline_offered(m) && m->settings.RenderThread;
}

bool launcher_model_quality_offered(const LauncherModel *m) {
  // Only the low four bits, for presets 1–4, count, and an apply callback is required.
  return (m->quality_mask & 0xF) && m->quality_apply_callback;
}
const char *launcher_model_quality_label(int index) { return index >= 0 && index <= 5 ? kQualityLabels[index] : ""; }
void launcher_model_quality_select(LauncherModel *m, int preset) {
  if (!QualityAvailable(m, preset) || !m->quality_apply_callback)
    return;
  // The callback rewrites the settings first. Only then are the preset recorded and the snapshot
  // taken, so the baseline that quality_track compares against includes the preset's values.
  m->quality_apply_callback(preset, &m->settings);
  m->settings.QualityPreset = preset;
  m->settings.QualityBase = preset;
  m->quality_baseline = m->settings;
  m->quality_baseline_valid = true;
}
void launcher_model_quality_redetect(LauncherModel *m) {
  if (!launcher_model_quality_offered(m) || !m->quality_detect_callback)
    return;
  // A detected preset outside 1..4 is ignored. A valid one is stored and applied like a manual
  // selection.
  int preset = m->quality_detect_callback(m);
  if (preset < 1 || preset > 4)
    return;
  m->quality_detected = preset;
  launcher_model_quality_select(m, preset);
}
void launcher_model_quality_track(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  // Once the preset is Custom (5), this check fails, so later edits keep it Custom without
  // comparing again.
  if (!launcher_model_quality_offered(m) || c.QualityPreset < 1 || c.QualityPreset > 4)
    return;
  // With no baseline yet, the first call only records the current settings.
  if (!m->quality_baseline_valid) {
    m->quality_baseline = c;
    m->quality_baseline_valid = true;
    return;
  }
  const RecompLauncherCHostConfig &b = m->quality_baseline;
  // Only these quality fields are compared; edits to other settings keep the preset.
  bool changed = c.InternalResolution != b.InternalResolution || c.Supersampling != b.Supersampling ||
                 c.DynamicResolution != b.DynamicResolution || c.DynamicResolutionMin != b.DynamicResolutionMin ||
                 c.RenderThread != b.RenderThread || c.PresentThread != b.PresentThread ||
                 c.FrameGeneration != b.FrameGeneration || c.Antialiasing != b.Antialiasing ||
                 c.TextureFilter != b.TextureFilter || c.FmvFilter != b.FmvFilter ||
                 c.GeometryCorrection != b.GeometryCorrection || c.PerspectiveTexturing != b.PerspectiveTexturing ||
                 c.FrameInterp != b.FrameInterp || c.InterpFps != b.InterpFps;
  // Any difference turns the preset into Custom and keeps the preset it came from in QualityBase.
  if (changed) {
    c.QualityBase = c.QualityPreset;
    c.QualityPreset = 5;
  }
}

bool launcher_model_internal_resolution_offered(const LauncherModel *m) { return IrLists(m); }
int launcher_model_internal_resolution_count(const LauncherModel *m) {
  return IrLists(m) ? m->internal_resolution_count : 0;
}
const char *launcher_model_internal_resolution_label_at(const LauncherModel *m, int index) {
  if (!IrLists(m) || index < 0 || index >= m->internal_resolution_count)
    return "";
  return m->internal_resolution_labels[index] ? m->internal_resolution_labels[index] : "";
}
int launcher_model_internal_resolution_index(const LauncherModel *m) {
  // Returns the index of the first value equal to the current setting, or -1 when none matches;
  // the label then reads empty.
  for (int i = 0; IrLists(m) && i < m->internal_resolution_count; i++)
    if (m->internal_resolution_values[i] == m->settings.InternalResolution)
      return i;
  return -1;
}
const char *launcher_model_internal_resolution_label(const LauncherModel *m) {
  int i = launcher_model_internal_resolution_index(m);
  return i < 0 ? "" : launcher_model_internal_resolution_label_at(m, i);
}
void launcher_model_set_internal_resolution(LauncherModel *m, int index) {
  // Stores the value from the values table, not the index itself.
  if (IrLists(m) && index >= 0 && index < m->internal_resolution_count)
    m->settings.InternalResolution = m->internal_resolution_values[index];
}
const char *launcher_model_internal_resolution_note(const LauncherModel *m) {
  return IrLists(m) ? m->internal_resolution_note : nullptr;
}

void launcher_model_cycle_supersampling(LauncherModel *m) {
  // A stored 0 counts as 1. The cycle is 1→2→3→4→1, and negative or larger values restart at 1,
  // e.g. 0 → 2.
  int s = m->settings.Supersampling == 0 ? 1 : m->settings.Supersampling;
  m->settings.Supersampling = s >= 4 || s < 1 ? 1 : s + 1;
}
const char *launcher_model_supersampling_label(const LauncherModel *m) {
  int s = m->settings.Supersampling;
  if (s <= 1)
    return "1x";
  // Values above 4 are shown as 4x.
  snprintf(s_labels.supersampling, sizeof(s_labels.supersampling), "%dx", s > 4 ? 4 : s);
  return s_labels.supersampling;
}
void launcher_model_cycle_aa(LauncherModel *m) {
  int a = m->settings.Antialiasing;
  // 0 → 2 → 4 → 8 → 0; any other value returns to 0.
  m->settings.Antialiasing = a == 0 ? 2 : a == 2 ? 4 : a == 4 ? 8 : 0;
}
const char *launcher_model_aa_label(const LauncherModel *m) {
  int a = m->settings.Antialiasing;
  // Values above 8 read "On" and negative values read "Off", so the table is only indexed within
  // 0..8.
  if (a > 8)
    return "On";
  return a < 0 ? "Off" : kAaLabels[a];
}
void launcher_model_toggle_texture_filter(LauncherModel *m) { m->settings.TextureFilter = !m->settings.TextureFilter; }
const char *launcher_model_texture_filter_label(const LauncherModel *m) {
  return m->settings.TextureFilter ? "Bilinear" : "Nearest";
}
void launcher_model_cycle_fmv_filter(LauncherModel *m) {
  if (!m->fmv_filter_offered)
    return;
  int f = m->settings.FmvFilter;
  // 1 → 2 → 3 → 4 → 1; 0 or any other value goes to 1. Value 4 reads "Bicubic" through the default
  // case.
  m->settings.FmvFilter = f >= 1 && f <= 3 ? f + 1 : 1;
}
const char *launcher_model_fmv_filter_label(const LauncherModel *m) {
  switch (m->settings.FmvFilter) {
    case 1: return "Nearest";
    case 2: return "Bilinear";
    case 3: return "Sharp";
    default: return "Bicubic";
  }
}
void launcher_model_set_shader_path(LauncherModel *m, const char *path) {
  if (!m->shader_offered)
    return;
  Copy(m->settings.Shader, path);
  // A non-empty path forces OutputMethod 2 and renderer index 1. The name is the second id when
  // there are at least two ids, and empty otherwise. Clearing the path leaves these values as they
  // are.
  if (m->settings.Shader[0]) {
    m->settings.OutputMethod = 2;
    m->settings.RendererIndex = 1;
    Copy(m->settings.Renderer, m->renderer_ids && m->renderer_count >= 2 ? m->renderer_ids[1] : "");
  }
}
void launcher_model_clear_shader_path(LauncherModel *m) {
  if (m->shader_offered)
    m->settings.Shader[0] = 0;
}
int launcher_model_toggle_geometry_correction(LauncherModel *m) {
  m->settings.GeometryCorrection = !m->settings.GeometryCorrection;
  return m->settings.GeometryCorrection;
}
void launcher_model_toggle_perspective_texturing(LauncherModel *m) {
  m->settings.PerspectiveTexturing = !m->settings.PerspectiveTexturing;
}
bool launcher_model_geometry_correction_inert(const LauncherModel *m) {
  // With internal-resolution lists, the check uses the resolution value 1; otherwise it uses
  // supersampling below 2. In both cases it is true only while geometry correction is on.
  if (IrLists(m))
    return m->settings.GeometryCorrection && m->settings.InternalResolution == 1;
  return m->settings.GeometryCorrection && m->settings.Supersampling < 2;
}
int launcher_model_cycle_screen_kind(LauncherModel *m) {
  // Uses the profile's kind count when it has names, otherwise the 4 default kinds.
  int kinds = m->profile && m->profile->screen_kinds && m->profile->screen_kind_count > 0
                  ? m->profile->screen_kind_count : 4;
  int k = m->settings.ScreenKind;
  if (k < 0) {
    // A negative kind jumps to 1, or to 0 when only one kind exists.
    m->settings.ScreenKind = 1 % kinds;
    return m->settings.ScreenKind == 0;
  }
  // Returns 1 exactly when the cycle wrapped to the first kind, e.g. with 4 kinds 3→0 returns 1.
  m->settings.ScreenKind = (k + 1) % kinds;
  return m->settings.ScreenKind == 0 ? 1 : 0;
}
const char *launcher_model_screen_kind_label(const LauncherModel *m) {
  if (m->profile && m->profile->screen_kinds && m->profile->screen_kind_count > 0)
    return m->profile->screen_kinds[Clamp(m->settings.ScreenKind, 0, m->profile->screen_kind_count - 1)];
  return kDefaultScreenKinds[Clamp(m->settings.ScreenKind, 0, 3)];
}
void launcher_model_toggle_scanlines(LauncherModel *m) {
  if (!m->scanlines_offered)
    return;
  m->settings.Scanlines = !m->settings.Scanlines;
  // Turning scanlines on with a stored strength of 0 sets 50, so they never start invisible.
  if (m->settings.Scanlines && m->settings.ScanlineStrength == 0)
    m->settings.ScanlineStrength = 50;
}
void launcher_model_set_scanline_strength_pct(LauncherModel *m, int pct) {
  if (m->scanlines_offered)
    m->settings.ScanlineStrength = Clamp(pct, 1, 100);
}
int launcher_model_scanline_strength_pct(const LauncherModel *m) {
  if (!m)
    return 50;
  int s = m->settings.ScanlineStrength;
  // Values outside 1..100 read as 50.
  return s >= 1 && s <= 100 ? s : 50;
}
int launcher_model_toggle_frame_interp(LauncherModel *m) {
  m->settings.FrameInterp = !m->settings.FrameInterp;
  return m->settings.FrameInterp;
}
int launcher_model_cycle_interp_fps(LauncherModel *m) {
  // 0 → 90 → 120 → 144 → 165 → 240 → 0.
  m->settings.InterpFps = Next(kInterpRates, m->settings.InterpFps, 90);
  return m->settings.InterpFps;
}
const char *launcher_model_interp_fps_label(const LauncherModel *m) {
  if (m->settings.InterpFps == 0)
    return "Display refresh";
  snprintf(s_labels.interp_fps, sizeof(s_labels.interp_fps), "%d fps", m->settings.InterpFps);
  return s_labels.interp_fps;
}

// [SECTION] Audio, system and rewind rows

void launcher_model_cycle_freq(LauncherModel *m) { m->settings.AudioFreq = Next(kRates, m->settings.AudioFreq, 32000); }
const char *launcher_model_freq_label(const LauncherModel *m) {
  // Shows the stored rate as it is, even when it is not one of the cycle rates.
  snprintf(s_labels.freq, sizeof(s_labels.freq), "%d Hz", m->settings.AudioFreq);
  return s_labels.freq;
}
void launcher_model_volume_delta(LauncherModel *m, int delta) {
  m->settings.Volume = Clamp(m->settings.Volume + delta, 0, 100);
}
// The assignment yields the new 0/1 value, which is returned.
int launcher_model_toggle_spu_hq(LauncherModel *m) { return m->settings.SpuHq = !m->settings.SpuHq; }
int launcher_model_toggle_skip_fmv(LauncherModel *m) { return m->settings.SkipFmv = !m->settings.SkipFmv; }
int launcher_model_toggle_turbo_loads(LauncherModel *m) { return m->settings.TurboLoads = !m->settings.TurboLoads; }
void launcher_model_cycle_language(LauncherModel *m) {
  if (m->language_count > 0)
    m->settings.Language = (Clamp(m->settings.Language, 0, m->language_count - 1) + 1) % m->language_count;
}
const char *launcher_model_language_label(const LauncherModel *m) {
  if (m->language_count <= 0)
    return "";
  const char *s = m->language_names[Clamp(m->settings.Language, 0, m->language_count - 1)];
  return s ? s : "";
}
int launcher_model_cycle_deadzone_pct(LauncherModel *m) {
  // Rounds down to a multiple of 5 and steps once, e.g. 12 → 10 + 5 = 15, and 50 → 55, which wraps
  // to 0. Both players' deadzones are set to the same value.
  int v = Clamp(m->settings.Deadzone, 0, 50);
  v = v - v % 5 + 5;
  if (v > 50)
    v = 0;
  m->settings.Deadzone = m->settings.DeadzoneP2 = v;
  return v;
}
const char *launcher_model_deadzone_pct_label(const LauncherModel *m) {
  // Only the first player's deadzone is shown, clamped to 0..50.
  snprintf(s_labels.deadzone_pct, sizeof(s_labels.deadzone_pct), "%d%%", Clamp(m->settings.Deadzone, 0, 50));
  return s_labels.deadzone_pct;
}
void launcher_model_toggle_rewind_enabled(LauncherModel *m) {
  if (m->rewind_offered)
    m->settings.Enabled = !m->settings.Enabled;
}
void launcher_model_cycle_rewind_depth(LauncherModel *m) {
  if (m->rewind_offered)
    m->settings.Depth = Next(kRewindDepths, m->settings.Depth, 100);
}
const char *launcher_model_rewind_depth_label(const LauncherModel *m) {
  // An unlisted depth is shown as 50.
  int depth = IndexOf(kRewindDepths, m->settings.Depth) >= 0 ? m->settings.Depth : 50;
  snprintf(s_labels.rewind_depth, sizeof(s_labels.rewind_depth), "%d", depth);
  return s_labels.rewind_depth;
}
void launcher_model_cycle_rewind_interval(LauncherModel *m) {
  if (m->rewind_offered)
    m->settings.Interval = Next(kRewindIntervals, m->settings.Interval, 30);
}
const char *launcher_model_rewind_interval_label(const LauncherModel *m) {
  // An unlisted interval is shown as 15.
  int interval = IndexOf(kRewindIntervals, m->settings.Interval) >= 0 ? m->settings.Interval : 15;
  snprintf(s_labels.rewind_interval, sizeof(s_labels.rewind_interval), "%d", interval);
  return s_labels.rewind_interval;
}

// [SECTION] Defaults

bool launcher_model_can_restore_defaults(const LauncherModel *m) { return m && m->has_defaults; }
// Restoring takes two steps: a request sets restore_confirm, and restore_defaults or cancel clears
// it.
void launcher_model_request_restore_defaults(LauncherModel *m) {
  if (m->has_defaults)
    m->restore_confirm = true;
}
void launcher_model_cancel_restore_defaults(LauncherModel *m) { m->restore_confirm = false; }
void launcher_model_restore_defaults(LauncherModel *m) {
  if (!m->has_defaults)
    return;
  // The whole working settings are replaced by the defaults, then normalized: an unlisted depth
  // becomes 50, an interval of 30 or an unlisted one becomes 15, and RunAhead is clamped to 0..4.
  m->settings = m->defaults;
  if (IndexOf(kRewindDepths, m->settings.Depth) < 0)
    m->settings.Depth = 50;
  if (m->settings.Interval == 30 || IndexOf(kRewindIntervals, m->settings.Interval) < 0)
    m->settings.Interval = 15;
  m->settings.RunAhead = Clamp(m->settings.RunAhead, 0, 4);
  m->restore_confirm = false;
}
