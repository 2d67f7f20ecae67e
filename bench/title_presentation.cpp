// The title's presentation costs, in microseconds: motion capture per drawn
// frame and one in-between picture re-rendered from the captures (on the
// moving sprite-and-scroll cartridge), and one widescreen frame of 342
// columns with the title's per-frame policy (on the scrolling-stage
// cartridge) beside the same frame at 256 columns.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench_session.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/snes.h"
#include "title/game_info.h"
#include "title/kro_display.h"
#include "title/kro_interp.h"
#include "title/kro_widescreen.h"

namespace {

int g_ws_on;
int g_extra;
int ws_flag() { return g_ws_on; }
bool ws_active() { return g_extra > 0; }
int ws_extra() { return g_extra; }

void title_policy(void *) {
  static uint32_t frame;
  KroBeginFrame(++frame);
}

std::string cart(const char *name) { return std::string(CORVANE_CARTS_DIR) + "/" + name; }

bool open(HeadlessSession *s, const std::string &path, std::vector<uint8_t> *rom) {
  if (!bench_read_rom(path, rom)) return false;
  s->draw = true;
  s->render_flags = 1;
  return bench_open_session(s, path, *rom);
}

void bench_motion() {
  std::vector<uint8_t> rom;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  if (!open(s.get(), cart("ppu_motion.sfc"), &rom)) return;
  KroInterp_PresentationHz(144);
  KroInterp_SetMode(kKroInterpLowLatency);
  for (int i = 0; i < 30; i++) headless_session_frame(s.get(), 0);

  // Capture alone: what the draw callback adds to every drawn frame.
  const int kFrames = 2000;
  Ppu *ppu = g_snes->ppu;
  uint64_t t0 = corvane_host_now_ns();
  for (int f = 0; f < kFrames; f++) {
    for (int line = 1; line <= 224; line++) KroInterp_ObserveLine(ppu, line, nullptr);
    KroInterp_EndFrame();
  }
  double capture = bench_seconds_since(t0) * 1e6 / kFrames;

  // Two real frames, then in-between pictures from them.
  headless_session_frame(s.get(), 0);
  headless_session_frame(s.get(), 0);
  std::vector<uint32_t> out(256 * 224);
  const int kPictures = 2000;
  int drawn = 0;
  t0 = corvane_host_now_ns();
  for (int i = 0; i < kPictures; i++) drawn += KroInterp_DrawFrame(out.data(), 256 * 4, s->pixels, 256, 224, 0.5);
  double picture = bench_seconds_since(t0) * 1e6 / kPictures;
  if (drawn != kPictures) fprintf(stderr, "motion: only %d of %d pictures drawn\n", drawn, kPictures);
  printf("motion capture per frame: %.2f us\n", capture);
  printf("motion in-between picture (224 lines re-rendered): %.2f us\n", picture);
  KroInterp_SetMode(kKroInterpOff);
  headless_session_close(s.get());
}

// Frames of the scrolling stage with and without drawing; the difference
// is the picture.
double frame_us(int extra, bool draw, bool policy) {
  std::vector<uint8_t> rom;
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  if (!open(s.get(), cart("ppu_ws_scroll.sfc"), &rom)) return -1;
  s->draw = draw;
  s->extra = extra;
  g_extra = extra;
  g_ws_on = extra > 0;
  if (policy) s->before_draw = title_policy;
  for (int i = 0; i < 60; i++) headless_session_frame(s.get(), 0);
  const int kFrames = 600;
  uint64_t t0 = corvane_host_now_ns();
  for (int i = 0; i < kFrames; i++) {
    headless_session_frame(s.get(), 0);
    if (policy && draw) KroEndFrame(s->wide_pixels, uint32_t(i));
  }
  double us = bench_seconds_since(t0) * 1e6 / kFrames;
  headless_session_close(s.get());
  return us;
}

void bench_widescreen() {
  KroDisplayServices d{};
  d.widescreen_flag = ws_flag;
  d.widescreen_active = ws_active;
  d.ws_extra = ws_extra;
  KroDisplay_InstallServices(&d);
  const KroWsSwitches gameplay = KroWidescreen_ParseSwitches(nullptr, nullptr, nullptr, "1", nullptr, nullptr, nullptr);
  KroWidescreen_SetSwitches(&gameplay);
  double bare = frame_us(0, false, false);
  double narrow = frame_us(0, true, false) - bare;
  double wide = frame_us(43, true, true) - bare;
  printf("scrolling stage, guest frame without a picture: %.2f us\n", bare);
  printf("picture of 256 columns: %.2f us\n", narrow);
  printf("widescreen picture of 342 columns with the title's policy and shadow map: %.2f us\n", wide);
  KroWidescreen_SetSwitches(nullptr);
  KroDisplay_InstallServices(nullptr);
}

}  // namespace

int main() {
  title_install_runtime_hooks();
  bench_motion();
  bench_widescreen();
  return 0;
}
