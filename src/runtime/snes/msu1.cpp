// MSU-1 registers over host files, and the track mixer into host audio.
//
// [SECTION] state
// [SECTION] initialisation and base
// [SECTION] registers
// [SECTION] mixing
#include "runtime/snes/msu1.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "platform/platform_file.h"
#include "platform/switches.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"

// [SECTION] state

namespace {

// Registers and open files: init and shutdown clear them.
struct Msu1Port {
  uint8_t enabled;
  uint8_t auto_base;
  uint8_t base_ready;
  char base[1024];
  FILE *track_file;
  uint32_t loop_point;
  uint32_t data_offset;
  uint8_t playing;
  uint8_t repeat;
  uint8_t track_missing;
  uint8_t volume;
  uint16_t track;
  FILE *data_file;
  uint8_t data_open_tried;
  uint8_t seek[4];
};

// The resampler restarts with init and with each track; its buffer and the
// track resolver are kept until shutdown.
struct Msu1Mixer {
  double phase;
  int16_t *buf;
  size_t buf_cap;  // frames
  int16_t carry[8 * 2];
  int carry_count;
  Msu1TrackResolver track_resolver;
  void *track_context;
};

// The pack the mod commit chose. The commit may run on the launcher's thread
// while the audio thread runs, so it is handed over here under a lock rather
// than through the process environment. Until the first hand-over the
// user's own "CORVANE_MSU1" counts. Neither init nor shutdown clears it.
struct Msu1PackHandOver {
  std::mutex lock;
  bool set;
  std::string *pack;  // made on the first hand-over, never freed: it outlives static destructors
};

struct Msu1 {
  Msu1Port port;
  Msu1Mixer mix;
  Msu1PackHandOver hand_over;
};

constinit Msu1 s_msu{};
const char kMsuId[6] = {'S', '-', 'M', 'S', 'U', '1'};

struct AudioLockGuard {
  AudioLockGuard() { RtlApuLock(); }
  ~AudioLockGuard() { RtlApuUnlock(); }
};

void clear_port() {
  Msu1Port &p = s_msu.port;
  if (p.track_file) fclose(p.track_file);
  if (p.data_file) fclose(p.data_file);
  p = Msu1Port{};
  p.volume = 255;
}

void restart_mixer() {
  s_msu.mix.phase = 0;
  s_msu.mix.carry_count = 0;
}

bool ieq(const char *a, const char *b) {
  for (; *a && *b; a++, b++)
    if (tolower((unsigned char)*a) != tolower((unsigned char)*b)) return false;
  return *a == *b;
}

}  // namespace

// [SECTION] initialisation and base

// When the base names a folder, pick the stem with the most "<stem>-<n>.pcm"
// tracks in it.
static void msu_resolve_base_if_dir() {
  Msu1Port &port = s_msu.port;
  struct stat sb;
  if (stat(port.base, &sb) != 0 || !S_ISDIR(sb.st_mode)) return;
  std::string dir = port.base;
  while (dir.size() > 1 && (dir.back() == '/' || dir.back() == '\\')) dir.pop_back();
  snprintf(port.base, sizeof(port.base), "%s", dir.c_str());
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  struct Stem {
    std::string name;
    int count;
  } stems[16];
  int nstems = 0;
  while (struct dirent *e = readdir(d)) {
    std::string name = e->d_name;
    size_t len = name.size();
    if (len <= 6 || !ieq(name.c_str() + len - 4, ".pcm")) continue;
    size_t end = len - 4;  // one past the final run of digits
    size_t k = end;
    while (k > 0 && isdigit((unsigned char)name[k - 1])) k--;
    if (k == end || k < 2 || name[k - 1] != '-') continue;
    std::string stem = name.substr(0, k - 1);
    int found = -1;
    for (int s = 0; s < nstems; s++)
      if (stems[s].name == stem) found = s;
    if (found >= 0) {
      stems[found].count++;
    } else if (nstems < 16) {
      stems[nstems++] = {stem, 1};
    }
  }
  closedir(d);
  if (nstems == 0) return;
  int best = 0;
  for (int s = 1; s < nstems; s++)
    if (stems[s].count > stems[best].count) best = s;
  std::string base = dir + "/" + stems[best].name;
  if (base.size() < sizeof(port.base)) {
    snprintf(port.base, sizeof(port.base), "%s", base.c_str());
    printf("[MSU-1] pack base auto-detected: %s (%d tracks)\n", port.base, stems[best].count);
  }
}

void msu1_set_pack(const char *path) {
  Msu1PackHandOver &h = s_msu.hand_over;
  std::lock_guard<std::mutex> guard(h.lock);
  if (!h.pack) h.pack = new std::string();
  h.set = true;
  *h.pack = path ? path : "";
}

bool msu1_pack_handed_over(std::string *pack) {
  Msu1PackHandOver &h = s_msu.hand_over;
  std::lock_guard<std::mutex> guard(h.lock);
  if (h.set && pack) *pack = *h.pack;
  return h.set;
}

bool msu1_init() {
  Msu1Port &port = s_msu.port;
  clear_port();
  restart_mixer();
  std::string handed;
  const char *env = msu1_pack_handed_over(&handed) ? handed.c_str() : switch_get(Switch::CORVANE_MSU1);
  if (!env || !*env) return false;
  port.enabled = 1;
  if (ieq(env, "1") || ieq(env, "on") || ieq(env, "auto") || ieq(env, "true")) {
    port.auto_base = 1;
    printf("[MSU-1] enabled: base='%s'\n", "(awaiting ROM path)");
  } else {
    snprintf(port.base, sizeof(port.base), "%s", env);
    port.base_ready = 1;
    msu_resolve_base_if_dir();
    printf("[MSU-1] enabled: base='%s'\n", port.base);
  }
  fflush(stdout);
  return true;
}

void msu1_shutdown() {
  AudioLockGuard lock;
  clear_port();
  free(s_msu.mix.buf);
  s_msu.mix = Msu1Mixer{};
}

const char *msu1_base() { return s_msu.port.base_ready ? s_msu.port.base : ""; }

void msu1_set_rom_path(const char *path) {
  Msu1Port &port = s_msu.port;
  if (!port.enabled || !port.auto_base || port.base_ready || !path || !*path) return;
  snprintf(port.base, sizeof(port.base), "%s", path);
  char *sep = nullptr;
  for (char *p = port.base; *p; p++)
    if (*p == '/' || *p == '\\') sep = p;
  char *dot = strrchr(sep ? sep : port.base, '.');
  if (dot) *dot = 0;
  port.base_ready = 1;
}

void msu1_set_track_resolver(Msu1TrackResolver fn, void *ctx) {
  AudioLockGuard lock;
  s_msu.mix.track_resolver = fn;
  s_msu.mix.track_context = ctx;
}

bool msu1_enabled() { return s_msu.port.enabled && s_msu.port.base_ready; }

// [SECTION] registers

// The data file is addressed by a 32-bit offset and a track's loop point
// counts samples in 32 bits after an 8-byte header: past 4 GiB a file is
// not one the game can use.
constexpr uint64_t kMsu1MediaMaxBytes = (1ull << 32) + 8;

// The pack's files stay open while they play: only a regular file within
// the bound is opened, so a FIFO never holds the game and a link to a
// device never streams without end.
static FILE *open_media(const char *path) {
  PlatformReadStatus why;
  FILE *f = platform_open_regular(path, &why, kMsu1MediaMaxBytes);
  if (!f && why != kPlatformReadCannotOpen) printf("[MSU-1] %s %s; not played\n", path, platform_read_status_text(why, 0));
  return f;
}

static void open_data_file() {
  Msu1Port &port = s_msu.port;
  if (port.data_open_tried) return;
  port.data_open_tried = 1;
  std::string path = std::string(port.base) + ".msu";
  port.data_file = open_media(path.c_str());
}

static void select_track() {
  Msu1Port &port = s_msu.port;
  Msu1Mixer &mix = s_msu.mix;
  if (port.track_file) fclose(port.track_file);
  port.track_file = nullptr;
  port.playing = 0;
  port.track_missing = 0;
  restart_mixer();
  char path[kMsu1ResolverBufSize];
  bool ok;
  if (mix.track_resolver) {
    memset(path, 0, sizeof(path));
    ok = mix.track_resolver(mix.track_context, port.base, port.track, path, sizeof(path)) &&
         memchr(path, 0, sizeof(path)) != nullptr && path[0] != 0;
  } else {
    ok = snprintf(path, sizeof(path), "%s-%u.pcm", port.base, (unsigned)port.track) < (int)sizeof(path);
  }
  if (ok) port.track_file = open_media(path);
  if (!port.track_file) {
    port.track_missing = 1;
    return;
  }
  uint8_t head[8];
  size_t n = fread(head, 1, 8, port.track_file);
  if (n == 8 && memcmp(head, "MSU1", 4) == 0) {
    port.loop_point = head[4] | head[5] << 8 | head[6] << 16 | (uint32_t)head[7] << 24;
    port.data_offset = 8;
  } else {
    port.loop_point = 0;
    port.data_offset = 0;
    fseek(port.track_file, 0, SEEK_SET);
  }
}

uint8_t msu1_read(uint32_t adr) {
  AudioLockGuard lock;
  Msu1Port &port = s_msu.port;
  if (!msu1_enabled()) return 0;
  switch (adr & 7) {
    case 0: return 1 | port.track_missing << 3 | port.playing << 4 | port.repeat << 5;
    case 1: {
      open_data_file();
      if (!port.data_file) return 0;
      int c = fgetc(port.data_file);
      return c == EOF ? 0 : (uint8_t)c;
    }
    default: return (uint8_t)kMsuId[(adr & 7) - 2];
  }
}

void msu1_write(uint32_t adr, uint8_t val) {
  AudioLockGuard lock;
  Msu1Port &port = s_msu.port;
  if (!msu1_enabled()) return;
  switch (adr & 7) {
    case 0: case 1: case 2: port.seek[adr & 7] = val; break;
    case 3: {
      port.seek[3] = val;
      open_data_file();
      uint32_t off = port.seek[0] | port.seek[1] << 8 | port.seek[2] << 16 | (uint32_t)port.seek[3] << 24;
      if (port.data_file) fseeko(port.data_file, (off_t)off, SEEK_SET);
      break;
    }
    case 4: port.track = val; break;
    case 5:
      port.track = (port.track & 0xff) | val << 8;
      select_track();
      break;
    case 6: port.volume = val; break;
    case 7:
      port.repeat = (val >> 1) & 1;
      port.playing = (val & 1) && port.track_file && !port.track_missing;
      break;
  }
}

// [SECTION] mixing

// Reads up to n source frames; loops or stops at the end of the track. A loop
// region shorter than one request is read as often as needed; only a read
// straight after the loop seek that yields nothing (an empty loop region)
// stops playback, so a short loop cannot spin for ever.
static void read_frames(int16_t *dst, size_t n) {
  Msu1Port &port = s_msu.port;
  size_t got = 0;
  bool just_looped = false;
  while (got < n && port.playing) {
    size_t r = fread(dst + got * 2, 4, n - got, port.track_file);
    got += r;
    if (got == n) break;
    if (!port.repeat || (just_looped && r == 0) ||
        fseeko(port.track_file, (off_t)port.data_offset + 4 * (off_t)port.loop_point, SEEK_SET) != 0) {
      port.playing = 0;
      break;
    }
    just_looped = true;
  }
  if (got < n) memset(dst + got * 2, 0, (n - got) * 4);
}

static inline int16_t clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

void msu1_mix(int16_t *frames, int n) {
  Msu1Port &port = s_msu.port;
  Msu1Mixer &mix = s_msu.mix;
  if (!msu1_enabled() || !port.playing || !port.track_file || n <= 0) return;
  double rate = RtlAudioOutputRate();
  double step = rate < 1 ? 1.0 : 44100.0 / rate;
  double phase = mix.phase;
  long c = (long)((n - 1) * step + phase);
  if (c < 0) c = 0;
  size_t d = (size_t)c + 2;
  if (d > mix.buf_cap) {
    int16_t *nb = (int16_t *)realloc(mix.buf, d * 4);
    if (!nb) return;
    mix.buf = nb;
    mix.buf_cap = d;
  }
  size_t carried = (size_t)mix.carry_count < d ? (size_t)mix.carry_count : d;
  memcpy(mix.buf, mix.carry, carried * 4);
  read_frames(mix.buf + carried * 2, d - carried);

  if (port.volume) {
    for (int i = 0; i < n; i++) {
      double p = i * step + phase;
      long m = (long)p;
      double f = p - m;
      long i0 = m < c + 1 ? m : c + 1;
      long i1 = m > c ? c + 1 : m + 1;
      for (int ch = 0; ch < 2; ch++) {
        double s = mix.buf[i0 * 2 + ch] + f * (mix.buf[i1 * 2 + ch] - mix.buf[i0 * 2 + ch]);
        int add = (int)(port.volume * s / 255.0);
        frames[i * 2 + ch] = clamp16(frames[i * 2 + ch] + add);
      }
    }
  }
  long h = (long)(n * step + phase);
  size_t from = (size_t)h < d ? (size_t)h : d;
  size_t keep = d - from;
  if (keep > 8) keep = 8;
  memcpy(mix.carry, mix.buf + from * 2, keep * 4);
  mix.carry_count = (int)keep;
  mix.phase = n * step + phase - from;
}
