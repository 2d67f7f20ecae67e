// [SECTION] Globals and statics
// [SECTION] Life cycle
// [SECTION] Save block and rollback residue
// [SECTION] Register write log
// [SECTION] Register writes
// [SECTION] Register reads
#include "runtime/ppu/ppu.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "runtime/ppu/ppu_machine.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/snes/state_stream.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "the register block and the save blocks are stored little-endian as in memory");

// [SECTION] Globals and statics
Ppu *g_ppu = nullptr;
// Copied into each write-log entry as it is appended; it starts as kPpuSrcCpu.
uint8_t g_ppu_wlog_src = kPpuSrcCpu;

namespace {
// A ring of the latest register writes. head counts appends and is masked with kPpuWlogEntries -
// 1, so that count must be a power of two, and once head passes it the oldest entries are
// overwritten. line counts only while line_frame equals the machine's frame counter.
struct WriteLog {
  PpuWlogEntry ring[kPpuWlogEntries];
  uint32_t head;
  int line;
  uint32_t line_frame;
  PpuVramWriteLogHook vram_hook;  // the VRAM write-log hook, when installed
};
WriteLog s_wlog;
}  // namespace

// [SECTION] Life cycle
Ppu *ppu_init() {
  // calloc gives the all-zero state. The one-word step and history line -1 are the non-zero
  // starting values, the same two that ppu_reset reapplies.
  Ppu *ppu = static_cast<Ppu *>(calloc(1, sizeof(Ppu)));
  if (!ppu) return nullptr;
  ppu->vram_increment = 1;
  ppu->oam_history_last_line = -1;
  return ppu;
}

void ppu_free(Ppu *ppu) { free(ppu); }

void ppu_reset(Ppu *ppu) {
  if (!ppu) return;
  // The host's bindings outlive a machine reset; everything else starts over.
  uint32_t *pixels = ppu->render_pixels;
  uint32_t pitch = ppu->render_pitch;
  uint64_t size = ppu->render_size;
  uint32_t flags = ppu->render_flags;
  PpuMode7HdSurface m7hd = ppu->m7hd_surface;
  PpuSurface overlays[5];
  memcpy(overlays, ppu->overlay_surface, sizeof(overlays));
  PpuSurface hires = ppu->hires_surface;
  // Zeroes the port latches and OAM history along with everything else; the saved host bindings
  // are put back afterwards.
  memset(ppu, 0, sizeof(Ppu));
  ppu->hires_surface = hires;
  ppu->render_pixels = pixels;
  ppu->render_pitch = pitch;
  ppu->render_size = size;
  ppu->render_flags = flags;
  ppu->m7hd_surface = m7hd;
  memcpy(ppu->overlay_surface, overlays, sizeof(overlays));
  ppu->vram_increment = 1;
  ppu->oam_history_last_line = -1;
}

// [SECTION] Save block and rollback residue
namespace {
// 512 bytes of CGRAM, 512 of OAM, 32 of high OAM and 65536 of VRAM. The asserts let one transfer
// starting at cgram cover all four.
constexpr size_t kMemoryBytes = sizeof(Ppu::cgram) + sizeof(Ppu::oam) + sizeof(Ppu::high_oam) + sizeof(Ppu::vram);
static_assert(kMemoryBytes == 66592, "the memories move as one 66592-byte transfer");
static_assert(offsetof(Ppu, oam) == offsetof(Ppu, cgram) + 512 &&
                  offsetof(Ppu, high_oam) == offsetof(Ppu, oam) + 512 &&
                  offsetof(Ppu, vram) == offsetof(Ppu, high_oam) + 32,
              "the memories must be contiguous in save-block order");
// Blocks written before the port latches were stored end after VRAM; their
// length word is the only thing that tells the two layouts apart.
constexpr uint32_t kPpu0LegacyLength = 64 + kMemoryBytes;  // 0x10460
// Neither length counts the 8-byte tag: they cover the 64-byte register block and the memories,
// plus the latches in the current layout.
constexpr uint32_t kPpu0Length = kPpu0LegacyLength + sizeof(PpuPortLatches);

void latches_get(const Ppu *ppu, PpuPortLatches *l) {
  // Zeroing first leaves the reserved fields and padding at zero, which latches_valid demands on
  // load.
  memset(l, 0, sizeof(*l));
  l->vram_address = ppu->vram_address;
  l->vram_read_latch = ppu->vram_read_latch;
  l->vram_increment_on_high = ppu->vram_increment_on_high;
  l->vram_remap_mode = ppu->vram_remap_mode;
  l->vram_increment = ppu->vram_increment;
  l->cgram_address = ppu->cgram_address;
  l->cgram_second_access = ppu->cgram_second_access;
  l->cgram_low_latch = ppu->cgram_low_latch;
  l->oam_address = ppu->oam_address;
  l->oam_high_table = ppu->oam_high_table;
  l->oam_second_access = ppu->oam_second_access;
  l->oam_low_latch = ppu->oam_low_latch;
  l->bg_offset_latch = ppu->bg_offset_latch;
  l->bg_hofs_latch = ppu->bg_hofs_latch;
  l->mode7_latch = ppu->mode7_latch;
  l->odd_frame = ppu->odd_frame;
  l->overscan = ppu->overscan;
  l->interlace = ppu->interlace;
  l->time_over = ppu->time_over;
  l->range_over = ppu->range_over;
  l->counters_latched = ppu->counters_latched;
  l->h_counter_second_read = ppu->h_counter_second_read;
  l->v_counter_second_read = ppu->v_counter_second_read;
  l->h_counter_latch = ppu->h_counter_latch;
  l->v_counter_latch = ppu->v_counter_latch;
}

// Stored latches are outside input: only what the ports themselves can
// leave behind is taken.
bool latches_valid(const PpuPortLatches *l) {
  // The flags must be 0 or 1, the step one of the values a $2115 write can set, the remap mode two
  // bits, the counters nine bits and the reserved bytes zero.
  const uint8_t flags[] = {l->vram_increment_on_high, l->cgram_second_access, l->oam_high_table,
                           l->oam_second_access,      l->odd_frame,           l->overscan,
                           l->interlace,              l->time_over,           l->range_over,
                           l->counters_latched,       l->h_counter_second_read, l->v_counter_second_read};
  for (uint8_t f : flags)
    if (f > 1) return false;
  const uint8_t inc = l->vram_increment;
  return (inc == 1 || inc == 32 || inc == 128) && l->vram_remap_mode <= 3 && l->h_counter_latch <= 0x1FF &&
         l->v_counter_latch <= 0x1FF && l->reserved0 == 0 && l->reserved[0] == 0 && l->reserved[1] == 0;
}

void latches_set(Ppu *ppu, const PpuPortLatches *l) {
  ppu->vram_address = l->vram_address;
  ppu->vram_read_latch = l->vram_read_latch;
  ppu->vram_increment_on_high = l->vram_increment_on_high;
  ppu->vram_remap_mode = l->vram_remap_mode;
  ppu->vram_increment = l->vram_increment;
  ppu->cgram_address = l->cgram_address;
  ppu->cgram_second_access = l->cgram_second_access;
  ppu->cgram_low_latch = l->cgram_low_latch;
  ppu->oam_address = l->oam_address;
  ppu->oam_high_table = l->oam_high_table;
  ppu->oam_second_access = l->oam_second_access;
  ppu->oam_low_latch = l->oam_low_latch;
  ppu->bg_offset_latch = l->bg_offset_latch;
  ppu->bg_hofs_latch = l->bg_hofs_latch;
  ppu->mode7_latch = l->mode7_latch;
  ppu->odd_frame = l->odd_frame;
  ppu->overscan = l->overscan;
  ppu->interlace = l->interlace;
  ppu->time_over = l->time_over;
  ppu->range_over = l->range_over;
  ppu->counters_latched = l->counters_latched;
  ppu->h_counter_second_read = l->h_counter_second_read;
  ppu->v_counter_second_read = l->v_counter_second_read;
  ppu->h_counter_latch = l->h_counter_latch;
  ppu->v_counter_latch = l->v_counter_latch;
}
}  // namespace

// A block is the tag "PPU0" with its length word, the register block, the memories and the
// latches. Loading checks everything before touching the machine, so an unknown length or invalid
// latches fail the stream and change nothing.
void ppu_saveload(Ppu *ppu, StateStream *st) {
  if (!ppu || !st) return;
  uint8_t tag[8];
  PpuPortLatches latches;
  if (st->saving) {
    memcpy(tag, "PPU0", 4);
    uint32_t length = kPpu0Length;
    memcpy(tag + 4, &length, 4);
    state_transfer(st, tag, 8);
    state_transfer(st, &ppu->reg, 64);
    state_transfer(st, ppu->cgram, kMemoryBytes);
    latches_get(ppu, &latches);
    state_transfer(st, &latches, sizeof(latches));
    return;
  }
  // A load goes through a scratch copy so that a stream that ends early leaves
  // the machine as it was instead of half-loaded.
  uint8_t *scratch = static_cast<uint8_t *>(malloc(64 + kMemoryBytes));
  if (!scratch) {
    RtlStateStreamFail(st);
    return;
  }
  state_transfer(st, tag, 8);
  uint32_t length;
  memcpy(&length, tag + 4, 4);
  const bool has_latches = length == kPpu0Length;
  // Only the two known lengths are taken; once the stream has failed, the length is not looked at.
  if (!st->failed && !has_latches && length != kPpu0LegacyLength) RtlStateStreamFail(st);
  state_transfer(st, scratch, 64);
  state_transfer(st, scratch + 64, kMemoryBytes);
  if (has_latches) {
    state_transfer(st, &latches, sizeof(latches));
    if (!st->failed && !latches_valid(&latches)) RtlStateStreamFail(st);
  }
  if (st->failed) {
    free(scratch);
    return;
  }
  const uint8_t *mem = scratch + 64;
  // In the memory block, CGRAM is at 0, OAM at 512, high OAM at 1024 and VRAM at 1056. The change
  // counters grow only when the loaded contents differ, so reloading identical state counts as no
  // change.
  bool vram_changed = memcmp(ppu->vram, mem + 1056, sizeof(ppu->vram)) != 0;
  bool oam_changed = memcmp(ppu->oam, mem + 512, sizeof(ppu->oam) + sizeof(ppu->high_oam)) != 0;
  memcpy(&ppu->reg, scratch, 64);
  memcpy(ppu->cgram, mem, kMemoryBytes);
  // A block without latches leaves the ports where they are.
  if (has_latches) latches_set(ppu, &latches);
  else st->ppu_without_latches = 1;
  if (vram_changed) ppu->vram_change_count++;
  if (oam_changed) ppu->oam_change_count++;
  free(scratch);
}

// Bytes 0-3 hold the OAM port state and 4-5 the last history line. Bytes 6-261 hold oam_prev_x,
// 262-263 stay zero, 264-775 hold oam_signature, 776-791 oam_valid and 792-919 oam_motion.
void ppu_rb_residue_get(const Ppu *ppu, PpuRbResidue *residue) {
  if (!ppu || !residue) return;
  uint8_t *b = residue->bytes;
  memset(b, 0, sizeof(residue->bytes));
  b[0] = ppu->oam_address;
  b[1] = ppu->oam_high_table;
  b[2] = ppu->oam_second_access;
  b[3] = ppu->oam_low_latch;
  memcpy(b + 4, &ppu->oam_history_last_line, 2);
  memcpy(b + 6, ppu->oam_prev_x, 256);
  memcpy(b + 264, ppu->oam_signature, 512);
  memcpy(b + 776, ppu->oam_valid, 16);
  memcpy(b + 792, ppu->oam_motion, 128);
}

void ppu_rb_residue_set(Ppu *ppu, const PpuRbResidue *residue) {
  if (!ppu || !residue) return;
  const uint8_t *b = residue->bytes;
  ppu->oam_address = b[0];
  ppu->oam_high_table = b[1] ? 1 : 0;
  ppu->oam_second_access = b[2] ? 1 : 0;
  ppu->oam_low_latch = b[3];
  memcpy(&ppu->oam_history_last_line, b + 4, 2);
  memcpy(ppu->oam_prev_x, b + 6, 256);
  memcpy(ppu->oam_signature, b + 264, 512);
  memcpy(ppu->oam_valid, b + 776, 16);
  memcpy(ppu->oam_motion, b + 792, 128);
}

// Only the history is checked. The last line must be -1 to 240 and the two gap bytes zero. Each of
// the 128 previous x values must lie in -256 to 255, and each motion byte must be at most 4.
bool ppu_rb_residue_valid(const PpuRbResidue *residue) {
  if (!residue) return false;
  const uint8_t *b = residue->bytes;
  int16_t last_line;
  memcpy(&last_line, b + 4, 2);
  if (last_line < -1 || last_line > 240 || b[262] || b[263]) return false;
  for (int i = 0; i < 128; i++) {
    int16_t x;
    memcpy(&x, b + 6 + i * 2, 2);
    if (x < -256 || x > 255 || b[792 + i] > 4) return false;
  }
  return true;
}

void PpuResetWidescreenOamHistory(Ppu *ppu) {
  if (!ppu) return;
  ppu->oam_history_last_line = -1;
  memset(ppu->oam_prev_x, 0, sizeof(ppu->oam_prev_x));
  memset(ppu->oam_signature, 0, sizeof(ppu->oam_signature));
  memset(ppu->oam_valid, 0, sizeof(ppu->oam_valid));
  memset(ppu->oam_motion, 0, sizeof(ppu->oam_motion));
}

// [SECTION] Register write log
static int wlog_current_line() {
  // A line set during an earlier frame reads as 0.
  return s_wlog.line_frame == ppu_machine_frame_counter() ? s_wlog.line : 0;
}

static void wlog_append(uint16_t address, uint8_t value) {
  PpuWlogEntry &e = s_wlog.ring[s_wlog.head & (kPpuWlogEntries - 1)];
  const uint32_t frame = ppu_machine_frame_counter();
  e.frame = frame;
  e.line = static_cast<int16_t>(s_wlog.line_frame == frame ? s_wlog.line : 0);
  e.address = address;
  e.value = value;
  e.source = g_ppu_wlog_src;
  s_wlog.head++;
}

void ppu_wlog_note_reg(uint16_t address, uint8_t value) { wlog_append(address, value); }

void ppu_wlog_set_line(int line, uint32_t frame) {
  s_wlog.line = line;
  s_wlog.line_frame = frame;
}

void ppu_wlog_clear() { memset(&s_wlog, 0, sizeof(s_wlog)); }

// Returns the line when line_out is given, otherwise the frame number as an int.
int ppu_wlog_position(uint32_t *frame_out, int *line_out) {
  uint32_t frame = ppu_machine_frame_counter();
  int line = wlog_current_line();
  if (frame_out) *frame_out = frame;
  if (line_out) {
    *line_out = line;
    return line;
  }
  return static_cast<int>(frame);
}

int ppu_wlog_collect(uint32_t frame, PpuWlogEntry *items, int max, int *truncated) {
  uint32_t head = s_wlog.head;
  uint32_t oldest = head >= kPpuWlogEntries ? head - kPpuWlogEntries : 0;
  // Unsigned, so for frame 0 the previous frame is 0xFFFFFFFF.
  uint32_t prev = frame - 1;
  if (truncated) {
    *truncated = 0;
    if (head >= kPpuWlogEntries) {
      const PpuWlogEntry &o = s_wlog.ring[oldest & (kPpuWlogEntries - 1)];
      // The window starts with the previous frame's vertical blank; an
      // oldest entry from a later frame means the whole window was lost.
      // Frame numbers are compared as a difference so the counter may wrap.
      int32_t age = static_cast<int32_t>(o.frame - prev);
      bool not_older = age != 0 ? age > 0 : o.line > 224;
      *truncated = not_older ? 1 : 0;
    }
  }
  if (!items || max < 1) return 0;
  int n = 0;
  for (int pass = 0; pass < 2; pass++) {
    for (uint32_t i = oldest; i != head && n < max; i++) {
      const PpuWlogEntry &e = s_wlog.ring[i & (kPpuWlogEntries - 1)];
      if (pass == 0 && e.frame == prev && e.line > 224) {
        items[n] = e;
        items[n].frame = frame;
        items[n].line = -1;
        n++;
      } else if (pass == 1 && e.frame == frame && e.line <= 224) {
        items[n++] = e;
      }
    }
  }
  return n;
}

// [SECTION] Register writes
void ppu_set_vram_write_log_hook(PpuVramWriteLogHook hook) { s_wlog.vram_hook = hook; }

// The mode's two bits rotate the low 8, 9 or 10 address bits left by three. Mode 1 turns 0x0021
// into 0x0009; mode 0 leaves the address as it is.
uint16_t ppu_getVramRemap(uint16_t a, int mode) {
  switch (mode & 3) {
    case 1: return (a & 0xFF00) | ((a & 0x1F) << 3) | ((a >> 5) & 7);
    case 2: return (a & 0xFE00) | ((a & 0x3F) << 3) | ((a >> 6) & 7);
    case 3: return (a & 0xFC00) | ((a & 0x7F) << 3) | ((a >> 7) & 7);
    default: return a;
  }
}

static inline uint16_t vram_port_word(const Ppu *ppu) {
  return ppu_getVramRemap(ppu->vram_address, ppu->vram_remap_mode) & 0x7FFF;
}

// One data-port byte into its half of a VRAM word.
static inline void store_vram_byte(uint16_t &cell, bool high, uint8_t value) {
  cell = high ? static_cast<uint16_t>((cell & 0x00FF) | (value << 8)) : static_cast<uint16_t>((cell & 0xFF00) | value);
}

static inline void write_vram_data(Ppu *ppu, bool high, uint8_t value) {
  uint16_t word = vram_port_word(ppu);
  uint16_t &cell = ppu->vram[word];
  store_vram_byte(cell, high, value);
  ppu->vram_change_count++;
  // The hook gets a byte address: word * 2, plus 1 for the high byte.
  if (s_wlog.vram_hook) s_wlog.vram_hook(static_cast<uint16_t>(word * 2 + (high ? 1 : 0)), value);
  ppu_machine_vram_written(word, cell);
  // The address steps only after the byte chosen by bit 7 of $2115, and it is the unremapped
  // address that moves.
  if ((ppu->vram_increment_on_high != 0) == high) ppu->vram_address += ppu->vram_increment;
}

// Whether a service follows the VRAM words a run of `count` port writes may
// store into: without remapping, those from the address up to `count` steps
// on.
static bool vram_run_followed(const Ppu *ppu, uint32_t count) {
  if (ppu->vram_remap_mode) return ppu_machine_vram_followed();
  // The span is step * count + 1 words, capped at the whole 0x8000-word space; a step of 32 over
  // 100 writes gives 3201. With remapping the words scatter, so the service is asked about VRAM as
  // a whole.
  const uint64_t span = std::min<uint64_t>(uint64_t{ppu->vram_increment} * count + 1, 0x8000);
  return ppu_machine_vram_followed_in(ppu->vram_address & 0x7FFF, static_cast<uint32_t>(span));
}

// Bit (phase + i) & 3 of high_ports tells whether byte i goes to the high port. With a hook or a
// following service, each byte takes the full path of write_vram_data. Otherwise the run only
// stores and steps, and vram_change_count grows by count once at the end.
void ppu_write_vram_ports(Ppu *ppu, const uint8_t *values, uint32_t count, uint8_t high_ports, uint32_t phase) {
  if (!ppu) return;
  if (s_wlog.vram_hook || vram_run_followed(ppu, count)) {
    for (uint32_t i = 0; i < count; i++) write_vram_data(ppu, (high_ports >> ((phase + i) & 3)) & 1, values[i]);
    return;
  }
  // Nobody follows the writes: only the stores and the address steps.
  const int remap = ppu->vram_remap_mode;
  const uint16_t step = ppu->vram_increment;
  const bool step_on_high = ppu->vram_increment_on_high != 0;
  uint16_t address = ppu->vram_address;
  uint32_t i = 0;
  // Pattern 0xA has bits 1 and 3 set, so from phase 0 the bytes go low, high, low, high.
  if (remap == 0 && step_on_high && (high_ports & 0xF) == 0xA) {
    // $2118 and $2119 taking turns, stepping after the high byte (the usual
    // word-wide transfer): each low-high pair stores one word and steps once.
    auto single = [&](uint8_t value, bool high) {
      store_vram_byte(ppu->vram[address & 0x7FFF], high, value);
      if (high) address = static_cast<uint16_t>(address + step);
    };
    if ((phase & 1) && count) single(values[i++], true);
    if (step == 1) {
      // Stepping by one word: the pairs are the words in a row, up to the
      // end of the 15-bit word space (little-endian, as the pairs are).
      while (i + 2 <= count) {
        const uint32_t at = address & 0x7FFF;
        // Copies the remaining whole pairs, but never past word 0x7FFF; the next round resumes at
        // word 0. From address 0x7FFE with 5 pairs left, it copies 2 words, then 3 from word 0.
        const uint32_t words = std::min((count - i) / 2, 0x8000u - at);
        // The byte pairs become words directly because the host is little-endian, as asserted at
        // the top.
        std::memcpy(&ppu->vram[at], values + i, words * 2);
        address = static_cast<uint16_t>(address + words);
        i += 2 * words;
      }
    }
    // Pairs are left here only when the step is not 1.
    for (; i + 2 <= count; i += 2) {
      ppu->vram[address & 0x7FFF] = static_cast<uint16_t>(values[i] | (values[i + 1] << 8));
      address = static_cast<uint16_t>(address + step);
    }
    // A trailing low byte is stored without a step, because stepping follows the high byte.
    if (i < count) single(values[i++], false);
  }
  // The paired path leaves nothing over, so this loop serves every other pattern, remap mode or
  // step-on-low setting.
  for (; i < count; i++) {
    const bool high = (high_ports >> ((phase + i) & 3)) & 1;
    store_vram_byte(ppu->vram[ppu_getVramRemap(address, remap) & 0x7FFF], high, values[i]);
    if (step_on_high == high) address = static_cast<uint16_t>(address + step);
  }
  ppu->vram_address = address;
  ppu->vram_change_count += count;
}

// The first byte waits in the low latch; the second completes the word with it, stores it and
// moves to the next colour. A $2121 write restarts the pair.
static void write_cgram_data(Ppu *ppu, uint8_t value) {
  if (!ppu->cgram_second_access) {
    ppu->cgram_low_latch = value;
  } else {
    ppu->cgram[ppu->cgram_address++] = static_cast<uint16_t>((value << 8) | ppu->cgram_low_latch);
  }
  ppu->cgram_second_access ^= 1;
}

// The low table takes one word per pair of writes. When the address comes back round to 0, writes
// go to the 32-byte high table, one byte each, at twice the address's low four bits plus the
// flip-flop; address 5 on the second write stores byte 11.
static void write_oam_data(Ppu *ppu, uint8_t value) {
  if (!ppu->oam_high_table) {
    if (!ppu->oam_second_access) {
      ppu->oam_low_latch = value;
    } else {
      ppu->oam[ppu->oam_address] = static_cast<uint16_t>((value << 8) | ppu->oam_low_latch);
      ppu->oam_change_count++;
      if (++ppu->oam_address == 0) ppu->oam_high_table = 1;
    }
  } else {
    ppu->high_oam[((ppu->oam_address << 1) & 0x1E) | ppu->oam_second_access] = value;
    ppu->oam_change_count++;
    if (ppu->oam_second_access && ++ppu->oam_address == 0) ppu->oam_high_table = 0;
  }
  ppu->oam_second_access ^= 1;
}

// Bits 8-9 come from the new byte, bits 3-7 from the last byte written to any scroll register and
// bits 0-2 from the last horizontal one. With both latches at 0x2D and value 0x01, the result is
// 0x12D.
static void write_bg_hofs(Ppu *ppu, int layer, uint8_t value) {
  ppu->reg.bg_hofs[layer] = static_cast<uint16_t>(((value & 3) << 8) | (ppu->bg_offset_latch & 0xF8) |
                                                  (ppu->bg_hofs_latch & 7));
  ppu->bg_offset_latch = value;
  ppu->bg_hofs_latch = value;
}

// Vertical scroll takes the whole previous byte as its low eight bits.
static void write_bg_vofs(Ppu *ppu, int layer, uint8_t value) {
  ppu->reg.bg_vofs[layer] = static_cast<uint16_t>(((value & 3) << 8) | ppu->bg_offset_latch);
  ppu->bg_offset_latch = value;
}

// A 13-bit value with the new byte's low five bits above the previous byte; latch 0x34 and value
// 0xFF give 0x1F34.
static uint16_t mode7_word13(Ppu *ppu, uint8_t value) {
  uint16_t w = static_cast<uint16_t>(((value & 0x1F) << 8) | ppu->mode7_latch);
  ppu->mode7_latch = value;
  return w;
}

// Byte position in the register block of the registers that are simply stored.
static int stored_position(uint8_t reg) {
  // Offsets into the 64-byte register block; -1 leaves the register to the decoding in ppu_write.
  // $2130 and $2131 sit at 63 and 62.
  switch (reg) {
    case 0x00: return 0;
    case 0x01: return 1;
    case 0x05: return 4;
    case 0x07: case 0x08: case 0x09: case 0x0A: return 6 + (reg - 0x07);
    case 0x0B: return 10;
    case 0x0C: return 11;
    case 0x1A: return 12;
    case 0x33: return 13;
    case 0x30: return 63;  // CGWSEL
    case 0x31: return 62;  // CGADSUB
    default: break;
  }
  if (reg >= 0x23 && reg <= 0x25) return 48 + (reg - 0x23);
  if (reg >= 0x26 && reg <= 0x2F) return 52 + (reg - 0x26);
  return -1;
}

void ppu_write(Ppu *ppu, uint8_t reg, uint8_t value) {
  // reg is the offset from $2100, and anything above $2133 is ignored.
  if (!ppu || reg > 0x33) return;
  // The data ports first: a frame's transfers make them the busiest ones.
  // They are not stored registers, the write log leaves them out and the
  // raster recorder does not record them with the registers
  // (ppu_raster_is_recorded); it keeps the CGRAM port's own log.
  switch (reg) {
    case 0x04: write_oam_data(ppu, value); return;
    case 0x18: write_vram_data(ppu, false, value); return;
    case 0x19: write_vram_data(ppu, true, value); return;
    case 0x22:
      ppu_raster_note_cgram(ppu, reg, value);
      write_cgram_data(ppu, value);
      return;
    case 0x21:
      // The CGRAM address comes with its data (HDMA colour changes send
      // both on every line): logged here with the registers.
      wlog_append(0x2121, value);
      ppu_raster_note_cgram(ppu, reg, value);
      ppu->cgram_address = value;
      ppu->cgram_second_access = 0;
      return;
    default: break;
  }
  wlog_append(static_cast<uint16_t>(0x2100 + reg), value);
  ppu_raster_note_write(ppu, reg, value);

  int pos = stored_position(reg);
  if (pos >= 0) {
    reinterpret_cast<uint8_t *>(&ppu->reg)[pos] = value;
    return;
  }
  switch (reg) {
    case 0x02:
      ppu->reg.oamaddl = value;
      ppu->oam_address = value;
      // Reloading the OAM address takes the high-table bit from the last $2103 write, and either
      // write restarts the byte pair.
      ppu->oam_high_table = ppu->reg.oamaddh & 1;
      ppu->oam_second_access = 0;
      break;
    case 0x03:
      ppu->reg.oamaddh = value;
      ppu->oam_high_table = value & 1;
      ppu->oam_address = ppu->reg.oamaddl;
      ppu->oam_second_access = 0;
      break;
    case 0x06: ppu->reg.mosaic = value; break;
    case 0x0D:
      ppu->reg.m7hofs = mode7_word13(ppu, value);
      // $210D and $210E feed mode 7 and BG1, each through its own latch.
      write_bg_hofs(ppu, 0, value);
      break;
    case 0x0E:
      ppu->reg.m7vofs = mode7_word13(ppu, value);
      write_bg_vofs(ppu, 0, value);
      break;
    // $210F gives layer (0x0F - 0x0D) >> 1 = 1, $2111 gives 2 and $2113 gives 3; the vertical
    // registers count the same way from $210E.
    case 0x0F: case 0x11: case 0x13: write_bg_hofs(ppu, (reg - 0x0D) >> 1, value); break;
    case 0x10: case 0x12: case 0x14: write_bg_vofs(ppu, (reg - 0x0E) >> 1, value); break;
    case 0x15: {
      // Settings 2 and 3 both step by 128, so only 1, 32 and 128 appear, as latches_valid expects.
      static const uint8_t kIncrement[4] = {1, 32, 128, 128};
      ppu->vram_increment = kIncrement[value & 3];
      ppu->vram_remap_mode = (value >> 2) & 3;
      ppu->vram_increment_on_high = value >> 7;
      break;
    }
    case 0x16:
    case 0x17:
      ppu->vram_address = reg == 0x16 ? static_cast<uint16_t>((ppu->vram_address & 0xFF00) | value)
                                      : static_cast<uint16_t>((ppu->vram_address & 0x00FF) | (value << 8));
      // Either address byte refills the read latch, so the first read afterwards returns the word
      // at the new address.
      ppu->vram_read_latch = ppu->vram[vram_port_word(ppu)];
      break;
    case 0x1B: case 0x1C: case 0x1D: case 0x1E:
      ppu->reg.m7[reg - 0x1B] = static_cast<int16_t>((value << 8) | ppu->mode7_latch);
      ppu->mode7_latch = value;
      break;
    case 0x1F: ppu->reg.m7x = mode7_word13(ppu, value); break;
    case 0x20: ppu->reg.m7y = mode7_word13(ppu, value); break;
    case 0x32: {
      uint16_t c = ppu->reg.coldata;
      uint16_t v = value & 0x1F;
      // Bits 7, 6 and 5 choose which five-bit fields (bits 10-14, 5-9, 0-4) take the value's low
      // five bits; 0xE0 clears all three.
      if (value & 0x80) c = static_cast<uint16_t>((c & ~(0x1F << 10)) | (v << 10));
      if (value & 0x40) c = static_cast<uint16_t>((c & ~(0x1F << 5)) | (v << 5));
      if (value & 0x20) c = static_cast<uint16_t>((c & ~0x1F) | v);
      ppu->reg.coldata = c;
      break;
    }
    default: break;
  }
}

// [SECTION] Register reads
static uint8_t read_vram_data(Ppu *ppu, bool high) {
  // Returns the prefetched latch. After the byte chosen by bit 7 of $2115, the latch is refilled
  // from the current address, and only then does the address step.
  uint8_t result = high ? static_cast<uint8_t>(ppu->vram_read_latch >> 8) : static_cast<uint8_t>(ppu->vram_read_latch);
  if ((ppu->vram_increment_on_high != 0) == high) {
    ppu->vram_read_latch = ppu->vram[vram_port_word(ppu)];
    ppu->vram_address += ppu->vram_increment;
  }
  return result;
}

// Walks the same address and flip-flop as write_oam_data, so reads and writes share one position.
static uint8_t read_oam_data(Ppu *ppu) {
  uint8_t result;
  if (ppu->oam_high_table) {
    result = ppu->high_oam[((ppu->oam_address << 1) & 0x1E) | ppu->oam_second_access];
    if (ppu->oam_second_access && ++ppu->oam_address == 0) ppu->oam_high_table = 0;
  } else if (!ppu->oam_second_access) {
    result = static_cast<uint8_t>(ppu->oam[ppu->oam_address]);
  } else {
    result = static_cast<uint8_t>(ppu->oam[ppu->oam_address] >> 8);
    if (++ppu->oam_address == 0) ppu->oam_high_table = 1;
  }
  ppu->oam_second_access ^= 1;
  return result;
}

uint8_t ppu_read(Ppu *ppu, uint8_t reg) {
  if (!ppu) return 0;
  switch (reg) {
    case 0x34: case 0x35: case 0x36: {
      // A signed 16-bit value times the signed high byte of m7[1], read one byte at a time from
      // $2134 to $2136. 0x0100 times 0xFF (-1) gives 0xFFFF00, read as 0x00, 0xFF, 0xFF.
      int32_t product = static_cast<int32_t>(ppu->reg.m7[0]) * static_cast<int8_t>(ppu->reg.m7[1] >> 8);
      return static_cast<uint8_t>(static_cast<uint32_t>(product) >> (8 * (reg - 0x34)));
    }
    case 0x37: {
      uint16_t h, v;
      ppu_machine_beam(&h, &v);
      // The horizontal count is divided by 4 before latching. Both counter reads restart at their
      // low byte, and the latched flag is set for $213F; the read itself returns 0.
      ppu->h_counter_latch = static_cast<uint16_t>(h / 4);
      ppu->v_counter_latch = v;
      ppu->h_counter_second_read = 0;
      ppu->v_counter_second_read = 0;
      ppu->counters_latched = 1;
      return 0;
    }
    case 0x38: return read_oam_data(ppu);
    case 0x39: return read_vram_data(ppu, false);
    case 0x3A: return read_vram_data(ppu, true);
    case 0x3B: {
      // A read moves the address and flip-flop that writes use.
      ppu_raster_note_cgram(ppu, reg, 0);
      // The high byte is read with bit 7 cleared, and only the second read moves to the next
      // colour.
      uint16_t c = ppu->cgram[ppu->cgram_address];
      uint8_t result;
      if (!ppu->cgram_second_access) {
        result = static_cast<uint8_t>(c);
      } else {
        result = static_cast<uint8_t>((c >> 8) & 0x7F);
        ppu->cgram_address++;
      }
      ppu->cgram_second_access ^= 1;
      return result;
    }
    case 0x3C: case 0x3D: {
      uint16_t latch = reg == 0x3C ? ppu->h_counter_latch : ppu->v_counter_latch;
      uint8_t &second = reg == 0x3C ? ppu->h_counter_second_read : ppu->v_counter_second_read;
      // The second read gives only bit 8 of the nine-bit count.
      uint8_t result = second ? static_cast<uint8_t>((latch >> 8) & 1) : static_cast<uint8_t>(latch);
      second ^= 1;
      return result;
    }
    case 0x3E: return static_cast<uint8_t>(((ppu->time_over & 1) << 7) | ((ppu->range_over & 1) << 6) | 1);
    case 0x3F: {
      // Reading $213F clears the latched flag and restarts both counter reads at their low byte.
      uint8_t result = static_cast<uint8_t>(((ppu->odd_frame & 1) << 7) | ((ppu->counters_latched & 1) << 6) | 3);
      ppu->counters_latched = 0;
      ppu->h_counter_second_read = 0;
      ppu->v_counter_second_read = 0;
      return result;
    }
    default: return 0;
  }
}

bool ppu_checkOverscan(Ppu *ppu) {
  ppu->overscan = (ppu->reg.setini >> 2) & 1;
  return ppu->overscan != 0;
}

void ppu_handleVblank(Ppu *ppu) {
  // Outside forced blank (bit 7 of INIDISP), the OAM address is reloaded from $2102/$2103 and its
  // flip-flop reset. Interlace is taken from bit 0 of SETINI either way.
  if (!(ppu->reg.inidisp & 0x80)) {
    ppu->oam_address = ppu->reg.oamaddl;
    ppu->oam_high_table = ppu->reg.oamaddh & 1;
    ppu->oam_second_access = 0;
  }
  ppu->interlace = ppu->reg.setini & 1;
}
