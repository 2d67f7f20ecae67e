// The built-in file browser: answers a PickRequest inside the launcher
// window when no desktop dialog can. One folder is listed at a time (anew
// every frame); the player moves up, goes home, types a folder or a name,
// picks an entry and confirms or cancels. The main window hosts it in the
// modal "Built-in file browser" (720 wide); a request of the setup wizard is
// drawn inside the wizard instead.
#pragma once
#include <string>
#include <vector>

#include "launcher/launcher_imgui/launcher_pick.h"

struct LauncherModel;
struct LauncherTheme;

struct BuiltinPickerState {
  bool open = false;
  bool in_wizard = false;
  bool focus_file_field = false;
  int kind = kPickOpen;
  char title[96] = "Select file";
  char folder[1024] = "";
  char file[1024] = "";
  char message[256] = "";
  bool overwrite_armed = false;
  std::vector<std::string> patterns;
  std::string filter_text;
  PickCompletion completion;
};

struct PickerEntry {
  std::string path;
  bool folder;
};

// The one browser of the launcher screens.
BuiltinPickerState &builtin_picker_state(void);

// Opens the browser for the request (replacing an open one unanswered).
void open_builtin_picker(LauncherModel *model, PickRequest request);
// Draws the browser into the current window for one frame; with in_popup it
// also closes the current popup when the browser finishes.
void draw_builtin_rom_picker_contents(const LauncherTheme *theme, bool in_popup);
// Whether a file name passes the open request's patterns (case ignored).
bool builtin_picker_matches(const char *path);
// Ends the browser, then answers the request (so a completion may open a
// new browser).
void builtin_picker_finish(const char *path);

// The pieces the drawing uses, callable on their own.
// The current folder's entries as listed (folders first, then by name);
// false when the folder could not be iterated.
bool builtin_picker_list(std::vector<PickerEntry> *entries);
// The confirm button's label for the current state.
const char *builtin_picker_confirm_label(void);
// The confirm button: true when it finished the browser; otherwise the
// message says why not (or, in save mode, the overwrite is now armed).
bool builtin_picker_confirm(void);
// "Up", "Home", Enter in the folder field, and a click on an entry.
void builtin_picker_go_up(void);
void builtin_picker_go_home(void);
void builtin_picker_folder_entered(void);
void builtin_picker_choose(const PickerEntry &entry);
// The file field was edited: a pending overwrite no longer applies.
void builtin_picker_file_edited(void);
