/*
 * Connects the views' plain function-pointer calls to the front end. Each pick wraps its `done`
 * pointer, together with the model, into the completion the pick layer expects. File and folder
 * picks go through ui_pick_file and ui_pick_folder, and save picks build a PickRequest for
 * ui_pick. The remaining accessors read, or hand out references into, the g_screens state the loop
 * keeps.
 */
#include "launcher/launcher_imgui/launcher_view_hooks.h"

#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_image.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_model.h"


namespace views {

namespace {
// Reads exactly `count` pointers and skips null ones, so the array must hold at least that many
// entries.
std::vector<std::string> Patterns(const char *const *patterns, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; i++)
    if (patterns[i])
      out.emplace_back(patterns[i]);
  return out;
}
}  // namespace

void PickFile(LauncherModel *m, const char *title, const char *const *patterns, int count, const char *description,
              PickDone done) {
  // The lambda captures the model and the function pointer by value, so the completion still works
  // after this call has returned.
  ui_pick_file(m, title, Patterns(patterns, count), description, [m, done](const char *path) { done(m, path); });
}

void PickSaveFile(LauncherModel *m, const char *title, const char *const *patterns, int count,
                  const char *description, PickDone done) {
  PickRequest r;
  r.kind = kPickSave;
  // A null title or description becomes an empty string, because the request holds std::strings.
  r.title = title ? title : "";
  r.patterns = Patterns(patterns, count);
  r.filter_text = description ? description : "";
  r.completion = [m, done](const char *path) { done(m, path); };
  ui_pick(m, std::move(r));
}

void PickFolder(LauncherModel *m, const char *title, PickDone done) {
  ui_pick_folder(m, title, [m, done](const char *path) { done(m, path); });
}

void PickBios(LauncherModel *m, const char *title) { request_bios_picker(m, title, false); }

int Pads(const LauncherGamepadInfo **pads) {
  *pads = g_screens.pads;
  // Clamped to 0..8: a stored -1 gives 0, and 12 gives 8.
  return g_screens.pad_count < 0 ? 0 : g_screens.pad_count > 8 ? 8 : g_screens.pad_count;
}

bool SettingsTwoColumns() { return g_screens.settings_two_col; }
// Returned as a pointer so the caller can write the flag back into g_screens.
bool *SaveFillHeight() { return &g_screens.save_fill_h; }
const LauncherTheme *CurrentTheme() { return g_screens.th; }

bool Picture(const char *which, unsigned *texture, int *width, int *height) {
  const LauncherTexture *t = nullptr;
  // Names must match exactly. "cart" is accepted only when followed by one digit 0–4 and nothing
  // else, so "cart5" or "cart12" finds nothing.
  if (!strcmp(which, "pad"))
    t = &g_screens.pad;
  else if (!strcmp(which, "pad_analog"))
    t = &g_screens.pad_analog;
  else if (!strcmp(which, "pad_digital"))
    t = &g_screens.pad_digital;
  else if (!strcmp(which, "memcard"))
    t = &g_screens.memcard;
  else if (!strcmp(which, "tpak"))
    t = &g_screens.tpak;
  else if (!strncmp(which, "cart", 4) && which[4] >= '0' && which[4] <= '4' && !which[5])
    t = &g_screens.cart[which[4] - '0'];
  // A zero texture counts as not loaded. On false the output values are left untouched.
  if (!t || !t->texture)
    return false;
  *texture = t->texture;
  *width = t->width;
  *height = t->height;
  return true;
}

// Returned by reference so the bindings card can set the step and player where the loop reads
// them.
int &AutoMapStep() { return g_screens.automap_i; }
int &AutoMapPlayer() { return g_screens.automap_player; }

}  // namespace views
