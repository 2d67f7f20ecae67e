// SuperFX (GSU) coprocessor: the graphics processor of SuperFX boards, with
// its main-CPU registers, bitplane plotting, program-counter hooks, the job
// log, and the runtime's widescreen and replay runs on copies of it.
#pragma once
#include <cstddef>
#include <cstdint>

struct SuperFx;
struct StateStream;

enum : uint16_t {
  kSfrZ = 1u << 1,
  kSfrCy = 1u << 2,
  kSfrS = 1u << 3,
  kSfrOv = 1u << 4,
  kSfrG = 1u << 5,  // running
  kSfrR = 1u << 6,  // ROM buffer read pending
  kSfrAlt1 = 1u << 8,
  kSfrAlt2 = 1u << 9,
  kSfrB = 1u << 12,  // WITH prefix
  kSfrIrq = 1u << 15,
};

struct SuperFxGpr {
  uint16_t value;
  uint8_t written;  // consulted for R14 (ROM buffer) and R15 (jumps)
  uint8_t reserved;
};

// Eight pixels of one bitplane row waiting to be written: pixel k of the row
// (from the left) is px[7 - k] and mask bit 7 - k.
struct SuperFxPixelCache {
  uint16_t offset;  // (y << 5) | (x >> 3); $FFFF empty
  uint8_t mask;
  uint8_t px[8];
  uint8_t reserved;
};

// The architectural state, saved raw in machine states: its size and
// offsets are part of the state format.
struct SuperFxBlock {
  SuperFxGpr r[16];
  uint16_t sfr;
  uint8_t pbr;
  uint8_t rombr;
  uint8_t rambr;
  uint8_t reserved69;
  uint16_t cbr;
  uint8_t scbr;
  uint8_t scmr;
  uint8_t colr;
  uint8_t por;
  uint8_t bramr;
  uint8_t vcr;
  uint8_t cfgr;
  uint8_t clsr;
  uint8_t pipe;  // the opcode fetched next to execute
  uint8_t reserved81;
  uint16_t ram_addr_last;
  uint8_t from;
  uint8_t to;
  uint8_t reserved86[2];
  uint32_t rom_countdown;
  uint8_t rom_byte;
  uint8_t reserved93[3];
  uint32_t ram_countdown;
  uint16_t ram_buf_addr;
  uint8_t ram_buf_byte;
  uint8_t cache[512];
  uint8_t cache_valid[32];
  uint8_t reserved647;
  SuperFxPixelCache pix[2];  // primary, secondary
  uint64_t last_target;
  int64_t budget;
  uint8_t irq;
  uint8_t reserved689[7];
};
static_assert(sizeof(SuperFxBlock) == 696, "the GSU block is a state format");
static_assert(offsetof(SuperFxBlock, sfr) == 64 && offsetof(SuperFxBlock, cbr) == 70 &&
                  offsetof(SuperFxBlock, pipe) == 80 && offsetof(SuperFxBlock, rom_countdown) == 88 &&
                  offsetof(SuperFxBlock, ram_countdown) == 96 && offsetof(SuperFxBlock, cache) == 103 &&
                  offsetof(SuperFxBlock, cache_valid) == 615 && offsetof(SuperFxBlock, pix) == 648 &&
                  offsetof(SuperFxBlock, last_target) == 672 && offsetof(SuperFxBlock, budget) == 680 &&
                  offsetof(SuperFxBlock, irq) == 688,
              "GSU block offsets are a state format");

typedef void (*SuperFxPcHookFn)(SuperFx *sfx, uint32_t address, void *user);
struct SuperFxPcHook {
  uint32_t address;  // 24-bit PBR:address
  uint32_t zero;
  SuperFxPcHookFn callback;
  void *user;
};

struct SuperFxJob {
  uint64_t start;  // master clock
  uint64_t stop;   // 0 while the job runs
  uint32_t address;  // PBR:R15 at the start
};

struct SuperFxTrace {
  uint64_t step;
  uint16_t r15;
  uint16_t sfr;
  uint8_t pbr;
  uint8_t opcode;
};

// Returns 1 to accept the replay; ram_copy is the copy's GSU RAM.
typedef uint8_t (*SuperFxReplayStartFn)(void *user, SuperFx *live, uint8_t *ram_copy);
// copy is null when the replayed job did not stop within the guard.
typedef void (*SuperFxReplayFinishFn)(void *user, SuperFx *copy);
struct SuperFxReplay;

enum { kSuperFxModeOff = 0, kSuperFxModeWidescreen = 1, kSuperFxModeReplay = 2 };
enum : uint32_t { kSuperFxWideColumns = 800, kSuperFxWideRows = 192 };

struct SuperFx {
  uint8_t *rom;
  uint32_t rom_size, rom_mask;
  uint8_t *ram;
  uint32_t ram_size, ram_mask;
  SuperFxBlock b;
  uint64_t steps;
  SuperFxTrace trace[256];
  uint32_t pipe_addr;  // PBR << 16 | address; $FFFFFFFF while stopped
  SuperFxPcHook *hooks;
  uint16_t hook_count, hook_cap;
  uint8_t redirect;
  uint16_t redirect_addr;
  uint32_t mode;
  // Widescreen: A is being drawn, B is presented.
  uint8_t *wide_color_a, *wide_cover_a, *wide_color_b, *wide_cover_b;
  SuperFx *snap;
  uint8_t *snap_ram;
  uint16_t pitch, extra;
  uint8_t height;
  uint8_t snapshot_taken, frame_done, replay_copy, frame_ready, frame_finished;
  uint8_t zero_count;
  uint16_t zero_words[8];
  uint16_t clip_left, clip_right;
  uint8_t trig_bank;
  uint16_t trig_addr, left_off, right_off;
  SuperFxReplay *replay;
  // Test switch: serve a stopped GSU one 6-clock step at a time instead of
  // in one computation (the two must agree).
  uint8_t stepwise_idle;
  // Test switch: run every step of a running GSU through the one-instruction
  // path, without the shortcut for LOOP and PLOT spans (the two must agree).
  uint8_t plain_steps;
};

// Null when the GSU cannot be created; the cartridge then refuses the board.
SuperFx *superfx_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
void superfx_reset(SuperFx *sfx);
void superfx_destroy(SuperFx *sfx);
void superfx_sync(SuperFx *sfx, uint64_t master_clock);
uint8_t superfx_cpu_read_io(SuperFx *sfx, uint16_t addr);
void superfx_cpu_write_io(SuperFx *sfx, uint16_t addr, uint8_t value);
uint8_t superfx_cpu_read_rom(SuperFx *sfx, uint32_t offset, uint8_t open_bus);
uint8_t superfx_cpu_read_ram(SuperFx *sfx, uint32_t offset, uint8_t open_bus);
// Up to n bytes of the RAM from offset on as the main CPU reads them, ending
// where the offset wraps; 0 while the GSU holds the RAM (each read is then
// the open bus).
uint32_t superfx_cpu_read_ram_run(SuperFx *sfx, uint32_t offset, uint8_t *out, uint32_t n);
void superfx_cpu_write_ram(SuperFx *sfx, uint32_t offset, uint8_t value);
bool superfx_is_running(SuperFx *sfx);
// The GSU's interrupt line to the main CPU (raised at STOP unless masked).
bool superfx_irq_pending(SuperFx *sfx);
// Whether the GSU must be brought up to the main CPU after each of its
// instructions: its interrupt line is up or may rise (a running job with
// the interrupt unmasked), or hooks or a presentation mode call out of it.
// Otherwise only the main CPU's accesses to the board (and the frame's end)
// can see it, and a sync there gives what stepping alongside would.
bool superfx_needs_lockstep(SuperFx *sfx);
uint16_t superfx_reg(SuperFx *sfx, int n);
void superfx_set_reg(SuperFx *sfx, int n, uint16_t value);
uint8_t superfx_ram_peek(SuperFx *sfx, uint16_t addr);
bool superfx_set_pc_hook(SuperFx *sfx, uint32_t address, SuperFxPcHookFn callback, void *user);
void superfx_clear_pc_hooks(SuperFx *sfx);
// Only from inside a hook callback: continue at PBR:address instead.
void superfx_hook_redirect(SuperFx *sfx, uint16_t address);
// The newest min(n, started, 4096) jobs of the whole program, oldest first.
int superfx_job_log(SuperFxJob *out, int n);
// Nonzero when the load changed the GSU's bytes. A block with impossible
// register numbers or pixel caches fails the stream and is not taken.
int superfx_saveload(SuperFx *sfx, StateStream *st);

// Runs one step exactly as the synchronisation does (tests and replays).
void superfx_step(SuperFx *sfx);
// The pixel at (x, y) of the GSU screen in RAM, read without charging clocks.
uint8_t superfx_screen_pixel(const SuperFx *sfx, const uint8_t *ram, uint32_t x, uint32_t y);

// Enhancements: widescreen (1) and presentation replay (2).
void superfx_set_enhancement_mode(SuperFx *sfx, uint32_t mode);
uint32_t superfx_get_enhancement_mode(SuperFx *sfx);
void superfx_set_widescreen(SuperFx *sfx, uint16_t extra, uint8_t trigger_bank, uint16_t trigger_addr,
                            uint16_t left_offset, uint16_t right_offset, uint8_t height);
void superfx_set_widescreen_replay_zero_words(SuperFx *sfx, const uint16_t *offsets, int n);
void superfx_latch_widescreen_frame(SuperFx *sfx);
bool superfx_get_widescreen_frame(SuperFx *sfx, const uint8_t **color, const uint8_t **coverage, uint16_t *pitch,
                                  uint8_t *height);
bool superfx_set_presentation_replay(SuperFx *sfx, uint8_t trigger_bank, uint16_t trigger_addr,
                                     SuperFxReplayStartFn start, SuperFxReplayFinishFn finish, void *user);
bool superfx_replay_snapshot(SuperFx *sfx, uint8_t *ram, SuperFx *out);
bool superfx_replay_snapshot_with_hooks(SuperFx *sfx, uint8_t *ram, SuperFx *out, const SuperFxPcHook *hooks, int n);
