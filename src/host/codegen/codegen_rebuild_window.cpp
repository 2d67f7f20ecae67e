/*
 * Shows the deferred rebuild's progress in a small SDL window. The helper opens it, calls set_step
 * and frame while the steps run, and calls finish once at the end; finish blocks until the window
 * is closed or times out, then frees the window. Each frame rereads the end of the log file: the
 * last "[n/m]" count becomes the bar's fraction and the last lines become the output shown. Every
 * public function returns at once on a null window, so a run without a display makes the same
 * calls and draws nothing.
 */
#include "host/codegen/codegen_rebuild_window.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/platform_dialog.h"
#include "platform/platform_file.h"
#include "platform/platform_window.h"
#include "platform/switches.h"
#include "runtime/rtl/text_helpers.h"

// fraction stays below zero while no count has been found, which selects the sweeping bar; closed
// is set only by Pump; started is the tick the sweep is timed from.
struct RebuildWindow {
  SDL_Window *window = nullptr;
  SDL_Renderer *renderer = nullptr;
  std::string title, step, tail, end_text, log_path;
  float fraction = -1.0f;
  bool finished = false, ok = false, closed = false;
  Uint64 started = 0;
};

namespace {

const int kWidth = 760, kHeight = 420;
const float kText = 8.0f;  // SDL's built-in glyphs are 8 x 8

// The last 16 KiB of the log: enough for the tail and the latest count.
std::string ReadTail(const std::string &path) {
  FILE *f = platform_open_regular(path.c_str(), nullptr);
  if (!f)
    return "";
  std::string text;
  if (fseek(f, 0, SEEK_END) == 0) {
    long size = ftell(f);
    // For a 40000-byte log, reading starts at 23616; a shorter log is read whole.
    long from = size > 16384 ? size - 16384 : 0;
    fseek(f, from, SEEK_SET);
    text.resize((size_t)(size - from));
    // Shrinks to what fread returned, in case the file changed between ftell and the read.
    text.resize(fread(text.data(), 1, text.size(), f));
  }
  fclose(f);
  return text;
}

void Text(SDL_Renderer *r, float x, float y, const std::string &s, size_t max_chars) {
  // A string longer than max_chars keeps max_chars - 3 characters plus "...", so it never exceeds
  // max_chars; bytes outside printable ASCII become spaces.
  std::string line = s.size() > max_chars ? s.substr(0, max_chars - 3) + "..." : s;
  for (char &c : line)
    if ((unsigned char)c < 32 || (unsigned char)c > 126)
      c = ' ';
  SDL_RenderDebugText(r, x, y, line.c_str());
}

void Draw(RebuildWindow *w) {
  SDL_Renderer *r = w->renderer;
  SDL_SetRenderDrawColor(r, 18, 20, 28, 255);
  SDL_RenderClear(r);
  const float pad = 20.0f;
  // (760 - 40) / 8 gives 90 columns; the title at twice the scale gets half of them, and its
  // position is halved because the scale also doubles coordinates.
  size_t cols = (size_t)((kWidth - 2 * pad) / kText);
  // Title, twice the size.
  SDL_SetRenderScale(r, 2.0f, 2.0f);
  SDL_SetRenderDrawColor(r, 235, 235, 245, 255);
  Text(r, pad / 2, pad / 2, "Rebuilding " + w->title, cols / 2);
  SDL_SetRenderScale(r, 1.0f, 1.0f);
  // The step, or the outcome.
  float y = pad + 30.0f;
  if (w->finished)
    SDL_SetRenderDrawColor(r, w->ok ? 120 : 255, w->ok ? 220 : 110, w->ok ? 130 : 100, 255);
  else
    SDL_SetRenderDrawColor(r, 200, 205, 220, 255);
  Text(r, pad, y, w->finished ? w->end_text : w->step, cols);
  y += 22.0f;
  // The bar: the build's own count, else a block that sweeps to and fro.
  SDL_FRect frame = {pad, y, kWidth - 2 * pad, 18.0f};
  SDL_SetRenderDrawColor(r, 60, 64, 80, 255);
  SDL_RenderRect(r, &frame);
  SDL_FRect fill = {frame.x + 2, frame.y + 2, 0, frame.h - 4};
  float inner = frame.w - 4;
  if (w->finished) {
    fill.w = w->ok ? inner : 0;
  } else if (w->fraction >= 0) {
    fill.w = inner * w->fraction;
  } else {
    double t = (double)(SDL_GetTicks() - w->started) / 1000.0;
    // The fractional part of 0.6 cycles per second; pos rises from 0 to 1 and falls back, so at t
    // = 1 s the phase is 0.6 and pos is 0.8, placing the 20%-wide block near the right.
    double phase = t * 0.6 - (double)(long)(t * 0.6);
    double pos = phase < 0.5 ? phase * 2 : 2 - phase * 2;
    fill.w = inner * 0.2f;
    fill.x += (float)((inner - fill.w) * pos);
  }
  SDL_SetRenderDrawColor(r, 110, 150, 255, 255);
  if (fill.w > 0)
    SDL_RenderFillRect(r, &fill);
  if (!w->finished && w->fraction >= 0) {
    char pct[16];
    // Rounded to the nearest percent: 0.456 shows as 46%.
    snprintf(pct, sizeof(pct), "%d%%", (int)(w->fraction * 100.0f + 0.5f));
    SDL_SetRenderDrawColor(r, 235, 235, 245, 255);
    Text(r, frame.x + frame.w / 2 - 12, frame.y + 5, pct, 8);
  }
  y += 34.0f;
  // The log's last lines.
  SDL_SetRenderDrawColor(r, 150, 155, 170, 255);
  Text(r, pad, y, "Build output:", cols);
  y += 16.0f;
  SDL_SetRenderDrawColor(r, 190, 195, 205, 255);
  size_t start = 0;
  // Stops 70 pixels above the bottom, leaving room for the log path and the failure hint.
  while (start < w->tail.size() && y < kHeight - 70) {
    size_t end = w->tail.find('\n', start);
    if (end == std::string::npos)
      end = w->tail.size();
    Text(r, pad, y, w->tail.substr(start, end - start), cols);
    y += 12.0f;
    start = end + 1;
  }
  // Where the whole log is, and how to close.
  SDL_SetRenderDrawColor(r, 150, 155, 170, 255);
  Text(r, pad, kHeight - 50, "Log: " + w->log_path, cols);
  if (w->finished && !w->ok)
    Text(r, pad, kHeight - 32, "Fix the errors in the log, then rebuild. Press a key or close this window.", cols);
  SDL_RenderPresent(r);
}

void Pump(RebuildWindow *w) {
  SDL_Event e;
  // Closing the window ends the wait at any time; a key or click counts only after the outcome is
  // shown.
  while (SDL_PollEvent(&e)) {
    if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED)
      w->closed = true;
    if (w->finished && (e.type == SDL_EVENT_KEY_DOWN || e.type == SDL_EVENT_MOUSE_BUTTON_DOWN))
      w->closed = true;
  }
}

void Shot(RebuildWindow *w) {
  // When the switch names a path, the final frame is redrawn and saved as a BMP before the window
  // is destroyed.
  const char *path = switch_get(Switch::CORVANE_REBUILD_SHOT);
  if (!path || !*path)
    return;
  Draw(w);
  if (SDL_Surface *s = SDL_RenderReadPixels(w->renderer, nullptr)) {
    SDL_SaveBMP(s, path);
    SDL_DestroySurface(s);
  }
}

}  // namespace

// Scans '[' characters from the end backwards and returns the first that starts a line with a
// valid count: "...\n[37/120] Building" gives about 0.308. Counts with m = 0 or n > m, and
// brackets inside a line, are skipped; -1 when none is found.
float rebuild_progress_from_log(const std::string &text) {
  size_t at = text.size();
  while (at > 0) {
    size_t open = text.rfind('[', at - 1);
    if (open == std::string::npos)
      return -1.0f;
    // "[n/m]" at the start of a line, as the build tool writes it.
    if (open == 0 || text[open - 1] == '\n' || text[open - 1] == '\r') {
      unsigned long n = 0, m = 0;
      char close = 0;
      if (sscanf(text.c_str() + open, "[%lu/%lu%c", &n, &m, &close) == 3 && close == ']' && m > 0 && n <= m)
        return (float)n / (float)m;
    }
    at = open;
  }
  return -1.0f;
}

std::string rebuild_log_tail(const std::string &text, int count) {
  std::vector<std::string> lines;
  for (const std::string &line : IniSplitLines(text)) {
    // The build tool rewrites its status line with carriage returns: what
    // shows is the last part of the line that has text.
    size_t end = line.find_last_not_of('\r');
    if (end == std::string::npos)
      continue;
    // "[1/3] a\r[2/3] b\r" yields "[2/3] b"; lines that are empty or only carriage returns are
    // dropped.
    size_t cr = line.rfind('\r', end);
    size_t start = cr == std::string::npos ? 0 : cr + 1;
    lines.push_back(line.substr(start, end + 1 - start));
  }
  std::string out;
  // With 20 lines and count 14, output starts at index 6.
  for (size_t i = lines.size() > (size_t)count ? lines.size() - (size_t)count : 0; i < lines.size(); i++)
    out += lines[i] + "\n";
  return out;
}

RebuildWindow *rebuild_window_open(const char *display_name) {
  // Where no message box may be shown (no display, a dummy video driver,
  // scripted runs) a failure would wait for a player who cannot close it.
  if (!platform_message_box_allowed() || !SDL_InitSubSystem(SDL_INIT_VIDEO))
    return nullptr;
  RebuildWindow *w = new RebuildWindow;
  w->title = display_name && *display_name ? display_name : "the game";
  w->started = SDL_GetTicks();
  std::string caption = w->title + " - rebuilding";
  // On failure the video subsystem is released again and null is returned, so the rebuild
  // continues without a window.
  if (!SDL_CreateWindowAndRenderer(caption.c_str(), kWidth, kHeight, 0, &w->window, &w->renderer)) {
    fprintf(stderr, "corvane-codegen: no rebuild window (%s)\n", SDL_GetError());
    delete w;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  platform_window_set_title(w->window, caption.c_str());
  Draw(w);
  return w;
}

void rebuild_window_set_step(RebuildWindow *w, const char *step) {
  if (!w)
    return;
  w->step = step ? step : "";
  Pump(w);
  Draw(w);
}

void rebuild_window_frame(RebuildWindow *w, const std::string &log_path) {
  if (!w)
    return;
  std::string text = ReadTail(log_path);
  w->log_path = log_path;
  w->tail = rebuild_log_tail(text, 14);
  w->fraction = rebuild_progress_from_log(text);
  Pump(w);
  Draw(w);
}

void rebuild_window_finish(RebuildWindow *w, bool ok, const char *text, const std::string &log_path) {
  if (!w)
    return;
  // Refreshes the tail first, so the final lines of the log are what stays on screen.
  rebuild_window_frame(w, log_path);
  w->finished = true;
  w->ok = ok;
  w->end_text = text ? text : "";
  const char *limit = switch_get(Switch::CORVANE_REBUILD_WINDOW_SECONDS);
  // Success closes after 1.5 s; a failure waits for the player unless the switch gives a number of
  // seconds, and an until of 0 means no limit.
  Uint64 until = ok ? SDL_GetTicks() + 1500 : (limit && *limit ? SDL_GetTicks() + 1000ull * (Uint64)atoi(limit) : 0);
  Draw(w);
  while (!w->closed && (until == 0 || SDL_GetTicks() < until)) {
    Pump(w);
    Draw(w);
    SDL_Delay(50);
  }
  Shot(w);
  SDL_DestroyRenderer(w->renderer);
  SDL_DestroyWindow(w->window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  delete w;
}
