// Pick requests: every screen that asks the player for a file or a folder
// fills a PickRequest and hands it to ui_pick, which tries the desktop's
// dialog first and falls back to the built-in browser
// (launcher_file_browser.h). The completion runs exactly once, with the
// chosen path or with null for a cancel.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct LauncherModel;

enum PickKind { kPickOpen = 0, kPickSave = 1, kPickFolder = 2 };

using PickCompletion = std::function<void(const char *path)>;

// Move-only: moving hands over the texts, the patterns and the completion
// and leaves the source empty, so a request is answered from one place only.
struct PickRequest {
  int kind = kPickOpen;
  std::string title;                  // empty: the dialog's own default
  std::vector<std::string> patterns;  // "*.sfc"; empty: any file
  std::string filter_text;            // "SNES ROM (.sfc .smc)"; empty: none
  std::string start_path;             // built-in browser only
  bool in_wizard = false;             // built-in browser drawn inside the setup wizard
  PickCompletion completion;          // may be empty

  PickRequest() = default;
  PickRequest(const PickRequest &) = delete;
  PickRequest &operator=(const PickRequest &) = delete;
  PickRequest(PickRequest &&other) noexcept { *this = std::move(other); }
  PickRequest &operator=(PickRequest &&other) noexcept;
};

// Serves the request: a desktop dialog answers at once (the completion runs
// before this returns); when the dialog fails, the kind is unknown or no
// desktop dialog exists, the built-in browser takes the request over.
void ui_pick(LauncherModel *model, PickRequest request);
void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_text, PickCompletion completion);
void ui_pick_folder(LauncherModel *model, const char *title, PickCompletion completion);

// A game-file request without completion: title (default "Select game
// file"), the present patterns, and a start at the current game file or the
// RECOMP_DISC_HINT file when either exists.
PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_text, bool in_wizard);
// The game-file request whose choice becomes the model's game file.
void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_text, bool in_wizard);
// rom_pick_request and request_rom_picker with the game's own patterns: the
// seed's when it has any, else the console profile's, else none.
PickRequest game_file_pick_request(LauncherModel *model, const char *title, bool in_wizard);
void request_game_file_picker(LauncherModel *model, const char *title, bool in_wizard);
// The firmware request whose choice goes to launcher_model_request_bios_path.
void request_bios_picker(LauncherModel *model, const char *title, bool in_wizard);
// The firmware request as request_bios_picker builds it (for tests).
PickRequest bios_pick_request(LauncherModel *model, const char *title, bool in_wizard);

// Set the first time a desktop dialog failed (never cleared while the
// launcher runs): the game panel then offers the built-in browser directly.
bool ui_pick_native_failed(void);
// Tests only: clears the flag.
void ui_pick_reset_for_tests(void);
// Tests only: replaces launcher_native_file_picker_available (null: the real one).
void ui_pick_set_native_available_for_tests(bool (*available)(void));
