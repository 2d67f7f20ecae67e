/*
 * Opens SDL's native open-file, open-folder and save-file dialogs and turns each answer into a
 * status: -1 for error, 0 for cancel, 1 for chosen. RunDialog joins the caller's "*.ext" patterns
 * into SDL's filter text, shows the dialog and pumps events on the calling thread until the
 * callback marks the answer done; a test hook can take the dialog's place. TryPick and Deliver
 * copy the path only if it fits the caller's buffer. File picks are checked again against the
 * patterns, and the bool wrappers are true only for status 1.
 */
#include "launcher/launcher_picker.h"

#include <SDL3/SDL.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform_dialog.h"
#include "platform/switches.h"

namespace {
// When set, RunDialog calls this instead of SDL, passing it the joined pattern text.
LauncherPickerDialogFn s_test_dialog = nullptr;

// What one dialog answered. SDL may call back on another thread, so the
// waiting loop reads `done` and the callback writes the rest first.
struct DialogAnswer {
  std::atomic<bool> done{false};
  int state = 0;  // -1 error, 0 cancel, 1 chosen
  std::string path;
};

// A null list means error, and an empty list or empty first entry means cancel; only the first
// file is used.
void SDLCALL OnDialog(void *user, const char *const *files, int) {
  DialogAnswer *a = (DialogAnswer *)user;
  if (!files) {
    a->state = -1;
  } else if (files[0] && files[0][0]) {
    a->state = 1;
    a->path = files[0];
  } else {
    a->state = 0;
  }
  a->done.store(true);
}

// Shows one dialog and pumps events until it answers.
int RunDialog(SDL_FileDialogType type, const char *title, const char *const *patterns, int count,
              const char *description, std::string *path) {
  DialogAnswer answer;
  char pattern[512] = "";
  // The filter points at the pattern buffer, which is filled on the next line; both are locals
  // that stay alive because this function waits until the callback runs.
  SDL_DialogFileFilter filter = {description && *description ? description : "Files", pattern};
  launcher_picker_sdl_pattern(patterns, count, pattern, (int)sizeof(pattern));
  if (s_test_dialog)
    return s_test_dialog((int)type, title, pattern, path);
  SDL_PropertiesID props = SDL_CreateProperties();
  SDL_SetStringProperty(props, SDL_PROP_FILE_DIALOG_TITLE_STRING, title);
  // Folder dialogs and empty patterns get no filter.
  if (count > 0 && pattern[0] && type != SDL_FILEDIALOG_OPENFOLDER) {
    SDL_SetPointerProperty(props, SDL_PROP_FILE_DIALOG_FILTERS_POINTER, &filter);
    SDL_SetNumberProperty(props, SDL_PROP_FILE_DIALOG_NFILTERS_NUMBER, 1);
  }
  SDL_SetBooleanProperty(props, SDL_PROP_FILE_DIALOG_MANY_BOOLEAN, false);
  SDL_ShowFileDialogWithProperties(type, OnDialog, &answer, props);
  // Polls every 10 ms and keeps pumping events so the dialog and the window stay responsive.
  while (!answer.done.load()) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  SDL_DestroyProperties(props);
  if (answer.state == 1)
    *path = answer.path;
  return answer.state;
}

// Copies a chosen path. One that does not fit is not cut (a cut path names
// some other file): the dialog counts as failed, so the screens' built-in
// browser, whose buffers are larger, serves the request instead.
int Deliver(int state, const std::string &path, char *buf, int size) {
  if (state != 1)
    return state;
  if (path.size() + 1 > (size_t)size)
    return -1;
  memcpy(buf, path.c_str(), path.size() + 1);
  return 1;
}

int TryPick(SDL_FileDialogType type, const char *title, const char *const *patterns, int count,
            const char *description, char *buf, int size) {
  if (!buf || size <= 0)
    return -1;
  buf[0] = '\0';
  std::string path;
  return Deliver(RunDialog(type, title, count > 0 ? patterns : nullptr, count, description, &path), path, buf, size);
}
}  // namespace

void launcher_picker_set_dialog_for_tests(LauncherPickerDialogFn dialog) { s_test_dialog = dialog; }

// Example: {"*.sfc", "*.SMC", "*"} becomes "sfc;SMC;*". Entries that are neither "*", "*.*" nor
// "*.ext", such as "game.sfc", are skipped. The output is cut to size.
void launcher_picker_sdl_pattern(const char *const *patterns, int count, char *out, int size) {
  if (!out || size <= 0)
    return;
  out[0] = '\0';
  std::string joined;
  for (int i = 0; patterns && i < count; i++) {
    const char *p = patterns[i];
    if (!p || !*p)
      continue;
    std::string one;
    if (!strcmp(p, "*") || !strcmp(p, "*.*"))
      one = "*";
    else if (!strncmp(p, "*.", 2) && p[2])
      one = p + 2;
    else
      continue;
    if (!joined.empty())
      joined += ';';
    joined += one;
  }
  snprintf(out, (size_t)size, "%s", joined.c_str());
}

// No patterns accept anything. Otherwise the text after the last dot in the file name must match a
// pattern's extension, ignoring case: "*.cue" accepts "disc.CUE", "*.gz" accepts "a.tar.gz", and a
// name without a dot passes only a wildcard.
bool launcher_picker_filter_accepts(const char *path, const char *const *patterns, int count) {
  if (count <= 0 || !patterns)
    return true;
  if (!path || !*path)
    return false;
  const char *name = path;
  for (const char *c = path; *c; c++)
    if (*c == '/' || *c == '\\')
      name = c + 1;
  const char *ext = strrchr(name, '.');
  for (int i = 0; i < count; i++) {
    const char *p = patterns[i];
    if (!p || !*p)
      continue;
    if (!strcmp(p, "*") || !strcmp(p, "*.*"))
      return true;
    if (ext && p[0] == '*' && p[1] == '.' && p[2] && SDL_strcasecmp(p + 1, ext) == 0)
      return true;
  }
  return false;
}

bool launcher_native_file_picker_available(void) { return true; }

bool launcher_pick_rom(char *buf, int size) {
  return TryPick(SDL_FILEDIALOG_OPENFILE, "Select game file", nullptr, 0, nullptr, buf, size) == 1;
}

int launcher_try_pick_folder(const char *title, char *buf, int size) {
  return TryPick(SDL_FILEDIALOG_OPENFOLDER, title ? title : "Select folder", nullptr, 0, nullptr, buf, size);
}

bool launcher_pick_folder(const char *title, char *buf, int size) {
  return launcher_try_pick_folder(title, buf, size) == 1;
}

int launcher_try_pick_file(const char *title, const char *const *patterns, int count, const char *description,
                           char *buf, int size) {
  const char *shown = title ? title : "Select file";
  int r = TryPick(SDL_FILEDIALOG_OPENFILE, shown, patterns, count, description, buf, size);
  // A rejected file clears the buffer and returns 0, so callers treat it as a cancel.
  if (r != 1 || launcher_picker_filter_accepts(buf, patterns, count))
    return r;
  platform_message_box(kMessageWarning, title && *title ? title : "Select file",
                       "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
                       "(for PlayStation discs, select the .cue sheet).");
  buf[0] = '\0';
  return 0;
}

bool launcher_pick_file(const char *title, const char *const *patterns, int count, const char *description, char *buf,
                        int size) {
  return launcher_try_pick_file(title, patterns, count, description, buf, size) == 1;
}

int launcher_try_pick_save_file(const char *title, const char *const *patterns, int count, const char *description,
                                char *buf, int size) {
  return TryPick(SDL_FILEDIALOG_SAVEFILE, title ? title : "Save file", patterns, count, description, buf, size);
}

bool launcher_pick_save_file(const char *title, const char *const *patterns, int count, const char *description,
                             char *buf, int size) {
  return launcher_try_pick_save_file(title, patterns, count, description, buf, size) == 1;
}

// Runs only when the switch is set to something other than empty, "0" or "false"; it prints one
// pick's result and returns true when it ran.
bool launcher_file_picker_selftest(void) {
  const char *v = switch_get(Switch::PALLIX_PICKER_SELFTEST);
  if (!v || !*v || !strcmp(v, "0") || !strcmp(v, "false"))
    return false;
  printf("[picker-selftest] native_available=%d\n", 1);
  fflush(stdout);
  char path[4096];
  bool chosen = launcher_pick_rom(path, (int)sizeof(path));
  printf("[picker-selftest] result=%d path=[%s]\n", chosen ? 1 : 0, chosen ? path : "");
  printf("[picker-selftest] builtin_fallback=%s\n", "no");
  fflush(stdout);
  return true;
}
