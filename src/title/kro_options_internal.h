// State and helpers the options menu's modules share: the model (rows,
// status, settings block), the input state, the preset list and the
// drawing's up-to-date flag. One record per concern, file-static in its
// owning module; main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "title/launcher_records.h"
#include "title/kro_options.h"

enum KroOptionKind : int32_t { kKroChoice = 0, kKroToggle, kKroRange, kKroAction, kKroShaderList, kKroNote };

struct KroOptionRow {
  const char *id;  // null on the note row
  const char *label;
  const char *help;  // may be null
  int32_t kind;
  int32_t tab;
  const char *const *choices;
  int32_t count;
  const int32_t *values;  // null: choice i has the value min + i
  int32_t min, max, step;
  const char *suffix;
  int32_t applied;
  int32_t value;
};

constexpr int kKroMaxRows = 26;
constexpr int kKroTabs = 6;
constexpr int kKroSlots = 10;

struct KroModel {
  KroOptionRow rows[kKroMaxRows];
  int nrows;
  const char *const *renderer_labels;
  int renderer_count;
  int slot;
  RecompLauncherCHostConfig ls;
  bool ls_valid;
  char status[256];
  double status_at;
  double status_for;  // seconds the status stays on the footer
  int confirm_row;
  double confirm_at;
  bool initialized;
};

struct KroMenu {
  bool open;
  bool list;
  int list_sel;
  double list_moved_at;
  int list_top;
  int tab, focus;
  int held;
  double held_next;
  bool last_pad;
  double opened_at;
  float hl_y, tab_x;
  bool layer_fresh;  // the drawn layer matches the state
  // Scripted test.
  long open_at;      // -2 not read yet, -1 none
  long close_after;  // -1 none
  char test_keys[256];
  size_t test_key_pos;
  bool has_test_keys;
  long modal_presents;
  long last_key_present;
  bool sim_seen;
};

enum KroPresetKind : int32_t { kKroPresetOff = 0, kKroPresetSlang = 1, kKroPresetGlsl = 2 };
constexpr int kKroMaxPresets = 1024;

struct KroPresets {
  const char *paths[kKroMaxPresets + 2];
  const char *labels[kKroMaxPresets + 2];
  const char *ids[kKroMaxPresets + 2];
  int32_t kinds[kKroMaxPresets + 2];
  size_t count;
  int current;
  int preview;
  int shader_waiting;
  int preview_waiting;
  char start_glsl[1100];
  char switch_glsl[1100];
};

extern KroModel g_kro;
extern KroMenu g_menu;
extern KroPresets g_presets;
extern KroOptionsServices g_kro_svc;

constexpr const char *kKroOptionsFile = "kro_options.ini";
// The menu writes a dozen lines; a file past this is not one of them.
constexpr uint64_t kKroOptionsMaxBytes = 1u << 20;
extern const char *const kMotionKeys[3];

double kro_now(void);
void kro_post(const char *format, ...) __attribute__((format(printf, 1, 2)));
// The status line the footer shows at `now`, or null once it has run out.
const char *kro_status_shown(double now);
// A second press of Reset or Quit within this time carries the action out.
constexpr double kKroConfirmSeconds = 3.0;

// Model (kro_options.cpp).
void kro_seed_rows(void);
void kro_step_value(KroOptionRow *row, int delta, bool wrap);
void kro_apply_all(void);
void kro_run_action(KroOptionRow *row);
void kro_save_choice(void);
bool kro_read_key(const char *key, char *buf, size_t size);
bool kro_row_changed(const KroOptionRow &row);
int kro_changed_count(void);
int kro_choice_index(const KroOptionRow &row);
KroOptionRow *kro_row_by_id(const char *id);
void kro_apply_widescreen_key(void);

// Input (kro_options_input.cpp).
void kro_open_menu(void);
void kro_close_menu(void);
void kro_menu_input(int code);
int kro_tab_rows(int tab, KroOptionRow **out, int max);

// Presets (kro_shader_presets.cpp).
void kro_presets_build(void);
int kro_presets_find(const char *name);
// False when the renderer refused a GLSL preset ("Failed" is posted).
bool kro_presets_run(int index, bool commit);
void kro_presets_apply(int index);
void kro_presets_preview(int index);
void kro_presets_poll(void);
bool kro_presets_can_show(int index);
void kro_presets_reset(void);

// Drawing (kro_options_draw.cpp).
void kro_draw_reset(void);
