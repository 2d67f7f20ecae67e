// corvane-headless: runs a cartridge with no window and no audio device and
// writes what was asked at the end. Exit 0 on success, 2 on a bad argument
// or an unusable image.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "mods/mod_runtime_api.h"
#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/rtl/cart_check.h"
#include "runtime/rtl/frame_dump.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/apu_sync.h"
#include "title/game_info.h"

namespace {

const char kUsage[] =
    "usage: corvane-headless ROM [--frames N] [--map auto|lorom|hirom] [--press BUTTONS@FIRST[-LAST] ...]\n"
    "                        [--png FILE] [--wram FILE] [--sram FILE] [--vram FILE] [--cgram FILE]\n"
    "                        [--wav FILE] [--apu-ports] [--frame-crc] [--host-timing]\n"
    "                        [--framedump DIR] [--extra N] [--help]\n"
    "  BUTTONS: B Y Select Start Up Down Left Right A X L R joined with '+'; frames count from 0.\n"
    "  --extra N: widescreen columns per side (0-272); the picture is 256 + 2N columns wide.\n"
    "  --host-timing: time the audio unit within each frame as the game window does.\n";

// buttons holds one bit per name from headless_button_bit; the press applies on frames first
// through last, both inclusive.
struct Press {
  uint16_t buttons;
  uint32_t first, last;
};

struct Options {
  const char *rom = nullptr;
  uint32_t frames = 60;
  // 0 means auto; otherwise kCartLoRom or kCartHiRom, passed to both the file read and the
  // session.
  uint8_t map = 0;
  std::vector<Press> presses;
  const char *png = nullptr, *wram = nullptr, *sram = nullptr, *vram = nullptr, *cgram = nullptr, *wav = nullptr;
  bool apu_ports = false;
  bool frame_crc = false;
  bool host_timing = false;  // the desktop loop's frame timing of the audio unit
  const char *framedump = nullptr;
  uint32_t extra = 0;
};

// fmt takes exactly one %s. Returns 2 so that parse can pass it straight back as the exit code.
int usage_error(const char *fmt, const char *arg) {
  fprintf(stderr, "corvane-headless: ");
  fprintf(stderr, fmt, arg);
  fprintf(stderr, "\n%s", kUsage);
  return 2;
}

// Base 10 only. A leading '-' is rejected because strtoull would otherwise wrap "-1" to a huge
// value. Trailing characters and values above 32 bits also fail.
bool parse_u32(const char *s, uint32_t *out) {
  if (!s || !*s) return false;
  char *end = nullptr;
  errno = 0;
  unsigned long long v = strtoull(s, &end, 10);
  if (errno || *end || s[0] == '-' || v > 0xFFFFFFFFull) return false;
  *out = (uint32_t)v;
  return true;
}

// Example: "A+Start@10-20" sets the A and Start bits for frames 10 to 20, and "B@5" covers frame 5
// alone. An empty button list before '@' is rejected.
bool parse_press(const char *arg, Press *p) {
  const char *at = strchr(arg, '@');
  if (!at || at == arg) return false;
  p->buttons = 0;
  const char *b = arg;
  // Names are split on '+' only within the part before '@'. memchr is bounded by '@' so that a '+'
  // in the range is not taken as a separator.
  while (b < at) {
    const char *plus = (const char *)memchr(b, '+', (size_t)(at - b));
    const char *end = plus ? plus : at;
    int bit = headless_button_bit(b, (size_t)(end - b));
    if (bit < 0) return false;
    p->buttons |= (uint16_t)(1u << bit);
    b = plus ? plus + 1 : at;
  }
  std::string range(at + 1);
  size_t dash = range.find('-');
  if (dash == std::string::npos) {
    if (!parse_u32(range.c_str(), &p->first)) return false;
    p->last = p->first;
  } else {
    if (!parse_u32(range.substr(0, dash).c_str(), &p->first) || !parse_u32(range.substr(dash + 1).c_str(), &p->last))
      return false;
  }
  // A backwards range such as 20-10 fails the whole option.
  return p->first <= p->last;
}

// 0 to run, -1 when the usage was asked for, else the exit code.
int parse(int argc, char **argv, Options *o) {
  for (int i = 1; i < argc; i++) {
    const char *a = argv[i];
    // Consumes the next argument by advancing i, so the loop skips it. Returns nullptr when the
    // option is the last argument.
    auto value = [&](const char *name) -> const char * {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(kUsage, stdout);
      return -1;
    } else if (!strcmp(a, "--frames")) {
      const char *v = value(a);
      if (!v || !parse_u32(v, &o->frames)) return usage_error("--frames needs a whole number, got '%s'", v ? v : "");
    } else if (!strcmp(a, "--map")) {
      const char *v = value(a);
      if (!v) return usage_error("%s needs a value", a);
      if (!strcmp(v, "auto")) o->map = 0;
      else if (!strcmp(v, "lorom")) o->map = kCartLoRom;
      else if (!strcmp(v, "hirom")) o->map = kCartHiRom;
      else return usage_error("--map must be auto, lorom or hirom, got '%s'", v);
    } else if (!strcmp(a, "--press")) {
      const char *v = value(a);
      Press p;
      if (!v || !parse_press(v, &p)) return usage_error("--press needs BUTTONS@FIRST[-LAST], got '%s'", v ? v : "");
      o->presses.push_back(p);
    } else if (!strcmp(a, "--png") || !strcmp(a, "--wram") || !strcmp(a, "--sram") || !strcmp(a, "--vram") ||
               !strcmp(a, "--cgram") || !strcmp(a, "--wav")) {
      const char *v = value(a);
      if (!v || !*v) return usage_error("%s needs a file name", a);
      if (!strcmp(a, "--png")) o->png = v;
      else if (!strcmp(a, "--wram")) o->wram = v;
      else if (!strcmp(a, "--sram")) o->sram = v;
      else if (!strcmp(a, "--vram")) o->vram = v;
      else if (!strcmp(a, "--cgram")) o->cgram = v;
      else o->wav = v;
    } else if (!strcmp(a, "--framedump")) {
      const char *v = value(a);
      if (!v || !*v) return usage_error("%s needs a folder", a);
      o->framedump = v;
    } else if (!strcmp(a, "--extra")) {
      const char *v = value(a);
      if (!v || !parse_u32(v, &o->extra) || o->extra > 272)
        return usage_error("--extra needs a column count from 0 to 272, got '%s'", v ? v : "");
    } else if (!strcmp(a, "--apu-ports")) {
      o->apu_ports = true;
    } else if (!strcmp(a, "--frame-crc")) {
      o->frame_crc = true;
    } else if (!strcmp(a, "--host-timing")) {
      o->host_timing = true;
    } else if (a[0] == '-' && a[1]) {
      return usage_error("unknown option '%s'", a);
    } else if (!o->rom) {
      o->rom = a;
    } else {
      return usage_error("more than one cartridge given ('%s')", a);
    }
  }
  if (!o->rom) return usage_error("%s", "no cartridge given");
  return 0;
}

// The fclose result is checked because buffered data may only fail when it is flushed. fclose
// comes first in the && so the file is closed even after a failed fwrite.
bool write_file(const char *path, const void *data, size_t size) {
  FILE *f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "corvane-headless: cannot write '%s': %s\n", path, strerror(errno));
    return false;
  }
  bool ok = fwrite(data, 1, size, f) == size;
  ok = fclose(f) == 0 && ok;
  if (!ok) fprintf(stderr, "corvane-headless: writing '%s' failed\n", path);
  return ok;
}

// pitch is in bytes per source row. Each word's top byte is dropped and its next three bytes
// become R, G and B in a tightly packed buffer for stb_image_write.
bool write_png(const char *path, const uint32_t *pixels, uint32_t pitch, int w, int h) {
  std::vector<uint8_t> rgb((size_t)w * h * 3);
  for (int y = 0; y < h; y++) {
    const uint32_t *row = reinterpret_cast<const uint32_t *>(reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch);
    for (int x = 0; x < w; x++) {
      uint32_t p = row[x];
      uint8_t *d = &rgb[((size_t)y * w + x) * 3];
      d[0] = (uint8_t)(p >> 16);
      d[1] = (uint8_t)(p >> 8);
      d[2] = (uint8_t)p;
    }
  }
  if (!stbi_write_png(path, w, h, 3, rgb.data(), w * 3)) {
    fprintf(stderr, "corvane-headless: cannot write '%s'\n", path);
    return false;
  }
  return true;
}

// A monotonic clock, so changes to the system time cannot skew the measured speed.
double now_s() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (double)ts.tv_sec + (double)ts.tv_nsec / 1e9;
}

// No report and no message box: a fatal stop is a line and exit code 1.
void headless_die(const char *message) {
  // Exit code 1 keeps runtime stops apart from the argument and image errors, which exit with 2.
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}

void headless_note(const char *note) { fprintf(stderr, "[headless] %s\n", note); }

}  // namespace

int main(int argc, char **argv) {
  // Host services and hooks are installed before parsing and loading, so any stop or note raised
  // from then on reaches stderr.
  static const RtlHostServices kHost = {headless_die, headless_note};
  RtlInstallHostServices(&kHost);
  title_install_runtime_hooks();
  snes_mod_runtime_install_services();
  Options o;
  int rc = parse(argc, argv, &o);
  // The help text was asked for and printed, which counts as success.
  if (rc < 0) return 0;
  if (rc) return rc;
  // The game's own check: the runner refuses what the game refuses, with
  // the same sentence; a forced map stands in for a blank header.
  std::vector<uint8_t> image;
  {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    // An empty string means success. The returned bytes are copied into image and released with
    // free.
    std::string problem = CartridgeFileRead(o.rom, &bytes, &size, o.map);
    if (!problem.empty()) {
      fprintf(stderr, "corvane-headless: %s\n", problem.c_str());
      return 2;
    }
    image.assign(bytes, bytes + size);
    free(bytes);
  }
  FILE *wav = nullptr;
  if (o.wav) {
    wav = fopen(o.wav, "wb");
    // The header is written up front; headless_wav_finish later rewrites it with the final frame
    // count.
    if (!wav || !headless_wav_begin(wav)) {
      fprintf(stderr, "corvane-headless: cannot write '%s': %s\n", o.wav, strerror(errno));
      if (wav) fclose(wav);
      return 2;
    }
  }
  std::unique_ptr<HeadlessSession> s(new HeadlessSession());
  s->draw = true;
  s->wav = wav;
  // The picture written out is the console's own: 512 columns for hi-res,
  // 448 rows for interlace.
  const char *bmp = switch_get(Switch::CORVANE_FRAME_BMP);
  const char *bmp_dir = switch_get(Switch::CORVANE_FRAME_BMP_DIR);
  const bool present = (bmp && *bmp) || (bmp_dir && *bmp_dir);
  // Full resolution is needed only when some picture leaves the process, as a PNG, a frame dump or
  // a presentation dump.
  s->full_res = o.png || o.framedump || present;
  s->extra = (int)o.extra;
  char error[256];
  // From here every error path also closes the session and the wav file it opened, in that order.
  if (!headless_session_open(s.get(), image.data(), (int)image.size(), o.map, error, sizeof(error))) {
    fprintf(stderr, "corvane-headless: '%s': %s\n", o.rom, error);
    if (wav) fclose(wav);
    return 2;
  }
  if (o.host_timing) RtlEnableExtendedFrameTiming();
  if (o.framedump && !FrameDump_Init(o.framedump)) {
    fprintf(stderr, "corvane-headless: cannot dump frames into '%s'\n", o.framedump);
    headless_session_close(s.get());
    if (wav) fclose(wav);
    return 2;
  }
  itrace_install_dump_hook();
  // The picture-dump switches of the presentation step are honoured by
  // presenting into a scratch surface, only when one of them is set.
  std::vector<uint32_t> packed, presented;
  double t0 = now_s();
  for (uint32_t frame = 0; frame < o.frames; frame++) {
    uint32_t inputs = 0;
    // Overlapping presses are ORed, so two ranges covering one frame hold both sets of buttons.
    for (const Press &p : o.presses)
      if (frame >= p.first && frame <= p.last) inputs |= p.buttons;
    headless_session_frame(s.get(), inputs);
    const uint32_t *pixels;
    uint32_t pitch;
    int width, height;
    headless_session_picture(s.get(), &pixels, &pitch, &width, &height);
    if (present) {
      // The session's rows may be padded to pitch. They are copied into rows exactly width words
      // long, because the presentation step is given a packed source.
      packed.resize((size_t)width * height);
      for (int y = 0; y < height; y++)
        memcpy(&packed[(size_t)y * width], reinterpret_cast<const uint8_t *>(pixels) + (size_t)y * pitch,
               (size_t)width * 4);
      presented.resize(packed.size());
      RtlWidescreenPresent(presented.data(), (uint32_t)width * 4, packed.data(), width, height);
    }
    if (o.framedump) {
      // The frame just run carries the number the frame counter had while it ran.
      FrameDump_Present(snes_frame_counter - 1, pixels, pitch, width, height);
      FrameDump_Ppu(snes_frame_counter - 1, g_snes->ppu);
    }
    // The CRC is printed after each frame has run, numbered from 0 like the --press frames.
    if (o.frame_crc) printf("frame=%u wram_crc32=%08x\n", frame, crc32_compute(g_ram, sizeof(g_ram)));
  }
  // The timing covers only the frame loop, not loading or writing the outputs.
  double wall = now_s() - t0;
  bool ok = true;
  if (wav) {
    // The samples went through the stream's buffer, so a full disk may show
    // only now, at the header rewrite or at the close.
    bool written = !ferror(wav) && headless_wav_finish(wav, s->wav_frames);
    // errno is captured straight away, because fclose may overwrite it. A close error replaces the
    // earlier error only if nothing had failed before.
    int err = errno;
    if (fclose(wav) != 0 && written) {
      written = false;
      err = errno;
    }
    if (!written) fprintf(stderr, "corvane-headless: writing '%s' failed: %s\n", o.wav, strerror(err));
    // The write is evaluated before && ok, so every requested output is still attempted after an
    // earlier failure.
    ok = written && ok;
  }
  if (o.png) {
    const uint32_t *pixels;
    uint32_t pitch;
    int width, height;
    headless_session_picture(s.get(), &pixels, &pitch, &width, &height);
    ok = write_png(o.png, pixels, pitch, width, height) && ok;
  }
  if (o.wram) ok = write_file(o.wram, g_ram, sizeof(g_ram)) && ok;
  // A cartridge without SRAM still gets a zero-byte file, so the requested path always exists.
  if (o.sram) ok = write_file(o.sram, g_sram ? g_sram : (const uint8_t *)"", g_sram ? g_sram_size : 0) && ok;
  if (o.vram) ok = write_file(o.vram, g_snes->ppu->vram, sizeof(g_snes->ppu->vram)) && ok;
  if (o.cgram) ok = write_file(o.cgram, g_snes->ppu->cgram, sizeof(g_snes->ppu->cgram)) && ok;
  if (o.framedump) {
    char first[1024];
    int err = 0;
    // Returns the number of failed dump files and fills in the first failing path and its errno.
    if (uint32_t failed = FrameDump_FailedWrites(first, sizeof(first), &err)) {
      fprintf(stderr, "corvane-headless: %u frame dump file%s could not be written, the first '%s': %s\n", failed,
              failed == 1 ? "" : "s", first, strerror(err));
      ok = false;
    }
  }
  if (o.apu_ports) {
    const uint8_t *p = g_snes->apu->out_ports;
    printf("apu_ports=%02x %02x %02x %02x\n", p[0], p[1], p[2], p[3]);
  }
  // realtime_x is fps divided by a fixed rate. For example, 120.2 fps prints about 2.00. With zero
  // measured time, fps is 0 instead of a division by zero.
  double fps = wall > 0 ? o.frames / wall : 0.0;
  printf("frames=%u wall_s=%.3f fps=%.1f realtime_x=%.2f wram_crc32=%08x\n", o.frames, wall, fps, fps / 60.0988,
         crc32_compute(g_ram, sizeof(g_ram)));
  headless_session_close(s.get());
  g_framedump_callback = nullptr;
  // Any failed output turns an otherwise complete run into exit code 2.
  return ok ? 0 : 2;
}
