// Per-frame driver.
// [SECTION] State
// [SECTION] Pads and multitap
// [SECTION] Watchdog
// [SECTION] Change traces
// [SECTION] RtlRunFrame
// [SECTION] Reset and machine construction
#include "runtime/rtl/run_frame.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/cpu/program_module.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/audio_render.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/snes.h"

// [SECTION] State

uint64_t g_frame_start_clock = 0;
// Checks act only while g_watchdog_enabled is set; RtlRunFrame sets g_watchdog_jmp before the
// game's frame and clears enabled after it.
uint8_t g_watchdog_enabled = 0;
uint8_t g_watchdog_tripped = 0;
int32_t g_watchdog_counter = 0;
jmp_buf g_watchdog_jmp;
void (*g_framedump_callback)(uint32_t frame, const uint8_t *wram) = nullptr;

namespace {

// A per-frame change trace of one memory into a file.
struct ChangeTrace {
  int state;  // -1 not settled, 0 off, 1 on
  FILE *file;
  // frame counts this trace's own frames from 0, not the emulated frame counter.
  uint32_t frame;
  // Until primed, every byte is logged with old value 0x00.
  bool primed;
  uint8_t *prev;
  uint32_t size;
};

struct DspOutCapture {
  int state;
  FILE *file;
  bool primed;
  uint32_t last;
};

// The per-frame driver's own state; the globals the other modules read
// stay outside it.
struct RunFrameState {
  // size is how many bytes, from the start of each memory, are compared each frame.
  ChangeTrace wram_trace = {-1, nullptr, 0, false, nullptr, 8192};
  ChangeTrace apuram_trace = {-1, nullptr, 0, false, nullptr, 65536};
  ChangeTrace dspreg_trace = {-1, nullptr, 0, false, nullptr, 128};
  DspOutCapture dspout = {-1, nullptr, false, 0};
  double watchdog_limit_s = 5.0;
  bool multitap_env_read = false;
  int phase_timer = -1;  // CORVANE_PHASE_MS; -1: not read yet
  int fps_on = -1;  // -1: not read yet
  int fps_count = 0;
  time_t fps_second = 0;
  bool fps_primed = false;
  // Which edition the program is: the setup edition stops at SnesInit, the
  // playable one builds the console there. The program's entry sets it.
  bool playable = false;
};
// constinit sets the defaults at compile time, so they hold before any other static code runs.
constinit RunFrameState s_run;

// Uses the monotonic clock, so wall-clock changes cannot trip or hide a watchdog timeout.
uint64_t process_ms() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (uint64_t)ts.tv_sec * 1000ull + (uint64_t)ts.tv_nsec / 1000000ull;
}

}  // namespace

// [SECTION] Pads and multitap

void RtlSetPadState(int player, PadState pad) {
  // When both bits of the pair 0x30, or of the pair 0xC0, are set, both are cleared, and then only
  // the low 12 bits are kept. For example, 0x1035 becomes 0x005.
  if ((pad & 0x30) == 0x30) pad &= (PadState)~0x30;
  if ((pad & 0xC0) == 0xC0) pad &= (PadState)~0xC0;
  pad &= 0xFFF;
  joypad_set_pad(player, pad);
  // Only the first two players are mirrored into the console's pad_current.
  if ((player == 0 || player == 1) && g_snes) g_snes->pad_current[player] = pad;
}

PadState RtlGetPadState(int player) { return joypad_get_pad(player); }
void RtlSetPadConnected(int player, bool connected) { joypad_set_connected(player, connected); }
bool RtlGetPadConnected(int player) { return joypad_get_connected(player); }
void RtlSetMultitap(int port, bool on) { joypad_set_multitap(port, on); }
bool RtlGetMultitap(int port) { return joypad_get_multitap(port); }
int RtlPlayerCount(void) { return joypad_player_count(); }

void RtlApplyMultitapEnv(void) {
  // Read once per process; later changes to the switch are not seen.
  if (s_run.multitap_env_read) return;
  s_run.multitap_env_read = true;
  const char *v = switch_get(Switch::SNES_MULTITAP);
  if (!v || !*v) return;
  int p1, p2;
  if (!strcmp(v, "off") || !strcmp(v, "none") || !strcmp(v, "0")) {
    p1 = p2 = 0;
  } else if (!strcmp(v, "port1") || !strcmp(v, "1")) {
    p1 = 1, p2 = 0;
  } else if (!strcmp(v, "port2") || !strcmp(v, "2")) {
    p1 = 0, p2 = 1;
  } else if (!strcmp(v, "both") || !strcmp(v, "8")) {
    p1 = p2 = 1;
  } else {
    // An unknown value leaves the multitap settings as they were.
    fprintf(stderr, "SNES_MULTITAP=%s not understood (expected port1, port2, both, or off) \xe2\x80\x94 ignoring\n", v);
    return;
  }
  joypad_set_multitap(0, p1);
  joypad_set_multitap(1, p2);
  fprintf(stderr, "corvane: multitap port1=%d port2=%d (%d seats)\n", joypad_get_multitap(0) ? 1 : 0,
          joypad_get_multitap(1) ? 1 : 0, joypad_player_count());
}

// [SECTION] Watchdog

void watchdog_set_limit_seconds(double seconds) { s_run.watchdog_limit_s = seconds; }

// Called at the start of each frame: stamps the start time, clears the counters, installs
// WatchdogPoll as the frame poll hook and empties the recompiled call stack.
void WatchdogFrameStart(void) {
  g_frame_start_clock = process_ms();
  g_watchdog_enabled = 1;
  g_watchdog_tripped = 0;
  g_watchdog_counter = 0;
  g_rtl_frame_watchdog_poll = WatchdogPoll;
  recomp_stack_clear();
}

namespace {

// Prints the frame, g_ram[0x100] and the recompiled call stack newest first, then jumps back into
// RtlRunFrame.
[[noreturn]] void watchdog_fire(double seconds) {
  fprintf(stderr,
          "\n=== WATCHDOG: Frame %d exceeded %.1fs ===\nGame mode: %d | WatchdogCheck calls: %d\nCall stack (most "
          "recent first):\n",
          (int)snes_frame_counter, seconds, g_ram[0x100], g_watchdog_counter);
  if (g_recomp_stack_top == 0) {
    fprintf(stderr, "  (empty \xe2\x80\x94 last was %s)\n", g_last_recomp_func ? g_last_recomp_func : "(none)");
  } else {
    for (uint32_t i = 0; i < g_recomp_stack_top; i++)
      fprintf(stderr, "  [%d] %s\n", (int)i, g_recomp_stack[g_recomp_stack_top - 1 - i]);
  }
  fprintf(stderr, "\n");
  RecompStackBalDumpStderr();
  fflush(stderr);
  // Disabled before the jump so that no check can fire again on the way out.
  g_watchdog_enabled = 0;
  g_watchdog_tripped = 1;
  // The jump skips every bridge run's own restore on the way out, so the
  // nesting state is put back here; so is the audio lock, which a frame stuck
  // in an audio sync holds (kept, it would stop the audio thread for good).
  interp_bridge_reset_nesting();
  while (audio_lock_depth() > 0) RtlApuUnlock();
  longjmp(g_watchdog_jmp, 1);
}

}  // namespace

void WatchdogCheck(void) {
  snes_refresh_charge();
  // Frame 0 is never timed, and nothing is checked outside a frame.
  if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
  // Most calls only count. The 10000th call, seen as an old count of 9999, resets the count and
  // reads the clock; the refresh charge runs on every call.
  int32_t before = g_watchdog_counter++;
  if (before < 9999) return;
  g_watchdog_counter = 0;
  double seconds = (double)(process_ms() - g_frame_start_clock) / 1000.0;
  if (seconds <= s_run.watchdog_limit_s) return;
  watchdog_fire(seconds);
}

// Unlike WatchdogCheck, this reads the clock on every call.
void WatchdogPoll(void) {
  if (snes_frame_counter == 0 || !g_watchdog_enabled) return;
  double seconds = (double)(process_ms() - g_frame_start_clock) / 1000.0;
  if (seconds > s_run.watchdog_limit_s) watchdog_fire(seconds);
}

// [SECTION] Change traces

namespace {

void trace_frame(ChangeTrace &t, Switch env, const uint8_t *bytes) {
  // The switch is read on the first call only. The file is opened for appending, and if either the
  // file or the buffer fails, the trace stays off for good.
  if (t.state < 0) {
    const char *path = switch_get(env);
    t.state = 0;
    if (path && *path) {
      t.file = fopen(path, "a");
      t.prev = static_cast<uint8_t *>(calloc(1, t.size));
      if (t.file && t.prev) {
        t.state = 1;
      } else {
        if (t.file) fclose(t.file);
        free(t.prev);
        t.file = nullptr;
        t.prev = nullptr;
      }
    }
  }
  // A null memory skips the frame without advancing the trace's frame count.
  if (t.state != 1 || !bytes) return;
  for (uint32_t i = 0; i < t.size; i++) {
    if (!t.primed) {
      // One JSON object per line, giving the frame, address, old value and new value.
      fprintf(t.file, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x00\",\"val\":\"0x%02x\"}\n", t.frame, i, bytes[i]);
    } else if (bytes[i] != t.prev[i]) {
      fprintf(t.file, "{\"f\":%u,\"adr\":\"0x%05x\",\"old\":\"0x%02x\",\"val\":\"0x%02x\"}\n", t.frame, i, t.prev[i],
              bytes[i]);
    }
  }
  memcpy(t.prev, bytes, t.size);
  t.primed = true;
  t.frame++;
  // The file is flushed every 30 traced frames.
  if (t.frame % 30 == 0) fflush(t.file);
}


// Appends the DSP output produced since the last call as raw 16-bit little-endian stereo pairs;
// the first call only records the ring position.
void dspout_frame() {
  if (s_run.dspout.state < 0) {
    const char *path = switch_get(Switch::CORVANE_DSPOUT);
    s_run.dspout.state = 0;
    if (path && *path) {
      s_run.dspout.file = fopen(path, "wb");
      s_run.dspout.state = s_run.dspout.file ? 1 : 0;
    }
  }
  if (s_run.dspout.state != 1 || !g_snes || !g_snes->apu || !g_snes->apu->dsp) return;
  Dsp *dsp = g_snes->apu->dsp;
  uint32_t now = dsp_output_ring_write(dsp);
  if (s_run.dspout.primed) {
    // The counters are unsigned, so c != now still ends across a wraparound; each frame is read
    // from slot c % 8192.
    for (uint32_t c = s_run.dspout.last; c != now; c++) {
      int16_t frame[2];
      uint32_t slot = c % 8192;
      frame[0] = dsp->ring[slot][0];
      frame[1] = dsp->ring[slot][1];
      uint8_t bytes[4] = {(uint8_t)frame[0], (uint8_t)((uint16_t)frame[0] >> 8), (uint8_t)frame[1],
                          (uint8_t)((uint16_t)frame[1] >> 8)};
      fwrite(bytes, 1, 4, s_run.dspout.file);
    }
  }
  s_run.dspout.primed = true;
  s_run.dspout.last = now;
}

}  // namespace

// [SECTION] RtlRunFrame

static void frame_boundary_apu_sync() {
  // Read once; any non-null switch value turns phase timing on, whereas the trace switches need a
  // non-empty path.
  if (s_run.phase_timer < 0) s_run.phase_timer = switch_get(Switch::CORVANE_PHASE_MS) != nullptr;
  const bool phase_timer = s_run.phase_timer != 0;
  uint64_t t0 = phase_timer ? corvane_host_now_ns() : 0;
  RtlApuLock();
  audio_trace_set_producer(1);
  Apu *apu = g_snes ? g_snes->apu : nullptr;
  uint64_t before = apu ? apu->apu_cycles : 0;
  uint64_t target;
  if (rtl_apu_extended_frame_timing()) {
    // Extended timing scales this frame's master-clock cycles by 17088/357368, takes at least
    // 17088, and adds the result to the previous frame's target. For example, 714736 elapsed
    // cycles give 34176, two frames' worth.
    uint64_t elapsed = g_cpu.master_clock > g_apu_frame_clock[0] ? g_cpu.master_clock - g_apu_frame_clock[0] : 0;
    uint64_t spc = elapsed * 17088 / 357368;
    target = g_apu_frame_clock[1] + (spc > 17088 ? spc : 17088);
    // Index 3 keeps this frame's span and index 2 the target, which the next frame takes as its
    // starting point.
    g_apu_frame_clock[3] = target - g_apu_frame_clock[1];
    g_apu_frame_clock[2] = target;
  } else {
    // Otherwise the target is 17088 per frame. The counter has already been incremented, so the
    // frame that began at N targets (N+1) * 17088.
    target = (uint64_t)snes_frame_counter * 17088;
  }
  bool ok = true;
  if (apu) ok = apu_runToGuestCycle(apu, target, 0x100000);
  audio_trace_on_guest_sync(1, apu ? apu->apu_cycles - before : 0);
  audio_trace_set_producer(0);
  // A failed sync is only logged; the frame still ends normally.
  if (!ok) fprintf(stderr, "[apu] frame-boundary guest-clock sync timed out\n");
  RtlApuUnlock();
  if (phase_timer) rtl_apu_perf_add(corvane_host_now_ns() - t0);
  g_rtl_content.frame_tick();
}

int RtlRunFrame(FrameInputs inputs) {
  // The same pair clearing as RtlSetPadState, applied to both players: bits 0..11 belong to player
  // 1 and bits 12..23 to player 2.
  if ((inputs & 0x30) == 0x30) inputs &= ~0x30u;
  if ((inputs & 0xC0) == 0xC0) inputs &= ~0xC0u;
  if ((inputs & 0x30000) == 0x30000) inputs &= ~0x30000u;
  if ((inputs & 0xC0000) == 0xC0000) inputs &= ~0xC0000u;
  RtlApplyMultitapEnv();
  PadState p1 = (PadState)(inputs & 0xFFF), p2 = (PadState)((inputs >> 12) & 0xFFF);
  if (g_snes) {
    g_snes->pad_current[0] = p1;
    g_snes->pad_current[1] = p2;
  }
  joypad_set_pad(0, p1);
  joypad_set_pad(1, p2);

  // Marks where this frame's APU timing starts; index 1 takes the target the last frame synced to.
  g_apu_frame_start_master = g_cpu.master_clock;
  g_apu_frame_time_valid = 1;
  g_apu_frame_clock[0] = g_cpu.master_clock;
  g_apu_frame_clock[1] = g_apu_frame_clock[2];

  WatchdogFrameStart();
  // setjmp returns 0 on the way in. A watchdog trip comes back here with 1, abandoning the rest of
  // the game's frame, while the bookkeeping below still runs.
  if (setjmp(g_watchdog_jmp) == 0) {
    if (g_rtl_game_info && g_rtl_game_info->run_frame) g_rtl_game_info->run_frame();
  }
  // The jump point is gone once this frame ends: no check outside a frame
  // may use it.
  g_watchdog_enabled = 0;

  // Dumps and traces see memory as the game's frame left it, before the counter moves on.
  if (g_framedump_callback) g_framedump_callback(snes_frame_counter, g_ram);
  ppudma_frame_snapshot((int)snes_frame_counter);
  trace_frame(s_run.wram_trace, Switch::CORVANE_WRAM_TRACE_FILE, g_ram);
  trace_frame(s_run.apuram_trace, Switch::CORVANE_APURAM_TRACE_FILE, g_snes && g_snes->apu ? g_snes->apu->ram : nullptr);
  trace_frame(s_run.dspreg_trace, Switch::CORVANE_DSPREG_TRACE_FILE,
              g_snes && g_snes->apu && g_snes->apu->dsp ? g_snes->apu->dsp->regs : nullptr);
  dspout_frame();

  // Incremented before the APU sync, which derives its target from the counter.
  snes_frame_counter++;
  Tier2CoverageTick();
  // Speculative frames skip both the APU sync and the content tick.
  if (!RtlSpeculativeFrame()) frame_boundary_apu_sync();

  if (s_run.fps_on < 0) s_run.fps_on = switch_get(Switch::CORVANE_FPS) != nullptr;
  // Prints the frames counted in the previous wall-clock second each time time() moves on; the
  // first frame only primes the count.
  if (s_run.fps_on) {
    s_run.fps_count++;
    time_t now = time(nullptr);
    if (!s_run.fps_primed) {
      s_run.fps_primed = true;
      s_run.fps_second = now;
    } else if (now != s_run.fps_second) {
      fprintf(stderr, "[fps] %d fps (frame=%d)\n", s_run.fps_count, (int)snes_frame_counter);
      s_run.fps_count = 0;
      s_run.fps_second = now;
    }
  }
  return 0;
}

// [SECTION] Reset and machine construction

void SnesEnterNativeMode(void) {
  // Needs both a console and its CPU; otherwise nothing changes.
  if (g_snes && g_snes->cpu) {
    Cpu *c = g_snes->cpu;
    c->e = 0;
    c->sp = 0x01FF;
    c->dp = 0;
    c->i = 1;
    c->d = 0;
    c->xf = 0;
    c->mf = 0;
  }
}

void RtlReset(int flags) {
  rtl_state_generation_bump();
  rtl_reset_host_pacing();
  if (g_snes) {
    snes_reset(g_snes, true);
    // The console's clock is reset and then set to g_cpu's master clock so the two agree.
    g_snes->master_clock = g_cpu.master_clock;
  }
  SnesEnterNativeMode();
  g_cpu.stopped = 0;  // only a reset or a state load wakes a CPU that ran STP
  if (g_snes && g_snes->ppu) ppu_reset(g_snes->ppu);
  // Bit 0 of flags keeps SRAM; without it, SRAM is zeroed.
  if (!(flags & 1) && g_sram && g_sram_size) memset(g_sram, 0, g_sram_size);
  // The audio renderer and the SPC player are reset together under the audio lock, so the audio
  // thread never sees only one of them reset.
  RtlApuLock();
  rtl_audio_render_reset();
  if (g_spc_player && g_spc_player->reset) g_spc_player->reset(g_spc_player);
  RtlApuUnlock();
  if (g_rtl_game_info && g_rtl_game_info->reset_hook) g_rtl_game_info->reset_hook();
}

void snes_edition_set_playable(bool playable) { s_run.playable = playable; }
bool snes_edition_playable(void) { return s_run.playable; }

Snes *SnesInit(const uint8_t *data, int length) {
  // The setup edition stops here with Die, which does not return.
  if (!s_run.playable)
    Die("This is a setup build with no recompiled game code.\nStart it with --launcher and use \"Generate & rebuild\" "
        "with your own ROM; the rebuilt executable in build/ is the playable one.");
  if (!data || length <= 0) return nullptr;
  // The generated program's identity is that of the image without a copier
  // header; the machine itself is built from the file as read.
  const size_t skip = cart_copier_header_size((size_t)length);
  const uint8_t *image = data + skip;
  const size_t size = (size_t)length - skip;
  program_module_adopt_generated(corvane_generated_register, image, size);
  char error[160];
  // A failed build is reported only as a breadcrumb and a null return.
  if (!snes_machine_build(data, length, error, sizeof(error))) {
    rtl_host_breadcrumb("console build: %s", error);
    return nullptr;
  }
  if (g_rtl_game_info && g_rtl_game_info->session_reset) g_rtl_game_info->session_reset();
  return g_snes;
}

static bool build_fail(char *error, int size, const char *msg) {
  if (error && size > 0) snprintf(error, (size_t)size, "%s", msg);
  return false;
}

bool snes_machine_build(const uint8_t *data, int length, char *error, int error_size) {
  return snes_machine_build_mapped(data, length, 0, error, error_size);
}

bool snes_machine_build_mapped(const uint8_t *data, int length, uint8_t forced_type, char *error, int error_size) {
  // Frees any previous machine first; each failure path below leaves no machine built.
  snes_machine_free();
  if (!data || length <= 0) return build_fail(error, error_size, "empty cartridge image");
  cpu_state_init(&g_cpu, g_ram);
  memset(g_ram, 0, sizeof(g_ram));
  Snes *snes = snes_init(g_ram);
  if (!snes) return build_fail(error, error_size, "out of memory building the console");
  g_snes = snes;
  g_ppu = snes->ppu;
  g_memsel = 0;
  bool loaded = snes_loadRom(snes, data, length, forced_type);
  if (!loaded) {
    snes_machine_free();
    return build_fail(error, error_size, "the cartridge image is not usable");
  }
  // The cartridge reads the master clock through g_cpu. The reset console is then synced to that
  // clock, with the frame counter back at 0.
  cart_set_master_clock_source(snes->cart, &g_cpu.master_clock);
  snes_reset(snes, true);
  snes->master_clock = g_cpu.master_clock;
  snes_frame_counter = 0;
  snes_refresh_state_set(0, 0);
  return true;
}

// Does nothing when there is no console; otherwise clears g_snes and g_ppu together.
void snes_machine_free(void) {
  if (g_snes) {
    snes_free(g_snes);
    g_snes = nullptr;
    g_ppu = nullptr;
  }
}

uint8_t *SnesRomPtr(uint32_t addr24) { return RomPtr(addr24); }
