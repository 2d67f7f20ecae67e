/*
 * Drives the launcher screens from a script of ';'-separated commands taken from the VYX_SCRIPT
 * switch. launcher_debug_init splits it once into the file-wide driver state. After that, each
 * launcher_debug_step or launcher_debug_step_pending call runs Step, which first honours a pending
 * frame wait or file wait and then runs at most one command. Commands that act on the model stay
 * queued while no model is given. launcher_capture_png reads the GL framebuffer, converts it to
 * flipped RGB and writes it as a PNG through an in-memory encode and an atomic file write.
 */
#include "launcher/launcher_debug.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "platform/platform_paths.h"
#include "platform/switches.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

namespace {
// Holds one parsed script. cmds point into script, which strtok_r splits in place, so the commands
// live only as long as this copy. At most 64 commands and 2047 characters are kept.
struct Driver {
  bool active;
  char script[2048];
  char *cmds[64];
  int cmd_count;
  int cmd_index;
  int wait_frames;
  char wait_file[512];
  Uint64 wait_file_until;  // SDL ticks: a file that never comes does not hold the script for ever
  // The pushed text event points at this buffer, so it is kept here rather than in a local that
  // ends with Step.
  char text[256];
};
Driver s_driver;

bool StartsWith(const char *s, const char *prefix) { return strncmp(s, prefix, strlen(prefix)) == 0; }

// These commands touch only the window, input or timing. Every other command, including unknown
// ones, waits in the queue for a model.
bool NeedsNoModel(const char *c) {
  return StartsWith(c, "size:") || StartsWith(c, "click:") || StartsWith(c, "rclick:") || StartsWith(c, "key:") || StartsWith(c, "text:") ||
         StartsWith(c, "wait:") || StartsWith(c, "waitfile:") || StartsWith(c, "shot:") || !strcmp(c, "quit");
}

// Unknown names give -1, and the view command then does nothing.
int ViewFor(const char *name) {
  static const struct {
    const char *name;
    int view;
  } kViews[] = {{"dashboard", 0}, {"settings", 1},     {"controller", 2}, {"netplay", 3},
                {"assist_tools", 5}, {"credits", 6}, {"lobby", 7},      {"netplay_mode", 8}};
  for (const auto &v : kViews)
    if (!strcmp(name, v.name))
      return v.view;
  return -1;
}

// Returns true only when the script is exhausted or says quit. Nothing runs while the model has an
// action pending. A frame wait is used up one call at a time before a file wait is checked, and
// only then is a command taken.
bool Step(LauncherPlatform *p, LauncherModel *m) {
  Driver &d = s_driver;
  if (!d.active || (m && m->action != 0))
    return false;
  if (d.wait_frames > 0) {
    d.wait_frames--;
    return false;
  }
  if (d.wait_file[0]) {
    // Another process's progress (a generator's line, a refusal) comes in
    // its own time; counting frames for it fails on a loaded machine.
    SDL_PathInfo info;
    // Keeps waiting until the file exists, or until the deadline set by waitfile: passes,
    // whichever comes first.
    if (!SDL_GetPathInfo(d.wait_file, &info) && SDL_GetTicks() < d.wait_file_until)
      return false;
    d.wait_file[0] = 0;
  }
  if (d.cmd_index >= d.cmd_count)
    return true;
  const char *c = d.cmds[d.cmd_index];
  // Not consumed: the same command is tried again on a later call that has a model.
  if (!m && !NeedsNoModel(c))
    return false;
  d.cmd_index++;
  if (StartsWith(c, "view:")) {
    int view = ViewFor(c + 5);
    if (view >= 0) {
      launcher_model_set_view(m, view);
      // View 3 is netplay; entering it this way clears the joined-lobby flag.
      if (view == 3)
        m->lobby_joined = false;
    }
  } else if (StartsWith(c, "player:")) {
    int n = atoi(c + 7);
    // Clamped to 0..7.
    m->edit_player = n < 0 ? 0 : n > 7 ? 7 : n;
  } else if (StartsWith(c, "capbtn:")) {
    launcher_model_begin_capture(m, atoi(c + 7));
  } else if (StartsWith(c, "caphk:")) {
    launcher_model_begin_hk_capture(m, atoi(c + 6));
  } else if (StartsWith(c, "size:")) {
    int w = 0, h = 0;
    // Both sides must be positive; the window is synced before the metrics are refreshed.
    if (sscanf(c + 5, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && p && p->window) {
      SDL_SetWindowSize(p->window, w, h);
      SDL_SyncWindow(p->window);
      launcher_platform_refresh_metrics(p);
    }
  } else if (StartsWith(c, "click:")) {
    float x = 0, y = 0;
    if (sscanf(c + 6, "%f,%f", &x, &y) == 2)
      synth_click(p, x, y);
  } else if (StartsWith(c, "rclick:")) {
    float x = 0, y = 0;
    if (sscanf(c + 7, "%f,%f", &x, &y) == 2)
      synth_click_button(p, x, y, SDL_BUTTON_RIGHT);
  } else if (StartsWith(c, "key:")) {
    const char *name = c + 4;
    // "escape" is matched directly; any other name goes through SDL's key-name lookup.
    SDL_Keycode key = !strcmp(name, "escape") ? SDLK_ESCAPE : SDL_GetKeyFromName(name);
    if (key != SDLK_UNKNOWN)
      synth_key(key);
    else
      fprintf(stderr, "[dbg] unknown key: %s\n", name);
  } else if (StartsWith(c, "text:")) {
    snprintf(d.text, sizeof(d.text), "%s", c + 5);
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_EVENT_TEXT_INPUT;
    e.text.windowID = p && p->window ? SDL_GetWindowID(p->window) : 0;
    e.text.text = d.text;
    SDL_PushEvent(&e);
  } else if (StartsWith(c, "waitfile:")) {
    snprintf(d.wait_file, sizeof(d.wait_file), "%s", c + 9);
    // The wait gives up 120000 ms (two minutes) after the command.
    d.wait_file_until = SDL_GetTicks() + 120000;
  } else if (StartsWith(c, "wait:")) {
    // wait:N idles N calls; a non-numeric N gives 0, meaning no wait.
    d.wait_frames = atoi(c + 5);
  } else if (StartsWith(c, "shot:")) {
    // Without a platform the size is 0x0 and launcher_capture_png refuses it.
    launcher_capture_png(c + 5, p ? p->pixel_width : 0, p ? p->pixel_height : 0);
  } else if (!strcmp(c, "quit")) {
    return true;
  } else {
    fprintf(stderr, "[dbg] unknown command: %s\n", c);
  }
  return false;
}

// stb's write callback: each encoded chunk is appended to the std::string given as context.
void AppendPng(void *context, void *data, int size) {
  static_cast<std::string *>(context)->append(static_cast<const char *>(data), (size_t)size);
}
}  // namespace

// The switch value is copied, truncated to 2047 characters, and split on ';'. Leading spaces are
// dropped, empty pieces are skipped, and pieces after the 64th are ignored. For example,
// "view:settings; ;shot:a.png" gives two commands.
void launcher_debug_init(void) {
  const char *v = switch_get(Switch::VYX_SCRIPT);
  if (!v || !*v)
    return;
  Driver &d = s_driver;
  snprintf(d.script, sizeof(d.script), "%s", v);
  d.cmd_count = 0;
  char *save = nullptr;
  for (char *piece = strtok_r(d.script, ";", &save); piece && d.cmd_count < 64; piece = strtok_r(nullptr, ";", &save)) {
    while (*piece == ' ')
      piece++;
    if (*piece)
      d.cmds[d.cmd_count++] = piece;
  }
  d.active = d.cmd_count > 0;
  if (d.active)
    fprintf(stderr, "[dbg] script: %d commands\n", d.cmd_count);
}

bool launcher_debug_active(void) { return s_driver.active; }

bool launcher_debug_step(LauncherPlatform *platform, LauncherModel *model) {
  bool done = Step(platform, model);
  // A finished script asks the model to quit (action 2).
  if (done && model)
    model->action = 2;
  return done;
}

// A call with no model: only commands listed by NeedsNoModel can run.
bool launcher_debug_step_pending(LauncherPlatform *platform) { return Step(platform, nullptr); }

bool launcher_capture_png(const char *path, int width, int height) {
  if (width <= 0 || height <= 0)
    return false;
  size_t row = (size_t)width * 4;
  unsigned char *px = (unsigned char *)malloc(row * (size_t)height);
  if (!px)
    return false;
  // Pack alignment 1 makes each read row exactly width * 4 bytes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, px);
  // To 3 bytes a pixel in place, then flip: GL's first row is the bottom.
  size_t count = (size_t)width * (size_t)height;
  // Compaction in place works front to back, since pixel i's target (i*3) never lies past its
  // source (i*4). The ranges overlap for small i, hence memmove: for i = 1, bytes 4..6 go to 3..5.
  for (size_t i = 0; i < count; i++)
    memmove(px + i * 3, px + i * 4, 3);
  size_t row3 = (size_t)width * 3;
  unsigned char *tmp = (unsigned char *)malloc(row3);
  // A picture left upside down is not written.
  const bool flipped = tmp != nullptr;
  if (tmp) {
    for (int y = 0; y < height / 2; y++) {
      unsigned char *a = px + (size_t)y * row3, *b = px + (size_t)(height - 1 - y) * row3;
      memcpy(tmp, a, row3);
      memcpy(a, b, row3);
      memcpy(b, tmp, row3);
    }
    free(tmp);
  }
  bool ok = false;
  if (flipped && path && path[0]) {
    // Encoded in memory and written whole: a FIFO or a link at the name is
    // replaced, never written through, and a short write is a failure.
    std::string png;
    // The stride passed is row3, the packed RGB row after compaction.
    ok = stbi_write_png_to_func(AppendPng, &png, width, height, 3, px, (int)row3) != 0 &&
         platform_write_file_atomic(path, png.data(), png.size());
  }
  free(px);
  if (ok)
    fprintf(stderr, "[dbg] shot -> %s (%dx%d)\n", path, width, height);
  else
    fprintf(stderr, "[dbg] shot FAILED -> %s\n", path ? path : "");
  return ok;
}

// Resets the driver to its zero state so a later launcher_debug_init can run another script.
void launcher_debug_reset_for_tests(void) { s_driver = Driver{}; }
int launcher_debug_command_count(void) { return s_driver.cmd_count; }
const char *launcher_debug_command(int index) {
  return index >= 0 && index < s_driver.cmd_count ? s_driver.cmds[index] : nullptr;
}
