// The options panel on the CPU at 1280 x 720 and 1920 x 1080: the first
// redraw after the menu opens (the blur and the frosted background made, the
// glyphs already cached) and
// then one full redraw (rows, text, over the kept background), and text
// drawing per 100 glyphs from a warm glyph cache.
//   bench_options_panel [--write DIR]   (DIR: the panels over a test picture as PNG)
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "title/kro_options.h"
#include "title/kro_options_internal.h"
#include "title/rp_text.h"

namespace {

double g_clock = 1000.0;
double fake_now(void) { return g_clock; }

std::vector<uint32_t> test_picture(int w, int h) {
  std::vector<uint32_t> px((size_t)w * h);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t r = (uint32_t)(x * 255 / w), g = (uint32_t)(y * 255 / h), b = ((x / 32 + y / 32) & 1) ? 200 : 40;
      px[(size_t)y * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

void put32(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; i--) s += (char)(v >> (i * 8));
}

void chunk(std::string &out, const char *type, const std::string &data) {
  put32(out, (uint32_t)data.size());
  std::string td = std::string(type, 4) + data;
  out += td;
  put32(out, (uint32_t)crc32(0, (const Bytef *)td.data(), (uInt)td.size()));
}

bool write_png(const std::string &path, const std::vector<uint32_t> &px, int w, int h) {
  std::string raw;
  for (int y = 0; y < h; y++) {
    raw += '\0';
    for (int x = 0; x < w; x++) {
      uint32_t p = px[(size_t)y * w + x];
      raw += (char)(p >> 16);
      raw += (char)(p >> 8);
      raw += (char)p;
    }
  }
  uLongf n = compressBound(raw.size());
  std::string z(n, '\0');
  compress((Bytef *)z.data(), &n, (const Bytef *)raw.data(), raw.size());
  z.resize(n);
  std::string ihdr;
  put32(ihdr, (uint32_t)w);
  put32(ihdr, (uint32_t)h);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", ihdr);
  chunk(out, "IDAT", z);
  chunk(out, "IEND", "");
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = fwrite(out.data(), 1, out.size(), f) == out.size();
  return fclose(f) == 0 && ok;
}

// The frame scaled into its rectangle with the layer laid over it.
std::vector<uint32_t> composite(int W, int H, const HostModalLayerRequest &req, const HostModalLayer &layer) {
  std::vector<uint32_t> out((size_t)W * H, 0xFF000000);
  for (int y = 0; y < req.rect_h; y++)
    for (int x = 0; x < req.rect_w; x++) {
      int sx = x * req.frozen_w / req.rect_w, sy = y * req.frozen_h / req.rect_h;
      out[(size_t)(req.rect_y + y) * W + req.rect_x + x] = req.frozen[(size_t)sy * req.frozen_w + sx];
    }
  for (int y = 0; y < layer.h; y++)
    for (int x = 0; x < layer.w; x++) {
      uint32_t s = layer.pixels[(size_t)y * layer.w + x], a = s >> 24;
      uint32_t &d = out[(size_t)(layer.y + y) * W + layer.x + x];
      uint32_t o = 0xFF000000;
      for (int sh = 0; sh <= 16; sh += 8)
        o |= (((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a)) / 255 << sh;
      d = o;
    }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  std::string dir = argc > 2 && !strcmp(argv[1], "--write") ? argv[2] : "";
  KroOptionsServices s{};
  s.now = fake_now;
  KroOptions_InstallServices(&s);
  KroOptions_Init();
  KroOptions_OnKey(0x40000045 /* F12 */, 0, 1, 0);
  std::vector<uint32_t> frame = test_picture(256, 224);
  struct Size {
    int w, h;
  } sizes[] = {{1280, 720}, {1920, 1080}};
  for (const Size &sz : sizes) {
    int rw = sz.h * 4 / 3;
    HostModalLayerRequest req{sz.w, sz.h, (sz.w - rw) / 2, 0, rw, sz.h, frame.data(), 256, 224};
    HostModalLayer layer{};
    // The glyphs of this size rasterised first; then closed and opened
    // again: the next redraw makes the blur and the background.
    g_clock += 0.3;
    KroOptions_DrawModalLayer(&req, &layer);
    KroOptions_OnKey(0x40000045, 0, 1, 0);
    KroOptions_OnKey(0x40000045, 0, 1, 0);
    g_clock += 0.3;
    auto o0 = std::chrono::steady_clock::now();
    KroOptions_DrawModalLayer(&req, &layer);
    double open_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - o0).count();
    printf("first redraw after opening %dx%d: %.3f ms\n", sz.w, sz.h, open_ms);
    const int runs = 60;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; i++) {
      g_clock += 0.3;  // past the timed redraw: every call draws the whole panel
      KroOptions_DrawModalLayer(&req, &layer);
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / runs;
    printf("panel redraw %dx%d (layer %dx%d): %.3f ms\n", sz.w, sz.h, layer.w, layer.h, ms);
    if (!dir.empty()) {
      std::string path = dir + "/panel_" + std::to_string(sz.w) + "x" + std::to_string(sz.h) + ".png";
      write_png(path, composite(sz.w, sz.h, req, layer), sz.w, sz.h);
      printf("wrote %s\n", path.c_str());
    }
  }
  if (!dir.empty()) {
    // Two more states to look at: the System tab with a pending Quit and
    // pad hints, and a small output.
    KroOptions_OnKey(0x40000052 /* Up: Apply */, 0, 1, 0);
    for (int i = 0; i < 5; i++) KroOptions_OnKey(0x09 /* Tab */, 0, 1, 0);
    KroOptions_OnKey(0x40000052, 0, 1, 0);
    KroOptions_OnKey(0x0D /* Return: Quit asks again */, 0, 1, 0);
    KroOptions_OnGamepadButton(4 /* Back button: nothing */, 1);
    struct Shot {
      int w, h;
      const char *name;
    } shots[] = {{1280, 720, "system_pad"}, {320, 240, "small"}};
    for (const Shot &sh : shots) {
      int rw = sh.h * 4 / 3;
      HostModalLayerRequest req{sh.w, sh.h, (sh.w - rw) / 2, 0, rw, sh.h, frame.data(), 256, 224};
      HostModalLayer layer{};
      g_clock += 0.3;
      KroOptions_DrawModalLayer(&req, &layer);
      std::string path = dir + "/panel_" + sh.name + ".png";
      write_png(path, composite(sh.w, sh.h, req, layer), sh.w, sh.h);
      printf("wrote %s\n", path.c_str());
    }
  }
  // Text from a warm cache: 100 glyphs per call.
  std::vector<uint32_t> px(800 * 40);
  RpCanvas c{px.data(), 800, 40, 0, 0, 800, 40, nullptr};
  const char *text = "The quick brown fox jumps over the lazy dog, then the next one; 0123456789 Options & Apply.!";
  char hundred[101];
  for (int i = 0; i < 100; i++) hundred[i] = text[i % strlen(text)];
  hundred[100] = 0;
  rp_text(&c, 0, 17.0f, 2, 4, hundred, 0xFFFFFFFF, 0);
  const int runs = 2000;
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < runs; i++) rp_text(&c, i & 1, 17.0f, 2, 4, hundred, 0xFFFFFFFF, 0);
  double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count() / runs;
  printf("text, 100 glyphs at 17 px from a warm cache: %.2f us\n", us);
  return 0;
}
