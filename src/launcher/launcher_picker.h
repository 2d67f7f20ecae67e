// File pickers: the desktop's open-file, folder and save dialogs (SDL's),
// one result convention, the filter check of a chosen file, and the
// self-test a harness triggers with PALLIX_PICKER_SELFTEST.
//
// Try operations: -1 when no dialog could be used (no buffer, SDL has no
// dialog back end, or the chosen path is longer than the buffer: the screens
// then open their built-in browser), 0 for a cancel, an empty answer or a
// file the filter refuses; 1 when the path was copied. Plain operations:
// true for 1.
#pragma once
#include <string>

bool launcher_native_file_picker_available(void);
bool launcher_pick_rom(char *buf, int size);
int launcher_try_pick_folder(const char *title, char *buf, int size);
bool launcher_pick_folder(const char *title, char *buf, int size);
int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *description,
                           char *buf, int size);
bool launcher_pick_file(const char *title, const char *const *patterns, int count, const char *description, char *buf,
                        int size);
int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count, const char *description,
                                char *buf, int size);
bool launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *description,
                             char *buf, int size);
// True when PALLIX_PICKER_SELFTEST asked for it and it ran.
bool launcher_file_picker_selftest(void);

// The filter check: true when a pattern accepts the path's file name.
bool launcher_picker_filter_accepts(const char *path, const char *const *patterns, int count);
// "*.sfc" -> "sfc", "*" and "*.*" -> "*", joined with ";" (null when none
// applies). Exposed for tests.
void launcher_picker_sdl_pattern(const char *const *patterns, int count, char *out, int size);

// Replaces the dialog (null: SDL's again). It answers -1 error, 0 cancel or
// 1 with *path set. For tests.
typedef int (*LauncherPickerDialogFn)(int kind, const char *title, const char *pattern, std::string *path);
void launcher_picker_set_dialog_for_tests(LauncherPickerDialogFn dialog);
