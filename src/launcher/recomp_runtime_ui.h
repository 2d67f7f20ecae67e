/* The runtime settings menu: an in-game overlay menu of sections and
 * settings that a host opens over the game picture and drives with seven
 * input actions, reading and applying values through its own callbacks.
 * The model draws nothing; `recomp_runtime_ui_render_argb8888` draws it into
 * a 32-bit picture, and the Dear ImGui renderer
 * (launcher/launcher_imgui/recomp_runtime_ui_imgui.h) into a Dear ImGui frame.
 * `recomp_runtime_ui_create_standard` builds the usual display, graphics,
 * audio and system settings from a mask. Plain exported functions for hosts
 * and plugins; this header compiles as C11 and as C++. */
#ifndef CORVANE_RECOMP_RUNTIME_UI_H
#define CORVANE_RECOMP_RUNTIME_UI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  kRecompRuntimeUiToggle = 0,
  kRecompRuntimeUiRange = 1,
  kRecompRuntimeUiChoice = 2,
  kRecompRuntimeUiAction = 3,
  kRecompRuntimeUiText = 4
};

/* Input actions of recomp_runtime_ui_handle_input. */
enum {
  kRecompRuntimeUiInputMenu = 0,
  kRecompRuntimeUiInputBack = 1,
  kRecompRuntimeUiInputUp = 2,
  kRecompRuntimeUiInputDown = 3,
  kRecompRuntimeUiInputLeft = 4,
  kRecompRuntimeUiInputRight = 5,
  kRecompRuntimeUiInputConfirm = 6
};

/* Layout flag: the larger touch layout of the Dear ImGui renderer. */
enum { kRecompRuntimeUiLayoutTouch = 1 };

typedef struct RecompRuntimeUiItem {
  const char *id;      /* stable, e.g. "display.fullscreen" */
  const char *section; /* null or empty: "Settings" */
  const char *label;
  const char *help;
  int32_t kind;
  int32_t minimum;     /* choice without values: the first entry's value */
  int32_t maximum;
  int32_t step;        /* below 2: 1 */
  const char *const *choice_labels;
  uint64_t choice_count; /* 0: maximum - minimum + 1 */
  const int32_t *choice_values; /* null: entry i has the value minimum + i */
} RecompRuntimeUiItem;

/* Every callback may be null; user_data is the first argument of each. */
typedef struct RecompRuntimeUiDesc {
  const char *title; /* null: "Settings" */
  const char *subtitle;
  const RecompRuntimeUiItem *items; /* must outlive the menu */
  uint64_t item_count;
  void *user_data;
  int (*get_value)(void *user_data, const RecompRuntimeUiItem *item, int32_t *value);
  int (*set_value)(void *user_data, const RecompRuntimeUiItem *item, int32_t value);
  int (*activate)(void *user_data, const RecompRuntimeUiItem *item);
  int (*is_enabled)(void *user_data, const RecompRuntimeUiItem *item);
  void (*changed)(void *user_data);
  void (*open_changed)(void *user_data, int32_t open);
  int (*get_text)(void *user_data, const RecompRuntimeUiItem *item, char *buffer, uint64_t size);
  int (*commit_text)(void *user_data, const RecompRuntimeUiItem *item, const char *text);
  const char *theme_name;   /* a console name for launcher_theme_by_name */
  const char *select_label; /* null: "Select" */
  const char *back_label;   /* null: "Back" */
  uint32_t layout_flags;
} RecompRuntimeUiDesc;

typedef struct RecompRuntimeUi RecompRuntimeUi;

RecompRuntimeUi *recomp_runtime_ui_create(const RecompRuntimeUiDesc *desc);
void recomp_runtime_ui_destroy(RecompRuntimeUi *menu);
int recomp_runtime_ui_is_open(const RecompRuntimeUi *menu);
void recomp_runtime_ui_open(RecompRuntimeUi *menu);
void recomp_runtime_ui_close(RecompRuntimeUi *menu);
uint64_t recomp_runtime_ui_section_item_count(const RecompRuntimeUi *menu, uint64_t section);
const RecompRuntimeUiItem *recomp_runtime_ui_section_item(const RecompRuntimeUi *menu, uint64_t section,
                                                          uint64_t position);
int recomp_runtime_ui_item_enabled(const RecompRuntimeUi *menu, const RecompRuntimeUiItem *item);
int recomp_runtime_ui_current_value(const RecompRuntimeUi *menu, const RecompRuntimeUiItem *item, int32_t *value);
void recomp_runtime_ui_current_text(const RecompRuntimeUi *menu, const RecompRuntimeUiItem *item, char *buffer,
                                    uint64_t size);
int recomp_runtime_ui_commit_text(RecompRuntimeUi *menu, const RecompRuntimeUiItem *item, const char *text);
int recomp_runtime_ui_wants_text_input(const RecompRuntimeUi *menu);
void recomp_runtime_ui_adjust_current(RecompRuntimeUi *menu, int32_t direction, int activate, int repeat);
int recomp_runtime_ui_confirm(RecompRuntimeUi *menu, const RecompRuntimeUiItem *item, const char *prompt);
void recomp_runtime_ui_set_status(RecompRuntimeUi *menu, const char *text);
void recomp_runtime_ui_set_toast(RecompRuntimeUi *menu, const char *title, const char *body);
int recomp_runtime_ui_toast_visible(const RecompRuntimeUi *menu);
void recomp_runtime_ui_set_backdrop(RecompRuntimeUi *menu, float dim, float panel_opacity);
void recomp_runtime_ui_enter_section(RecompRuntimeUi *menu, uint64_t section);
void recomp_runtime_ui_leave_section(RecompRuntimeUi *menu);
int recomp_runtime_ui_handle_input(RecompRuntimeUi *menu, uint32_t action, int pressed, int repeat);

/* The standard menu: items picked by mask bits from a fixed catalogue. */
enum {
  kRecompRuntimeUiStdFullscreen = 0x1,
  kRecompRuntimeUiStdWindowScale = 0x2,
  kRecompRuntimeUiStdViewMode = 0x4,
  kRecompRuntimeUiStdWidescreenHud = 0x8,
  kRecompRuntimeUiStdIntegerScale = 0x10,
  kRecompRuntimeUiStdLinearFilter = 0x20,
  kRecompRuntimeUiStdTextureFilter = 0x40,
  kRecompRuntimeUiStdResolutionScale = 0x80,
  kRecompRuntimeUiStdColorCorrection = 0x100,
  kRecompRuntimeUiStdLcdGhosting = 0x200,
  kRecompRuntimeUiStdAudioEnabled = 0x400,
  kRecompRuntimeUiStdVolume = 0x800,
  kRecompRuntimeUiStdResume = 0x1000,
  kRecompRuntimeUiStdSaveState = 0x2000,
  kRecompRuntimeUiStdLoadState = 0x4000,
  kRecompRuntimeUiStdReset = 0x8000,
  kRecompRuntimeUiStdFmvFilter = 0x10000,
  kRecompRuntimeUiStdReturnToLauncher = 0x20000,
  kRecompRuntimeUiStdQuit = 0x40000,
  kRecompRuntimeUiStdMenuBackdrop = 0x80000, /* two items: dimming and opacity */
  kRecompRuntimeUiStdPauseInMenu = 0x100000,
  kRecompRuntimeUiStdStateSlot = 0x200000
};
/* view_mode_options bits beside the always offered "Native". */
enum { kRecompRuntimeUiViewFixed = 0x2, kRecompRuntimeUiViewAdaptive = 0x4 };

typedef struct RecompRuntimeUiStandardDesc {
  RecompRuntimeUiDesc base; /* its items and item count are ignored */
  uint64_t item_mask;
  int32_t view_mode_options;
  const char *native_label;   /* null: "Native" */
  const char *fixed_label;    /* null: "16:9 fixed" */
  const char *adaptive_label; /* null: "Adaptive" */
  int32_t window_scale_max;   /* below 1: 8 */
  int32_t resolution_scale_max; /* below 1: 8 */
  const RecompRuntimeUiItem *extra_items; /* appended unchanged */
  uint64_t extra_item_count;
  int32_t state_slot_max;     /* below 1: 10 */
} RecompRuntimeUiStandardDesc;

RecompRuntimeUi *recomp_runtime_ui_create_standard(const RecompRuntimeUiStandardDesc *desc);

/* Draws the open menu (or only its toast while closed) over a picture of
 * 0xAARRGGBB pixels, once per presented frame; stride in bytes. */
void recomp_runtime_ui_render_argb8888(RecompRuntimeUi *menu, uint32_t *pixels, int32_t width, int32_t height,
                                       int32_t stride);

#ifdef __cplusplus
}
#endif

#endif
