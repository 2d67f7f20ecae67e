// The console's picture processor: the Ppu record with its register block,
// port latches, the four video memories and the renderer's working memory;
// the register ports $2100-$213F, the life cycle, the "PPU0" save block, the
// rollback residue and the register write log.
//
// The renderer (ppu_render.h), sprites (ppu_sprites.h), windows
// (ppu_windows.h), the per-pixel path (ppu_resolve.h), the background drawers
// (ppu_backgrounds.h), the raster recorder (ppu_raster.h), the host bindings
// (ppu_bindings.h) and the screen colour tables (color_lut.h) live beside it.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct Ppu;

// [SECTION] Register block
// The 64-byte register block. Its byte layout is part of the save-state
// format ("PPU0") and of the raster recorder's field snapshots.
struct PpuRegisters {
  uint8_t inidisp;      // 0
  uint8_t obsel;        // 1
  uint8_t oamaddl;      // 2
  uint8_t oamaddh;      // 3
  uint8_t bgmode;       // 4
  uint8_t mosaic;       // 5
  uint8_t bgsc[4];      // 6-9
  uint8_t bg12nba;      // 10
  uint8_t bg34nba;      // 11
  uint8_t m7sel;        // 12
  uint8_t setini;       // 13
  uint16_t bg_hofs[4];  // 14
  uint16_t bg_vofs[4];  // 22
  int16_t m7[4];        // 30: M7A, M7B, M7C, M7D
  uint16_t m7x;         // 38
  uint16_t m7y;         // 40
  uint16_t m7hofs;      // 42
  uint16_t m7vofs;      // 44
  uint16_t coldata;     // 46: BGR555 fixed colour
  uint8_t w12sel;       // 48
  uint8_t w34sel;       // 49
  uint8_t wobjsel;      // 50
  uint8_t reserved51;   // 51
  uint8_t wh[4];        // 52-55
  uint8_t wbglog;       // 56
  uint8_t wobjlog;      // 57
  uint8_t tm;           // 58
  uint8_t ts;           // 59
  uint8_t tmw;          // 60
  uint8_t tsw;          // 61
  uint8_t cgadsub;      // 62 (stored before CGWSEL although written after it)
  uint8_t cgwsel;       // 63
};
static_assert(sizeof(PpuRegisters) == 64, "register block is a save-state format");
static_assert(offsetof(PpuRegisters, bgmode) == 4 && offsetof(PpuRegisters, bgsc) == 6 &&
                  offsetof(PpuRegisters, setini) == 13 && offsetof(PpuRegisters, bg_hofs) == 14 &&
                  offsetof(PpuRegisters, m7) == 30 && offsetof(PpuRegisters, coldata) == 46 &&
                  offsetof(PpuRegisters, w12sel) == 48 && offsetof(PpuRegisters, wh) == 52 &&
                  offsetof(PpuRegisters, tm) == 58 && offsetof(PpuRegisters, cgadsub) == 62 &&
                  offsetof(PpuRegisters, cgwsel) == 63,
              "register block byte positions are fixed");

// [SECTION] Widescreen settings
struct PpuElasticSegment {
  int16_t src_x0, src_x1, dst_x0, dst_x1;
};
static_assert(sizeof(PpuElasticSegment) == 8, "segments are passed in arrays by the title layer");

struct PpuRowBand {
  uint8_t row0[4];
  uint8_t row1[4];
};

struct PpuOamHints {
  uint8_t valid;
  uint8_t bits[16];  // bit i & 7 of byte i >> 3 for OAM index i
};

enum { kPpuModeCaptureRows = 224 };

struct PpuWidescreenSettings {
  int16_t ws_extra_left;
  int16_t ws_extra_right;
  uint16_t ws_extra_space;
  uint8_t ws_side_margin;
  uint8_t ws_hud;  // bit 7 HUD always visible, bits 0-6 HUD rows
  uint8_t ws_hud_x0, ws_hud_x1;
  uint8_t ws_hud_oam_first, ws_hud_oam_count;
  uint8_t ws_hud_oam_rows;
  uint8_t ws_hud_oam_first2, ws_hud_oam_count2;
  uint8_t ws_bg3_widen_row0, ws_bg3_widen_row1;
  uint8_t ws_layer_mask;
  uint8_t ignore_forced_blank;
  uint8_t mode2_layer_capture;
  uint8_t mode2_capture[kPpuModeCaptureRows][256];
  uint8_t mode2_bg1_palette[kPpuModeCaptureRows][256];
  uint8_t ws_layer_clamp, ws_layer_mirror, ws_layer_repeat;
  PpuRowBand ws_clamp_band, ws_repeat_band, ws_stretch_band;
  struct {
    uint8_t row0[2][4], row1[2][4], x0[2][4], x1[2][4];
  } ws_anchor_band;
  struct {
    uint8_t left[4], right[4];
  } ws_margin_gap;
  struct {
    uint8_t row0[2][4], row1[2][4];
    uint16_t world_x0[2][4], world_x1[2][4];
  } ws_world_mirror_band;
  struct {
    uint8_t row0[6][4], row1[6][4], count[6][4];
    PpuElasticSegment segments[6][4][8];
  } ws_elastic_band;
  struct {
    uint8_t left[4], right[4];
  } ws_viewport_inset;
  uint8_t ws_window_expand_layers, ws_window_expand_windows;
  PpuOamHints ws_oam_left_hints, ws_oam_right_hints;
};

// [SECTION] Renderer working types
enum {
  kPpuLineColumns = 800,  // screen x from -272 to 527
  kPpuLineOrigin = 272,   // entry index of screen column 0
  kPpuMaxExtra = 272,
  kPpuMaxRows = 240,
  kPpuBackdrop = 0x0500,
};

struct PpuExtraObject {
  int32_t x, y;
  uint16_t width, height, stride;
  uint8_t priority;   // 0-3
  uint8_t math;       // nonzero: takes part in colour math like palettes 4-7
  int8_t oam_slot;    // 0-127; negative disables
  uint32_t order;     // nonzero
  const uint16_t *pixels;  // BGR555, bit 15 = opaque
};

struct PpuOverlayCapture {
  int16_t x0, x1, y0, y1;
  uint8_t exclusive;
  uint8_t oam_first;
  uint8_t oam_count;
};

struct PpuSurface {
  uint32_t *pixels;
  uint64_t size;   // bytes available from pixels on
  uint32_t pitch;  // bytes per row
};

struct PpuMode7HdSurface {
  uint32_t *pixels;
  uint64_t pitch;
  uint32_t width, height, scale, reserved;
};

typedef void (*PpuLineEnhancer)(Ppu *ppu, int line, int stage, void *context);

// The rollback residue carried by save states (920 bytes, fixed layout).
struct PpuRbResidue {
  uint8_t bytes[920];
};
static_assert(sizeof(PpuRbResidue) == 920, "rollback residue is a save-state format");

// The port latches and per-frame flags as the "PPU0" block stores them after
// VRAM (32 bytes, fixed layout): where a data port will write next, the half
// of a two-byte access it is in, the scroll and Mode 7 write latches, the
// counter latch and the frame flags, so that a state taken while the guest
// is part-way through an upload carries on with it.
struct PpuPortLatches {
  uint16_t vram_address;     // 0
  uint16_t vram_read_latch;  // 2
  uint8_t vram_increment_on_high, vram_remap_mode, vram_increment;  // 4-6
  uint8_t cgram_address, cgram_second_access, cgram_low_latch;      // 7-9
  uint8_t oam_address, oam_high_table, oam_second_access, oam_low_latch;  // 10-13
  uint8_t bg_offset_latch, bg_hofs_latch, mode7_latch;             // 14-16
  uint8_t odd_frame, overscan, interlace, time_over, range_over;   // 17-21
  uint8_t counters_latched, h_counter_second_read, v_counter_second_read;  // 22-24
  uint8_t reserved0;  // 25, 0
  uint16_t h_counter_latch, v_counter_latch;  // 26, 28
  uint8_t reserved[2];  // 30-31, 0
};
static_assert(sizeof(PpuPortLatches) == 32 && offsetof(PpuPortLatches, h_counter_latch) == 26,
              "the port latches are a save-state format");

// A mosaic layer's row as the line renderer last made it for one layer and
// screen, with what it was made from: the background registers (BGMODE up
// to the scroll registers), VRAM's change count, the frame parity, the mode
// and the columns and lines asked for. Every line of a mosaic block shows
// its first line's row, so the block's later lines take it from here.
struct PpuMosaicRow {
  uint8_t bg_registers[26];
  uint8_t valid, mode, odd_frame;
  int16_t line, block_line, x_first, count;
  uint32_t vram_change_count;
  uint16_t pixels[kPpuLineColumns];
};

// [SECTION] The record
struct Ppu {
  PpuRegisters reg;

  // Port latches and per-frame flags.
  uint16_t vram_address;
  uint8_t vram_increment_on_high;
  uint8_t vram_remap_mode;
  uint8_t vram_increment;
  uint16_t vram_read_latch;
  uint8_t cgram_address, cgram_second_access, cgram_low_latch;
  uint8_t oam_address, oam_high_table, oam_second_access, oam_low_latch;
  uint8_t time_over, range_over;
  uint8_t bg_offset_latch, bg_hofs_latch, mode7_latch;
  // Vertical mosaic counter: the first line of the current block (whose BG
  // rows a mosaic layer repeats), the lines left in the block, and the line
  // the two were worked out for.
  uint8_t mosaic_start_line;
  uint8_t mosaic_lines_left;
  int16_t mosaic_counter_line;
  int32_t mode7_start_x, mode7_start_y;
  uint8_t odd_frame;
  uint8_t overscan, interlace;
  uint16_t h_counter_latch, v_counter_latch;
  uint8_t h_counter_second_read, v_counter_second_read, counters_latched;

  PpuWidescreenSettings ws;

  // Widescreen sprite history, rebuilt at the first line of every frame.
  int16_t oam_history_last_line;  // -1: invalid
  int16_t oam_prev_x[128];
  uint32_t oam_signature[128];
  uint8_t oam_valid[16];
  uint8_t oam_motion[128];

  // Render caches and flags.
  uint8_t mosaic_size_cache;
  uint8_t brightness_cache;
  uint8_t sprites_on_line;
  uint32_t render_flags;  // bit 0 tile renderer, bit 3 no sprite-per-line limits
  // By layer and screen; a cache, so the renderer refills it from a const record.
  mutable PpuMosaicRow mosaic_rows[4][2];
  // What the frame drawn so far had: a hi-res line (modes 5 and 6 or pseudo
  // hi-res), an interlaced line. Cleared when a frame starts.
  uint8_t frame_hires, frame_interlace;

  // Line buffers, entry = screen x + 272.
  uint16_t main_line[kPpuLineColumns];
  uint16_t sub_line[kPpuLineColumns];
  uint16_t obj_line[kPpuLineColumns];
  // Entries of obj_line that may differ from kPpuBackdrop: [obj_drawn_lo,
  // obj_drawn_hi) once obj_line_known is set (a zeroed record, as after a
  // reset, has every entry to fill). The sprite line writers widen the range
  // and the line driver puts back only those entries for the next line.
  uint8_t obj_line_known;
  int16_t obj_drawn_lo, obj_drawn_hi;
  const PpuExtraObject *extra_objects;
  int extra_object_count;
  uint16_t extra_color_line[kPpuLineColumns];
  uint64_t obj_keys[kPpuLineColumns];
  uint16_t capture_line[5][kPpuLineColumns];  // BG1-BG4, sprites
  // Tile palette of the 8bpp BG1 pixel drawn at each column: direct colour
  // needs it and the line entries have no room for it.
  uint8_t bg1_palette_line[kPpuLineColumns];

  PpuOverlayCapture overlay_capture[5];

  // Host bindings (survive ppu_reset).
  uint32_t render_pitch;     // bytes per output row
  uint32_t *render_pixels;
  uint64_t render_size;      // bytes available from render_pixels on
  PpuMode7HdSurface m7hd_surface;
  PpuSurface overlay_surface[5];
  // The picture at the console's full resolution, 512 columns by 448 rows
  // (PpuBindHiresSurface); optional.
  PpuSurface hires_surface;

  uint8_t bright_sum[63];   // channel sums 0..62
  uint8_t bright_half[64];  // halved sums
  uint8_t mosaic_table[256];

  PpuLineEnhancer line_enhancer;
  void *line_enhancer_context;

  uint32_t vram_change_count;
  uint32_t oam_change_count;

  // The memories, last and contiguous: the "PPU0" block moves them in one transfer.
  uint16_t cgram[256];
  uint16_t oam[256];
  uint8_t high_oam[32];
  uint16_t vram[32768];
};

// [SECTION] Globals
extern Ppu *g_ppu;
// Source of the register writes being made now: 0 CPU, 1 DMA, 2 HDMA, 3 raster replay.
extern uint8_t g_ppu_wlog_src;
enum { kPpuSrcCpu = 0, kPpuSrcDma = 1, kPpuSrcHdma = 2, kPpuSrcReplay = 3 };

// [SECTION] Life cycle and persistence
Ppu *ppu_init();
void ppu_free(Ppu *ppu);
void ppu_reset(Ppu *ppu);
// Moves the "PPU0" block in the stream's direction: registers, memories and
// port latches (a block written before the latches were stored loads and
// leaves the ports as they are). A load that runs short, or whose length
// word or latches are not ones this code writes,
// leaves the record unchanged and marks the stream failed.
void ppu_saveload(Ppu *ppu, StateStream *st);
void ppu_rb_residue_get(const Ppu *ppu, PpuRbResidue *residue);
void ppu_rb_residue_set(Ppu *ppu, const PpuRbResidue *residue);
// A stored residue is outside input: true when the reserved bytes are zero
// and the history holds what the sprite pass can produce (last line -1 to
// 240, x positions -256 to 255, motion counters 0 to 4).
bool ppu_rb_residue_valid(const PpuRbResidue *residue);
void PpuResetWidescreenOamHistory(Ppu *ppu);

// [SECTION] Register ports
// reg is the low byte of the B-bus address: writes $00-$33, reads $34-$3F.
void ppu_write(Ppu *ppu, uint8_t reg, uint8_t value);
// A run of `count` writes to the VRAM data ports, the same as that many
// ppu_write calls to $18/$19 in a row (address step, remap and every
// per-byte hook included; the services that follow VRAM writes are left out
// while ppu_machine_vram_followed says none of them does anything): byte i
// goes to $19 when bit ((phase + i) & 3) of high_ports is set, to $18
// otherwise.
void ppu_write_vram_ports(Ppu *ppu, const uint8_t *values, uint32_t count, uint8_t high_ports, uint32_t phase);
uint8_t ppu_read(Ppu *ppu, uint8_t reg);
uint16_t ppu_getVramRemap(uint16_t address, int mode);
typedef void (*PpuVramWriteLogHook)(uint16_t byte_address, uint8_t value);
void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook);
bool ppu_checkOverscan(Ppu *ppu);
void ppu_handleVblank(Ppu *ppu);

// [SECTION] Register write log
struct PpuWlogEntry {
  uint32_t frame;
  int16_t line;
  uint16_t address;
  uint8_t value;
  uint8_t source;
};
static_assert(sizeof(PpuWlogEntry) == 12, "write-log entries are copied out as 12-byte items");
enum { kPpuWlogEntries = 131072 };

void ppu_wlog_note_reg(uint16_t address, uint8_t value);
int ppu_wlog_position(uint32_t *frame_out, int *line_out);
int ppu_wlog_collect(uint32_t frame, PpuWlogEntry *items, int max, int *truncated);
// Sets the line that entries made from now on carry (the renderer calls it).
void ppu_wlog_set_line(int line, uint32_t frame);
// Clears the log (machine construction and tests).
void ppu_wlog_clear();
