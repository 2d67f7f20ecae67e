// The runtime settings menu's software renderer: the open standard menu
// (item list, status line and a two-line toast) over a 640 x 480 game
// picture, in microseconds per frame, and the allocations made while
// drawing (none expected).
//   bench_runtime_ui_menu [--write FILE]   (FILE: the last frame as PNG)
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "launcher/recomp_runtime_ui.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

// Every malloc family call in the process is counted, so the figure covers
// the renderer and everything it calls.
static long g_allocations;
extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *malloc(size_t n) {
  g_allocations++;
  return __libc_malloc(n);
}
extern "C" void *calloc(size_t a, size_t b) {
  g_allocations++;
  return __libc_calloc(a, b);
}
extern "C" void *realloc(void *p, size_t n) {
  g_allocations++;
  return __libc_realloc(p, n);
}

namespace {

int32_t g_values[2] = {40, 90};

int GetValue(void *, const RecompRuntimeUiItem *item, int32_t *value) {
  if (!strcmp(item->id, "display.menu_dim"))
    *value = g_values[0];
  else if (!strcmp(item->id, "display.menu_opacity"))
    *value = g_values[1];
  else
    return 0;
  return 1;
}
int SetValue(void *, const RecompRuntimeUiItem *, int32_t) { return 1; }
int Activate(void *, const RecompRuntimeUiItem *) { return 1; }

}  // namespace

int main(int argc, char **argv) {
  const char *out = argc == 3 && !strcmp(argv[1], "--write") ? argv[2] : nullptr;
  const int w = 640, h = 480;
  std::vector<uint32_t> game((size_t)w * h), frame((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      game[(size_t)y * w + x] = 0xFF000000u | (uint32_t)(x * 255 / w) << 16 | (uint32_t)(y * 255 / h) << 8 |
                                (((x / 32 + y / 32) & 1) ? 200u : 40u);

  RecompRuntimeUiStandardDesc sd{};
  sd.base.get_value = GetValue;
  sd.base.set_value = SetValue;
  sd.base.activate = Activate;
  sd.base.subtitle = "Slot 1";
  sd.item_mask = kRecompRuntimeUiStdMenuBackdrop | kRecompRuntimeUiStdResume | kRecompRuntimeUiStdQuit;
  RecompRuntimeUi *menu = recomp_runtime_ui_create_standard(&sd);
  if (!menu) {
    fprintf(stderr, "no menu\n");
    return 1;
  }
  recomp_runtime_ui_handle_input(menu, kRecompRuntimeUiInputMenu, 1, 0);
  recomp_runtime_ui_handle_input(menu, kRecompRuntimeUiInputConfirm, 1, 0);
  recomp_runtime_ui_set_toast(menu, "Saved", "State written to slot 1\n");

  const int frames = 3000;
  double total_us = 0;
  long allocations = 0;
  for (int i = 0; i < frames; i++) {
    memcpy(frame.data(), game.data(), frame.size() * 4);
    recomp_runtime_ui_set_status(menu, "Saved");  // keep the status line drawn
    long before = g_allocations;
    auto t0 = std::chrono::steady_clock::now();
    recomp_runtime_ui_render_argb8888(menu, frame.data(), w, h, w * 4);
    auto t1 = std::chrono::steady_clock::now();
    allocations += g_allocations - before;
    total_us += std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
  printf("runtime settings menu, 640x480, open item list + status + toast: %.1f us per frame (%d frames)\n",
         total_us / frames, frames);
  printf("allocations while drawing: %ld\n", allocations);
  if (out) {
    std::vector<uint8_t> rgb((size_t)w * h * 3);
    for (size_t i = 0; i < frame.size(); i++) {
      rgb[3 * i] = (uint8_t)(frame[i] >> 16);
      rgb[3 * i + 1] = (uint8_t)(frame[i] >> 8);
      rgb[3 * i + 2] = (uint8_t)frame[i];
    }
    if (!stbi_write_png(out, w, h, 3, rgb.data(), w * 3))
      fprintf(stderr, "could not write %s\n", out);
  }
  recomp_runtime_ui_destroy(menu);
  return allocations == 0 ? 0 : 1;
}
