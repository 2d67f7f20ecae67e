/*
 * Serves the launcher's file and folder requests. ui_pick first tries the desktop dialog, which
 * writes into the shared buffer, and runs the completion before returning on a pick or a cancel.
 * On any other result it sets the failure flag and hands the request to the built-in browser. The
 * builders below make game-file and firmware requests, choose patterns and a start path from the
 * model, and attach completions that write the choice back into the model. Test hooks swap the
 * availability check and clear the flag.
 */
#include "launcher/launcher_imgui/launcher_pick.h"

#include <sys/stat.h>

#include <cstring>

#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "platform/switches.h"

namespace {
// What a desktop dialog answers lands here; the completion sees it only
// during its call. A longer path fails the dialog (see launcher_picker.h),
// and the built-in browser, whose buffers are larger, serves the request.
struct {
  // Emptied before each dialog and again right after the completion returns, so a path never
  // outlives its call.
  char pick_buf[512];
  // Once set, only ui_pick_reset_for_tests clears it.
  bool native_picker_failed = false;
  bool (*available_for_tests)(void) = nullptr;
} s_pick;

// An empty path returns false without calling stat; directories and missing files are also false.
bool IsRegularFile(const std::string &path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool NativeAvailable() {
  return s_pick.available_for_tests ? s_pick.available_for_tests() : launcher_native_file_picker_available();
}

void Complete(PickRequest &request, const char *path) {
  if (request.completion)
    request.completion(path);
}
}  // namespace

// The move constructor delegates here, so the target's members are default-built first. The source
// is reset to defaults, with a null completion, so only the new owner can answer the request. A
// self-move changes nothing.
PickRequest &PickRequest::operator=(PickRequest &&other) noexcept {
  if (this == &other)
    return *this;
  kind = other.kind;
  title = std::move(other.title);
  patterns = std::move(other.patterns);
  filter_text = std::move(other.filter_text);
  start_path = std::move(other.start_path);
  in_wizard = other.in_wizard;
  completion = std::move(other.completion);
  other.kind = kPickOpen;
  other.title.clear();
  other.patterns.clear();
  other.filter_text.clear();
  other.start_path.clear();
  other.in_wizard = false;
  other.completion = nullptr;
  return *this;
}

void ui_pick(LauncherModel *model, PickRequest request) {
  if (NativeAvailable()) {
    // These pointers point into request.patterns, which lives until ui_pick returns, so they stay
    // valid through the dialog call.
    std::vector<const char *> list;
    for (const std::string &p : request.patterns)
      list.push_back(p.c_str());
    // No patterns gives null with a count of 0, which means any file.
    const char *const *patterns = list.empty() ? nullptr : list.data();
    int count = (int)list.size();
    const char *title = request.title.empty() ? nullptr : request.title.c_str();
    const char *filter = request.filter_text.empty() ? nullptr : request.filter_text.c_str();
    // An unknown kind leaves r at -1, so the built-in browser takes the request.
    int r = -1;
    s_pick.pick_buf[0] = '\0';
    switch (request.kind) {
      case kPickFolder:
        r = launcher_try_pick_folder(title, s_pick.pick_buf, (int)sizeof(s_pick.pick_buf));
        break;
      case kPickSave:
        r = launcher_try_pick_save_file(title, patterns, count, filter, s_pick.pick_buf, (int)sizeof(s_pick.pick_buf));
        break;
      case kPickOpen:
        r = launcher_try_pick_file(title, patterns, count, filter, s_pick.pick_buf, (int)sizeof(s_pick.pick_buf));
        break;
      default:
        break;
    }
    // 0 is a cancel: the completion gets null and no browser opens.
    if (r == 0) {
      Complete(request, nullptr);
      return;
    }
    if (r == 1) {
      Complete(request, s_pick.pick_buf);
      s_pick.pick_buf[0] = '\0';
      return;
    }
    // Any result other than 0 or 1 lands here, for example -1 for an unknown kind, then falls
    // through to the built-in browser.
    s_pick.native_picker_failed = true;
  }
  open_builtin_picker(model, std::move(request));
}

void ui_pick_file(LauncherModel *model, const char *title, std::vector<std::string> patterns,
                  const char *filter_text, PickCompletion completion) {
  PickRequest r;
  r.kind = kPickOpen;
  r.title = title ? title : "";
  r.patterns = std::move(patterns);
  r.filter_text = filter_text ? filter_text : "";
  r.completion = std::move(completion);
  ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel *model, const char *title, PickCompletion completion) {
  PickRequest r;
  r.kind = kPickFolder;
  r.title = title ? title : "";
  r.completion = std::move(completion);
  ui_pick(model, std::move(r));
}

PickRequest rom_pick_request(LauncherModel *model, const char *title, const char *const *patterns, int count,
                             const char *filter_text, bool in_wizard) {
  PickRequest r;
  r.kind = kPickOpen;
  r.title = title && *title ? title : "Select game file";
  // Null entries are skipped, and a null list gives no patterns at all.
  for (int i = 0; patterns && i < count; i++)
    if (patterns[i])
      r.patterns.emplace_back(patterns[i]);
  if (filter_text)
    r.filter_text = filter_text;
  const char *current = model ? launcher_model_rom_path(model) : nullptr;
  const char *hint = switch_get(Switch::RECOMP_DISC_HINT);
  // The current game file wins when it is still a regular file. Example: the current file was
  // deleted and the hint file exists, so the start is the hint. If neither exists, start_path
  // stays empty.
  if (current && IsRegularFile(current))
    r.start_path = current;
  else if (hint && IsRegularFile(hint))
    r.start_path = hint;
  r.in_wizard = in_wizard;
  return r;
}

void request_rom_picker(LauncherModel *model, const char *title, const char *const *patterns, int count,
                        const char *filter_text, bool in_wizard) {
  PickRequest r = rom_pick_request(model, title, patterns, count, filter_text, in_wizard);
  // The completion captures the model pointer; on a cancel (null) the game file stays unchanged.
  r.completion = [model](const char *path) {
    if (path)
      launcher_model_set_rom(model, path);
  };
  ui_pick(model, std::move(r));
}

namespace {

struct GamePatterns {
  const char *const *list = nullptr;
  int count = 0;
  const char *label = nullptr;
};
// The seed's patterns are used when their count is positive, else the profile's; otherwise it
// returns null, 0 and null, so the request allows any file.
GamePatterns game_patterns(const LauncherModel *m) {
  if (m->game_file_patterns && m->game_file_pattern_count > 0)
    return {m->game_file_patterns, m->game_file_pattern_count, m->game_file_picker_label};
  if (m->profile && m->profile->rom_patterns && m->profile->rom_pattern_count > 0)
    return {m->profile->rom_patterns, m->profile->rom_pattern_count, m->profile->rom_picker_label};
  return {};
}

}  // namespace

PickRequest game_file_pick_request(LauncherModel *model, const char *title, bool in_wizard) {
  const GamePatterns p = game_patterns(model);
  return rom_pick_request(model, title, p.list, p.count, p.label, in_wizard);
}

void request_game_file_picker(LauncherModel *model, const char *title, bool in_wizard) {
  const GamePatterns p = game_patterns(model);
  request_rom_picker(model, title, p.list, p.count, p.label, in_wizard);
}

PickRequest bios_pick_request(LauncherModel *model, const char *title, bool in_wizard) {
  PickRequest r;
  r.kind = kPickOpen;
  r.title = title && *title ? title : "Select BIOS file";
  // A positive count takes the model's patterns, with "BIOS image" as the label when none is
  // given; otherwise the .bin/.rom pair is used.
  if (model && model->bios_picker_patterns && model->bios_picker_count > 0) {
    for (int i = 0; i < model->bios_picker_count; i++)
      if (model->bios_picker_patterns[i])
        r.patterns.emplace_back(model->bios_picker_patterns[i]);
    r.filter_text = model->bios_picker_label ? model->bios_picker_label : "BIOS image";
  } else {
    r.patterns = {"*.bin", "*.rom"};
    r.filter_text = "BIOS image (.bin .rom)";
  }
  // The start path is set only when a BIOS path is already stored.
  if (model && model->settings.BiosPath[0])
    r.start_path = model->settings.BiosPath;
  r.in_wizard = in_wizard;
  r.completion = [model](const char *path) {
    if (path)
      launcher_model_request_bios_path(model, path);
  };
  return r;
}

void request_bios_picker(LauncherModel *model, const char *title, bool in_wizard) {
  ui_pick(model, bios_pick_request(model, title, in_wizard));
}

bool ui_pick_native_failed(void) { return s_pick.native_picker_failed; }
void ui_pick_reset_for_tests(void) { s_pick.native_picker_failed = false; }
void ui_pick_set_native_available_for_tests(bool (*available)(void)) { s_pick.available_for_tests = available; }
