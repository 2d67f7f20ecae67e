// [SECTION] Frames and reset
// [SECTION] On-screen display and pictures
// [SECTION] Recording
#include "host/host_capture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "host/config.h"
#include "host/frame_blend.h"
#include "host/game_host_state.h"
#include "host/host_api.h"
#include "host/host_commands.h"
#include "host/host_present.h"
#include "host/host_report.h"
#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/overlay.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/text_helpers.h"

// Null until a renderer assigns it; RequestScreenshot skips the call while it is null.
void (*g_opengl_request_screenshot)(void);

namespace {
struct RecordState {
  bool active;
  char dir[512];
  FILE *log;
  // The number of frames recorded so far, which is also the number given to the next frame's log
  // line and file.
  uint32_t seq;
  // Counts frames whose BMP could not be written; numbering still advances past them.
  uint32_t late;
  // RecWriteBmp rejects any width whose padded row is larger than this. 1026 pixels give 3078
  // bytes, padded to 3080.
  uint8_t rowbuf[3080];
};
struct CaptureState {
  RecordState rec;
  // Zero means no screenshot has been requested yet.
  double last_screenshot_time;
};
CaptureState s_capture = {};
}  // namespace

// [SECTION] Frames and reset

void CaptureSimulationFrame(uint32_t frame) {
  // The PPU frame is prepared before the title's begin hook and drawing; each hook is optional and
  // is skipped when null.
  PreparePpuFrame();
  if (g_game && g_game->begin_frame) g_game->begin_frame(frame);
  if (g_rtl_game_info && g_rtl_game_info->draw_ppu_frame) g_rtl_game_info->draw_ppu_frame();
  if (g_game && g_game->end_frame) g_game->end_frame(g_my_pixels, frame);
}

void ConsoleReset(void) {
  host_report_breadcrumb("console reset");
  RtlReset(1);
  GameReset();
}

bool SameRomImage(const char *a, const char *b) {
  // Missing or empty paths, or identical strings, count as the same without any reads. Otherwise
  // both files are compared byte by byte, and an unreadable file makes them differ.
  if (!a || !b || !*a || !*b || !strcmp(a, b)) return true;
  size_t la = 0, lb = 0;
  uint8_t *da = ReadWholeFile(a, &la);
  uint8_t *db = ReadWholeFile(b, &lb);
  bool same = da && db && la == lb && memcmp(da, db, la) == 0;
  free(da);
  free(db);
  return same;
}

// [SECTION] On-screen display and pictures

static void compose_osd(uint32_t *pixels, int pitch, int width, int height, int scale, int top) {
  if (scale < 1) scale = 1;
  // A 4-pixel margin at output scale, shrunk to frame pixels: scale 2 gives 2, and any scale above
  // 4 gives 0.
  int margin = 4 / scale;
  const uint32_t *img;
  int w, h;
  if (snes_osd_image(&img, &w, &h) && img && w > 0 && h > 0) {
    // A negative `top` puts the panel in the top-left corner; otherwise it is right-aligned below
    // `top`. For width 256, w 64 and scale 1, x = 256 - 4 - 64 = 188.
    const int x = top < 0 ? margin : width - margin - w / scale;
    snes_ovl_blit_panel_rect(pixels, pitch, width, height, img, w, h, x, top < 0 ? margin : top + margin, w / scale,
                             h / scale);
  }
  if (snes_osd_volume_image(&img, &w, &h) && img && w > 0 && h > 0) {
    int sw = w / scale, sh = h / scale;
    // The volume panel hugs the right edge and is centred vertically.
    snes_ovl_blit_panel_rect(pixels, pitch, width, height, img, w, h, width - margin - sw, (height - sh) / 2, sw, sh);
  }
  // Called even when neither panel was drawn.
  snes_osd_present_done();
}

void ComposeOsd(uint32_t *pixels, int pitch, int width, int height, int scale) {
  compose_osd(pixels, pitch, width, height, scale, -1);
}

void ComposeOsdBelow(uint32_t *pixels, int pitch, int width, int height, int scale, int top) {
  // A negative `top` is clamped to 0, keeping the right-aligned placement; only ComposeOsd's -1
  // selects the top-left corner.
  compose_osd(pixels, pitch, width, height, scale, top < 0 ? 0 : top);
}

void WritePpm(const char *path, const uint32_t *pixels, int pitch, int width, int height, uint32_t frame, int note) {
  FILE *f = fopen(path, "wb");
  if (!f) {
    host_report_breadcrumb("screenshot: cannot open %s", path);
    return;
  }
  fprintf(f, "P6\n%d %d\n255\n", width, height);
  // Holds one chunk of kHostPictureWidth * 4 pixels at 3 bytes each; wider rows are written in
  // several chunks.
  uint8_t row[kHostPictureWidth * 4 * 3];
  for (int y = 0; y < height; y++) {
    const uint32_t *src =
        reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * (size_t)pitch);
    for (int x0 = 0; x0 < width; x0 += kHostPictureWidth * 4) {
      int n = width - x0 < kHostPictureWidth * 4 ? width - x0 : kHostPictureWidth * 4;
      for (int x = 0; x < n; x++) {
        uint32_t p = src[x0 + x];
        // Pixels are 0x00RRGGBB, written in the red, green, blue byte order that P6 PPM expects.
        row[x * 3] = (uint8_t)(p >> 16);
        row[x * 3 + 1] = (uint8_t)(p >> 8);
        row[x * 3 + 2] = (uint8_t)p;
      }
      fwrite(row, 3, (size_t)n, f);
    }
  }
  fclose(f);
  if (note) host_report_breadcrumb("screenshot: wrote %s (%dx%d) at frame %u", path, width, height, frame);
}

void RequestScreenshot(void) {
  double now = MonotonicSeconds();
  // Requests within half a second of the previous one are dropped; the time is updated before the
  // output check, so a refused request still starts the wait.
  if (s_capture.last_screenshot_time != 0 && now - s_capture.last_screenshot_time < 0.5) return;
  s_capture.last_screenshot_time = now;
  // Only output method 2, OpenGL as the message says, can take screenshots.
  if (g_config.output_method != 2) {
    fprintf(stderr, "Screenshots require OutputMethod = OpenGL in config.ini (shaders share the same limitation).\n");
    return;
  }
  if (g_opengl_request_screenshot) g_opengl_request_screenshot();
}

// [SECTION] Recording

uint32_t RecBmpStride(int width) { return ((uint32_t)width * 3 + 3) & ~3u; }

// BMP header fields are stored little-endian.
static void put32(uint8_t *p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

bool RecWriteBmp(const char *path, const uint32_t *pixels, int width, int height) {
  uint32_t stride = RecBmpStride(width);
  if (width <= 0 || height <= 0 || stride > sizeof(s_capture.rec.rowbuf)) return false;
  FILE *f = fopen(path, "wb");
  if (!f) return false;
  // A 14-byte file header plus a 40-byte BITMAPINFOHEADER, so pixel data starts at offset 54.
  uint8_t h[54] = {};
  h[0] = 'B';
  h[1] = 'M';
  put32(h + 2, 54 + stride * (uint32_t)height);
  put32(h + 10, 54);
  put32(h + 14, 40);
  put32(h + 18, (uint32_t)width);
  // A negative height marks a top-down bitmap, so rows are written in order from the top of the
  // frame.
  put32(h + 22, (uint32_t)-height);
  // One plane at 24 bits per pixel, with compression left at 0 (none).
  h[26] = 1;
  h[28] = 24;
  put32(h + 34, stride * (uint32_t)height);
  bool ok = fwrite(h, 1, 54, f) == 54;
  uint8_t *row = s_capture.rec.rowbuf;
  for (int y = 0; y < height && ok; y++) {
    // Clears the padding bytes at the end of the row.
    memset(row, 0, stride);
    const uint32_t *src = pixels + (size_t)y * (size_t)width;
    for (int x = 0; x < width; x++) {
      // BMP stores each pixel as blue, green, red, the reverse of the 0x00RRGGBB source.
      row[x * 3] = (uint8_t)src[x];
      row[x * 3 + 1] = (uint8_t)(src[x] >> 8);
      row[x * 3 + 2] = (uint8_t)(src[x] >> 16);
    }
    ok = fwrite(row, 1, stride, f) == stride;
  }
  // A failed close also counts as a failed write, since buffered data may not have reached the
  // file.
  if (fclose(f) != 0) ok = false;
  return ok;
}

static bool folder_exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool RecFolderName(const char *root, const struct tm *t, char *out, size_t size) {
  // Produces "rec_YYYYMMDD_HHMMSS" under the root folder; a name cut short by the buffer fails.
  int n = snprintf(out, size, "%s/rec_%04d%02d%02d_%02d%02d%02d", root, t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                   t->tm_hour, t->tm_min, t->tm_sec);
  if (n < 0 || (size_t)n >= size) return false;
  // Two recordings within one second would share the folder; the second
  // would truncate the first's log and overwrite its frames.
  for (int k = 2; folder_exists(out); k++) {
    // Suffixes count up from _2 until a name is free.
    n = snprintf(out, size, "%s/rec_%04d%02d%02d_%02d%02d%02d_%d", root, t->tm_year + 1900, t->tm_mon + 1, t->tm_mday,
                 t->tm_hour, t->tm_min, t->tm_sec, k);
    // Gives up after suffix 9999, or when the suffixed name no longer fits.
    if (n < 0 || (size_t)n >= size || k > 9999) return false;
  }
  return true;
}

// An existing folder counts as success.
static bool make_dir(const char *path) { return MkDir(path) == 0 || errno == EEXIST; }

void RecToggle(void) {
  RecordState &r = s_capture.rec;
  // A second toggle stops the recording, closes the log and reports the frame count.
  if (r.active) {
    if (r.log) fclose(r.log);
    r.log = nullptr;
    r.active = false;
    char msg[64];
    snprintf(msg, sizeof(msg), "REC saved %d frames", (int)r.seq);
    snes_osd_push(msg, 2500);
    printf("[record] %s: %d frames\n", r.dir, (int)r.seq);
    fflush(stdout);
    return;
  }
  const char *root = switch_get(Switch::HOLVIN_RECORD_DIR);
  // Defaults to "captures" in the working directory when the switch is unset or empty.
  if (!root || !*root) root = "captures";
  if (!make_dir(root)) {
    snes_osd_push("REC: cannot create captures folder", 2500);
    return;
  }
  time_t now = time(nullptr);
  struct tm t;
  localtime_r(&now, &t);
  char frames[600];
  // The recording folder itself must be newly created, so an existing one fails here; the "frames"
  // subfolder may already exist.
  if (!RecFolderName(root, &t, r.dir, sizeof(r.dir)) || MkDir(r.dir) != 0 ||
      snprintf(frames, sizeof(frames), "%s/frames", r.dir) >= (int)sizeof(frames) || !make_dir(frames)) {
    snes_osd_push("REC: cannot create capture folder", 2500);
    return;
  }
  char log[600];
  snprintf(log, sizeof(log), "%s/input_log.jsonl", r.dir);
  // If the log cannot be opened it stays null and recording goes on with frames only.
  r.log = fopen(log, "wb");
  r.seq = 0;
  r.late = 0;
  r.active = true;
  snes_osd_push("REC started", 2000);
  printf("[record] %s\n", r.dir);
  fflush(stdout);
}

void RecCaptureFrame(const uint32_t *frozen, int width, int height, uint32_t inputs) {
  RecordState &r = s_capture.rec;
  if (!r.active) return;
  // Only the low 24 bits of the input mask are logged.
  if (r.log) fprintf(r.log, "{\"frame\":%d,\"inputs\":%u}\n", (int)r.seq, inputs & 0xFFFFFF);
  if (width > 0 && height > 0) {
    char path[600];
    snprintf(path, sizeof(path), "%s/frames/frame_%06d.bmp", r.dir, (int)r.seq);
    // Nothing is written for a zero-sized frame, but `seq` still advances, so log lines and frame
    // numbers stay aligned.
    if (!RecWriteBmp(path, frozen, width, height)) r.late++;
  }
  r.seq++;
  // The log is flushed every 64 frames, bounding what a crash can lose.
  if (r.log && r.seq % 64 == 0) fflush(r.log);
}

extern "C" void HostRecordToggle(void) { RecToggle(); }
extern "C" bool HostRecordActive(void) { return s_capture.rec.active; }
extern "C" int HostRecordFrames(void) { return (int)s_capture.rec.seq; }
extern "C" const char *HostRecordDir(void) { return s_capture.rec.dir; }

void CaptureResetForTests(void) {
  if (s_capture.rec.log) fclose(s_capture.rec.log);
  // Clears everything, including the recording folder and the screenshot timer.
  s_capture = {};
}
