// [SECTION] Tables and diagnostics
// [SECTION] Record and registers
// [SECTION] Bank mapping
// [SECTION] Decoder
// [SECTION] DMA stream
// [SECTION] Main-CPU read stream
// [SECTION] Memory forms
// [SECTION] State block
#include "runtime/snes/sdd1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/snes/state_stream.h"

// ---------------------------------------------------------------------------
// [SECTION] Tables and diagnostics
// ---------------------------------------------------------------------------

const Sdd1EvolutionState evolution_table[33] = {
    {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
    {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
    {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
    {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
    {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
};

// Run lengths of the Golomb code: for an index whose top set bit is bit k, the
// k bits below it, inverted and in reverse order.
struct RunCountTable {
  uint8_t v[256];
};
// Fills the table at compile time: for each index i from 1 to 255 it finds the top set bit k,
// inverts the k bits below it and reverses their order. For example, i = 12 (binary 1100) gives k
// = 3 and low bits 100, which invert to 011 and reverse to 110, so entry 12 is 6. Index 0 is
// skipped because it has no set bit, so the search for k could not stop, and its entry stays 0.
static constexpr RunCountTable make_run_count_table() {
  RunCountTable t{};
  for (int i = 1; i < 256; i++) {
    int k = 7;
    while (!(i >> k & 1)) k--;
    int inv = ~i & ((1 << k) - 1);
    int rev = 0;
    for (int b = 0; b < k; b++) rev |= ((inv >> b) & 1) << (k - 1 - b);
    t.v[i] = (uint8_t)rev;
  }
  return t;
}
// Built once by constant evaluation and exposed through the plain array reference below, so the
// decoder reads it like an ordinary table.
static constexpr RunCountTable kRunCount = make_run_count_table();
const uint8_t (&run_count_table)[256] = kRunCount.v;

// True whenever the switch has any value at all, even "0". mmc_map_debug below applies its own
// stricter test instead.
static bool env_set(Switch name) { return switch_get(name) != nullptr; }

struct Sdd1DebugCounts {
  int write, mmc_read, ch_write, cpu_read, cpu_decomp, decomp, decomp_test;
};

// The diagnostics' switches (read once) and counts.
struct Sdd1ModuleState {
  // Each flag is read from its switch on first use and then cached for the whole process.
  int debug_on = -1;  // -1: not read yet
  int mmc_map_on = -1;
  // Per-message counters, shared by every Sdd1 instance, that cap how many lines each diagnostic
  // prints.
  Sdd1DebugCounts dbg{};
};
static constinit Sdd1ModuleState s_sdd1;

static bool sdd1_debug() {
  if (s_sdd1.debug_on < 0) s_sdd1.debug_on = env_set(Switch::CORVANE_SDD1_DEBUG);
  return s_sdd1.debug_on != 0;
}

// On only when the switch is set, non-empty and does not start with '0'.
static bool mmc_map_debug() {
  if (s_sdd1.mmc_map_on < 0) {
    const char *v = switch_get(Switch::CORVANE_MMC_MAP);
    s_sdd1.mmc_map_on = v && v[0] && v[0] != '0';
  }
  return s_sdd1.mmc_map_on != 0;
}

// Prints at most the first 16 bytes, fewer if the buffer is shorter.
static void print_first16(const uint8_t *buf, uint32_t size) {
  for (uint32_t i = 0; i < size && i < 16; i++) fprintf(stderr, "%02X ", buf[i]);
  fputc('\n', stderr);
}

// ---------------------------------------------------------------------------
// [SECTION] Record and registers
// ---------------------------------------------------------------------------

static void release_dma_buffer(Sdd1DmaChannel *ch) {
  free(ch->buf);
  ch->buf = nullptr;
  ch->buf_size = 0;
  ch->buf_pos = 0;
}

static void release_cpu_buffer(Sdd1CpuChannel *ch) {
  free(ch->buf);
  ch->buf = nullptr;
  ch->buf_size = 0;
  ch->buf_pos = 0;
}

// calloc leaves every channel buffer pointer null, so the release calls inside sdd1_reset have
// nothing to free on a fresh record. A null rom forces rom_size to 0.
Sdd1 *sdd1_create(const uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size) {
  Sdd1 *sdd1 = (Sdd1 *)calloc(1, sizeof(Sdd1));
  if (!sdd1) return nullptr;
  sdd1->rom = rom;
  sdd1->rom_size = rom ? rom_size : 0;
  sdd1_reset(sdd1);
  return sdd1;
}

// The MMC registers return to 0..3, so each of the four megabyte windows maps to the megabyte of
// the same number. Buffers are released before the memset so their pointers are not lost.
void sdd1_reset(Sdd1 *sdd1) {
  if (!sdd1) return;
  sdd1->r4800 = 0;
  sdd1->r4801 = 0;
  for (int i = 0; i < 4; i++) sdd1->mmc[i] = (uint8_t)i;
  for (int c = 0; c < 8; c++) {
    release_dma_buffer(&sdd1->dma[c]);
    release_cpu_buffer(&sdd1->cpu[c]);
    memset(&sdd1->dma[c], 0, sizeof sdd1->dma[c]);
    memset(&sdd1->cpu[c], 0, sizeof sdd1->cpu[c]);
  }
}

void sdd1_destroy(Sdd1 *sdd1) {
  if (!sdd1) return;
  for (int c = 0; c < 8; c++) {
    release_dma_buffer(&sdd1->dma[c]);
    release_cpu_buffer(&sdd1->cpu[c]);
  }
  free(sdd1);
}

void sdd1_sync() {}

// Only the low four address bits select a register, and any address with bit 3 set reads 0.
// Registers 0, 1 and 4 to 7 read back their stored values, and the rest read 0.
uint8_t sdd1_read(Sdd1 *sdd1, uint16_t adr) {
  if (!sdd1 || (adr & 8)) return 0;
  switch (adr & 15) {
    case 0: return sdd1->r4800;
    case 1: return sdd1->r4801;
    case 4: case 5: case 6: case 7: return sdd1->mmc[(adr & 15) - 4];
    default: return 0;
  }
}

void sdd1_write(Sdd1 *sdd1, uint16_t adr, uint8_t val) {
  if (!sdd1 || (adr & 8)) return;
  int reg = adr & 15;
  if ((reg == 0 || reg == 1) && sdd1_debug() && s_sdd1.dbg.write < 30) {
    s_sdd1.dbg.write++;
    fprintf(stderr, "[SDD1_WRITE] $480%d=$%02X (raw=$%04X)\n", reg, val, adr);
  }
  switch (reg) {
    case 0: sdd1->r4800 = val; break;
    // For each channel bit: set in both the new value and $4800, the CPU channel is armed. Clear
    // in the new value, it is disarmed and its decoded buffer is dropped. Set here but clear in
    // $4800, it is left unchanged. For example, with $4800=$01 and a write of $03, channel 0 is
    // armed, channel 1 is untouched and channels 2 to 7 are cleared.
    case 1:
      sdd1->r4801 = val;
      for (int c = 0; c < 8; c++) {
        Sdd1CpuChannel *ch = &sdd1->cpu[c];
        if (val & sdd1->r4800 & (1u << c)) {
          ch->armed = 1;
        } else if (!(val & (1u << c))) {
          ch->armed = 0;
          release_cpu_buffer(ch);
        }
      }
      break;
    // The mask keeps bit 7, the fold flag used by the LoROM window, and the low four bits, the
    // megabyte number used by mmc_linear.
    case 4: case 5: case 6: case 7: sdd1->mmc[reg - 4] = val & 0x8F; break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Bank mapping
// ---------------------------------------------------------------------------

static uint32_t mmc_linear(const Sdd1 *sdd1, uint32_t addr24) {
  // Address bits 20 and 21 pick one of the four MMC registers, which supplies the megabyte. For
  // example, $E12345 selects mmc[2], and with mmc[2]=5 the result is $512345. Bit 7 of the
  // register shifts above bit 23 and is masked away.
  return ((uint32_t)sdd1->mmc[(addr24 >> 20) & 3] << 20 | (addr24 & 0xFFFFF)) & 0xFFFFFF;
}

// Offsets past the end of the ROM, and a missing ROM, read as 0.
uint8_t sdd1_mmc_read(Sdd1 *sdd1, uint32_t addr24) {
  if (!sdd1 || !sdd1->rom) return 0;
  uint32_t off = mmc_linear(sdd1, addr24);
  uint8_t byte = off < sdd1->rom_size ? sdd1->rom[off] : 0;
  if (sdd1_debug() && s_sdd1.dbg.mmc_read < 50) {
    s_sdd1.dbg.mmc_read++;
    fprintf(stderr,
            "[SDD1_MMC_READ] addr24=%06X -> linear_off=%06X rom_size=%u byte=%02X (r4804=%02X r4805=%02X r4806=%02X "
            "r4807=%02X)\n",
            (unsigned)(addr24 & 0xFFFFFF), (unsigned)off, (unsigned)sdd1->rom_size, byte, sdd1->mmc[0], sdd1->mmc[1],
            sdd1->mmc[2], sdd1->mmc[3]);
  }
  return byte;
}

uint8_t sdd1_mmc_read_byte(Sdd1 *sdd1, uint32_t addr24) { return sdd1_mmc_read(sdd1, addr24); }

// Returns 0xFFFFFFFF when there is no ROM or the mapped offset is outside it, so callers can tell
// a miss from offset 0. The diagnostic logs only three fixed 4 KiB pages.
uint32_t sdd1_mmc_offset(Sdd1 *sdd1, uint32_t addr24) {
  if (!sdd1 || !sdd1->rom) return 0xFFFFFFFF;
  uint32_t off = mmc_linear(sdd1, addr24);
  if (mmc_map_debug()) {
    uint32_t page = addr24 & 0xFFF000;
    if (page == 0xC20000 || page == 0xC2D000 || page == 0xCA6000) {
      fprintf(stderr, "[MMC_MAP] addr24=%06X off=%06X p4=%02X p5=%02X p6=%02X p7=%02X\n", (unsigned)(addr24 & 0xFFFFFF),
              (unsigned)off, sdd1->mmc[0], sdd1->mmc[1], sdd1->mmc[2], sdd1->mmc[3]);
    }
  }
  return off < sdd1->rom_size ? off : 0xFFFFFFFF;
}

// Only banks with bit 6 clear at addresses $8000 and up are mapped, each bank giving 32 KiB. For
// example, bank $A5 at $9234 with bit 7 of $4807 set folds to bank $05, giving offset $29234.
// Without the fold it gives $129234.
uint32_t sdd1_lorom_window_offset(Sdd1 *sdd1, uint8_t bank, uint16_t adr) {
  if (!sdd1 || !sdd1->rom || (bank & 0x40) || !(adr & 0x8000)) return 0xFFFFFFFF;
  uint32_t b = bank & 0x7F;
  // Bit 7 of $4805 ($00-$7F) or $4807 ($80-$FF) folds banks $20 and up onto
  // the first megabyte.
  uint8_t fold = (bank & 0x80) ? sdd1->mmc[3] : sdd1->mmc[1];
  if (b >= 0x20 && (fold & 0x80)) b = bank & 0x1F;
  uint32_t off = (adr & 0x7FFF) | b << 15;
  return off < sdd1->rom_size ? off : 0xFFFFFFFF;
}

// ---------------------------------------------------------------------------
// [SECTION] Decoder
// ---------------------------------------------------------------------------

uint8_t sdd1_read_from_stream(const void *ctx, uint32_t pos) {
  // Each byte is remapped through the MMC on its own, so a compressed stream that runs across a
  // megabyte window follows the current register settings.
  return sdd1_mmc_read((Sdd1 *)ctx, pos & 0xFFFFFF);
}

// Reads past the end of the buffer return 0, so the decoder may run beyond its input without
// reading outside it.
uint8_t sdd1_read_from_buf(const void *ctx, uint32_t pos) {
  const Sdd1BufSource *src = (const Sdd1BufSource *)ctx;
  return pos < src->len ? src->data[pos] : 0;
}

// The first byte is both header and data. Bits 7-6 choose the bitplane order, bits 5-4 choose the
// context shape, and the codewords begin at bit 3 of the same byte, hence bit_pos = 4 counted from
// the top. in_pos stays on this byte.
void sdd1_decoder_start(Sdd1Decoder *dec, Sdd1ByteSource source, const void *ctx, uint32_t in_pos) {
  static const uint8_t first_bitplane[4] = {1, 7, 3, 0};
  memset(dec, 0, sizeof *dec);
  dec->source = source;
  dec->source_ctx = ctx;
  dec->in_pos = in_pos;
  uint8_t header = source(ctx, in_pos);
  dec->bitplanes_type = header & 0xC0;
  dec->context_bits = header & 0x30;
  dec->bit_pos = 4;
  // One step before bitplane 0, so that the first bit lands in it.
  dec->bitplane = first_bitplane[header >> 6];
}

// Reads one Golomb codeword of order n into generator n.
static void read_run(Sdd1Decoder *dec, uint8_t n, bool trace) {
  // bit_pos is the next unread bit of the byte at in_pos, counted from the top. Shifting byte0
  // left by it puts that bit in bit 7 of codeword.
  Sdd1Generator *g = &dec->gen[n];
  uint8_t byte0 = dec->source(dec->source_ctx, dec->in_pos);
  uint8_t bit_count = dec->bit_pos;
  uint8_t codeword = (uint8_t)(byte0 << dec->bit_pos);
  if (trace) {
    fprintf(stderr, "[SDD1_GCR_DEBUG] byte_ptr=%u byte0=%02X bit_count=%u code_len=%u codeword_partial=%02X\n",
            (unsigned)dec->in_pos, byte0, bit_count, n, codeword);
  }
  dec->bit_pos++;
  // A leading 1 means the run ends with an LPS and is followed by n more bits. byte1 is shifted so
  // that its top bits fill the low bits of codeword, and codeword ends up holding the 8 stream
  // bits that start at the old bit_pos.
  if (codeword & 0x80) {
    uint8_t byte1 = dec->source(dec->source_ctx, dec->in_pos + 1);
    codeword |= (uint8_t)(byte1 >> (9 - dec->bit_pos));
    dec->bit_pos += n;
    if (trace) {
      fprintf(stderr, "[SDD1_GCR] byte0=%02X byte1=%02X bit_count=%u code_len=%u codeword=%02X ESCAPE\n", byte0, byte1,
              bit_count, n, codeword);
    }
  } else if (trace) {
    fprintf(stderr, "[SDD1_GCR] byte0=%02X bit_count=%u code_len=%u codeword=%02X\n", byte0, bit_count, n, codeword);
  }
  // bit_pos can reach at most 7 + 1 + 7 = 15, so a codeword never spans more than two bytes and
  // one step of in_pos is enough.
  if (dec->bit_pos >= 8) {
    dec->in_pos++;
    dec->bit_pos &= 7;
  }
  if (codeword & 0x80) {
    // Keeps the flag bit plus the n bits after it. With n = 2 and top bits 110 the index is 6,
    // whose table entry is 2, so two MPS bits come before the LPS.
    unsigned idx = codeword >> (n ^ 7);
    g->lps = 1;
    g->mps_count = run_count_table[idx];
    if (trace) {
      fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=1 MPScount=%u (table_idx=%u)\n", n, codeword,
              g->mps_count, idx);
    }
  } else {
    g->lps = 0;
    // A leading 0 gives a full run of 2^n MPS bits with no LPS. For n up to 7 this is at most 128,
    // which fits in the byte.
    g->mps_count = (uint8_t)(1u << n);
    if (trace) {
      fprintf(stderr, "[SDD1_GRC] code_num=%u codeword=%02X -> LPSind=0 MPScount=%u\n", n, codeword, g->mps_count);
    }
  }
}

uint8_t sdd1_cm_getBit(Sdd1Decoder *dec) {
  const bool trace = sdd1_debug();
  uint8_t old = dec->bitplane;
  // Picks the plane for this bit. Type 0 alternates 0 and 1. Type $40 alternates within a pair
  // and, every 128 bits, moves to the next pair, giving 0/1, 2/3, 4/5, 6/7 and back. Type $80
  // switches between pairs 0/1 and 2/3 every 128 bits. Type $C0 walks planes 0 to 7.
  switch (dec->bitplanes_type) {
    case 0x00: dec->bitplane ^= 1; break;
    case 0x40:
      dec->bitplane ^= 1;
      if (!(dec->bit_number & 0x7F)) dec->bitplane = (dec->bitplane + 2) & 7;
      break;
    case 0x80:
      dec->bitplane ^= 1;
      if (!(dec->bit_number & 0x7F)) dec->bitplane = old ^ 3;
      break;
    default: dec->bitplane = dec->bit_number & 7; break;
  }
  uint8_t bp = dec->bitplane;
  uint16_t p = dec->prev_bits[bp];
  // Bit 4 of the context is the plane's parity. The lower four bits come from the plane's own
  // earlier bits, where bit 0 of p is the most recent one, so the index stays below 32.
  uint8_t context = (uint8_t)((bp & 1) << 4);
  switch (dec->context_bits) {
    case 0x00: context |= ((p & 0x1C0) >> 5) | (p & 1); break;
    case 0x10: context |= ((p & 0x180) >> 5) | (p & 1); break;
    case 0x20: context |= ((p & 0x0C0) >> 5) | (p & 1); break;
    default: context |= ((p & 0x180) >> 5) | (p & 3); break;
  }

  Sdd1Context *ctx = &dec->ctx[context];
  uint8_t status = ctx->status;
  uint8_t mps = ctx->mps;
  // The context's status picks the code order n. Every context with the same order shares
  // generator n and its pending run.
  uint8_t n = evolution_table[status].code_num;

  Sdd1Generator *g = &dec->gen[n];
  // A new codeword is read only once the generator's run, including any LPS at its end, has been
  // used up.
  bool need_run = g->mps_count == 0 && g->lps == 0;
  if (trace) {
    fprintf(stderr, "[SDD1_BG_PRE] code_num=%u MPScount(BEFORE)=%u LPSind(BEFORE)=%u will_call_getRunCount=%u\n", n,
            g->mps_count, g->lps, need_run ? 1u : 0u);
  }
  if (need_run) read_run(dec, n, trace);
  if (trace) {
    fprintf(stderr, "[SDD1_BG_MID] code_num=%u MPScount(AFTER)=%u LPSind(AFTER)=%u\n", n, g->mps_count, g->lps);
  }
  uint8_t raw;
  // MPS bits (raw 0) are given while the count lasts, then the pending LPS (raw 1) ends the run.
  if (g->mps_count) {
    g->mps_count--;
    raw = 0;
  } else {
    g->lps = 0;
    raw = 1;
  }
  bool end_of_run = g->mps_count == 0 && g->lps == 0;
  if (trace) {
    fprintf(stderr, "[SDD1_BG_POST] code_num=%u MPScount=%u LPSind=%u -> bit=%u\n", n, g->mps_count, g->lps, raw);
    fprintf(stderr, "[SDD1_BG] code_num=%u MPScount=%u LPSind=%u -> bit=%u endOfRun=%u\n", n, g->mps_count, g->lps,
            raw, end_of_run ? 1u : 0u);
  }

  // The context's status changes only when a run finishes: on an LPS end through next_if_lps,
  // where a status below 2 also flips the context's MPS, and otherwise through next_if_mps.
  if (end_of_run) {
    if (raw) {
      if (status < 2) ctx->mps ^= 1;
      ctx->status = evolution_table[status].next_if_lps;
    } else {
      ctx->status = evolution_table[status].next_if_mps;
    }
  }
  // Uses the MPS read before any flip above, so a flip only affects later bits of this context.
  uint8_t bit = mps ^ raw;
  if (trace) {
    fprintf(stderr, "[SDD1_PEM] context=%u currStatus=%u code_num=%u currentMPS=%u bit=%u endOfRun=%u\n", context,
            status, n, mps, bit, end_of_run ? 1u : 0u);
  }
  // The plane's history keeps the last 16 decoded bits, newest in bit 0, and is used to form later
  // contexts.
  dec->prev_bits[bp] = (uint16_t)(dec->prev_bits[bp] << 1 | bit);
  if (trace) {
    fprintf(stderr, "[SDD1_CM] bitplane_type=%02X contextBitsInfo=%02X bit_number=%u currBitplane=%u currContext=%u -> bit=%u\n",
            dec->bitplanes_type, dec->context_bits, dec->bit_number, bp, context, bit);
  }
  dec->bit_number++;
  return bit;
}

void sdd1_ol_launch(Sdd1Decoder *dec, uint8_t *out, uint32_t length) {
  // A length of 0 stands for 65536 bytes. out must hold len bytes.
  uint32_t len = length ? length : 0x10000;
  dec->out_len = (uint16_t)len;
  if (dec->bitplanes_type == 0xC0) {
    // Mode 7 bytes: eight bits of one pixel, least significant first.
    for (uint32_t i = 0; i < len; i++) {
      uint8_t v = 0;
      for (int b = 0; b < 8; b++) v |= (uint8_t)(sdd1_cm_getBit(dec) << b);
      out[i] = v;
    }
    return;
  }
  // Two interleaved bitplanes: odd bits make the first byte, even bits the second.
  for (uint32_t i = 0; i < len; i += 2) {
    uint8_t a = 0, b = 0;
    for (int k = 7; k >= 0; k--) {
      a |= (uint8_t)(sdd1_cm_getBit(dec) << k);
      b |= (uint8_t)(sdd1_cm_getBit(dec) << k);
    }
    out[i] = a;
    // With an odd length the second byte of the last pair is still decoded but not stored, so
    // nothing is written past len.
    if (i + 1 < len) out[i + 1] = b;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] DMA stream
// ---------------------------------------------------------------------------

static bool channel_ok(const Sdd1 *sdd1, int channel) { return sdd1 && channel >= 0 && channel < 8; }

void sdd1_dma_init(Sdd1 *sdd1, int channel, uint32_t source, uint32_t count) {
  if (!channel_ok(sdd1, channel) || !sdd1->rom) return;
  uint8_t bit = (uint8_t)(1u << channel);
  // Does nothing unless the channel is enabled in both $4800 and $4801.
  if (!(sdd1->r4800 & sdd1->r4801 & bit)) return;
  Sdd1DmaChannel *ch = &sdd1->dma[channel];
  Sdd1CpuChannel *regs = &sdd1->cpu[channel];
  source &= 0xFFFFFF;
  // A DMA whose source the program did not set again starts where the DMA
  // controller's address stopped after the previous one: the decompressed
  // stream goes on from where its decoding ended.
  uint32_t after_prev = (ch->src_start & 0xFF0000) | ((ch->src_start + ch->last_count) & 0xFFFF);
  bool continues = ch->last_count && !ch->active && !regs->src_written && source == after_prev;
  // Decoding waits for the first sdd1_dma_get_byte. Here only the old buffer is dropped and the
  // count is set, with 0 meaning 65536.
  release_dma_buffer(ch);
  ch->active = 1;
  ch->src_start = source;
  if (!continues) ch->src_cur = source;
  ch->remaining = count ? count : 0x10000;
  ch->last_count = ch->remaining;
  ch->buf_ready = 0;
  // Clears the flag, so that a later DMA counts as continuing only if the source address registers
  // are not written again.
  regs->src_written = 0;
}

bool sdd1_dma_active(Sdd1 *sdd1, int channel) {
  return channel_ok(sdd1, channel) && sdd1->dma[channel].active && sdd1->dma[channel].remaining;
}

uint32_t sdd1_dma_src_addr(Sdd1 *sdd1, int channel) {
  return channel_ok(sdd1, channel) ? sdd1->dma[channel].src_start : 0;
}

// Clearing the channel's $4801 bit means the program must enable it again before the next
// decompressing DMA.
static void end_dma_channel(Sdd1 *sdd1, int channel) {
  sdd1->dma[channel].active = 0;
  sdd1->r4801 &= (uint8_t)~(1u << channel);
}

uint8_t sdd1_dma_get_byte(Sdd1 *sdd1, int channel) {
  if (!channel_ok(sdd1, channel)) return 0;
  Sdd1DmaChannel *ch = &sdd1->dma[channel];
  if (!ch->active || !ch->remaining) return 0;
  // The first byte of a transfer decodes the whole transfer at once, up to 65536 bytes, starting
  // at src_cur. If the allocation fails the channel is ended and 0 is returned.
  if (!ch->buf_ready) {
    uint32_t size = ch->remaining < 0x10000 ? ch->remaining : 0x10000;
    release_dma_buffer(ch);
    ch->buf = (uint8_t *)malloc(size);
    if (!ch->buf) {
      end_dma_channel(sdd1, channel);
      return 0;
    }
    Sdd1Decoder dec;
    sdd1_decoder_start(&dec, sdd1_read_from_stream, sdd1, ch->src_cur);
    sdd1_ol_launch(&dec, ch->buf, size);
    // Keeps the byte where decoding stopped. A continuing DMA restarts the decoder there and reads
    // that byte as a new header.
    ch->src_cur = dec.in_pos & 0xFFFFFF;
    ch->buf_size = size;
    ch->buf_pos = 0;
    ch->buf_ready = 1;
    if (sdd1_debug() && s_sdd1.dbg.decomp < 10) {
      s_sdd1.dbg.decomp++;
      fprintf(stderr, "[SDD1_DECOMP] ch%d src=%06X size=%u decomp=%u first16: ", channel, (unsigned)ch->src_start,
              (unsigned)ch->remaining, (unsigned)size);
      print_first16(ch->buf, size);
    }
  }
  // Without a buffer, or past its end, the byte is 0, but remaining still counts down, so the
  // transfer still ends after its count.
  uint8_t val = ch->buf && ch->buf_pos < ch->buf_size ? ch->buf[ch->buf_pos++] : 0;
  if (--ch->remaining == 0) end_dma_channel(sdd1, channel);
  return val;
}

void sdd1_dma_channel_write(Sdd1 *sdd1, uint16_t adr, uint8_t val) {
  if (!sdd1 || adr < 0x4300 || adr > 0x437F) return;
  // Bits 4-6 of the address select the channel. Registers 2-4 hold the 24-bit source address and
  // 5-6 the byte count, and all other registers are ignored. These copies serve the CPU-read path
  // and the continuation check in sdd1_dma_init.
  int c = (adr >> 4) & 7;
  int reg = adr & 15;
  if (reg < 2 || reg > 6) return;
  Sdd1CpuChannel *ch = &sdd1->cpu[c];
  if (sdd1_debug() && s_sdd1.dbg.ch_write < 30) {
    s_sdd1.dbg.ch_write++;
    fprintf(stderr, "[SDD1_CH_WRITE] ch%d $%04X=$%02X\n", c, adr, val);
  }
  switch (reg) {
    case 2: ch->a_addr = (ch->a_addr & 0xFFFFFF00) | val; ch->src_written = 1; break;
    case 3: ch->a_addr = (ch->a_addr & 0xFFFF00FF) | (uint32_t)val << 8; ch->src_written = 1; break;
    case 4: ch->a_addr = (ch->a_addr & 0x0000FFFF) | (uint32_t)val << 16; ch->src_written = 1; break;
    case 5: ch->count = (uint16_t)((ch->count & 0xFF00) | val); break;
    case 6: ch->count = (uint16_t)((ch->count & 0x00FF) | val << 8); break;
  }
}

// ---------------------------------------------------------------------------
// [SECTION] Main-CPU read stream
// ---------------------------------------------------------------------------

bool sdd1_cpu_read(Sdd1 *sdd1, uint32_t addr24, uint8_t *out) {
  if (!sdd1 || !out) return false;
  uint8_t enabled = sdd1->r4800 & sdd1->r4801;
  if (!enabled) return false;
  addr24 &= 0xFFFFFF;
  if (sdd1_debug() && s_sdd1.dbg.cpu_read < 20) {
    s_sdd1.dbg.cpu_read++;
    fprintf(stderr, "[SDD1_CPU_READ] addr=%06X en=$%02X r4800=$%02X r4801=$%02X\n", (unsigned)addr24, enabled,
            sdd1->r4800, sdd1->r4801);
  }
  for (int c = 0; c < 8; c++) {
    if (!(enabled & (1u << c))) continue;
    Sdd1CpuChannel *ch = &sdd1->cpu[c];
    if ((ch->a_addr & 0xFFFFFF) != addr24) continue;
    // The first matching read decodes the channel's whole count (0 meaning 65536) from the read
    // address. A failed allocation reports no match.
    if (!ch->buf) {
      uint32_t size = ch->count ? ch->count : 0x10000;
      ch->buf = (uint8_t *)malloc(size);
      if (!ch->buf) return false;
      Sdd1Decoder dec;
      sdd1_decoder_start(&dec, sdd1_read_from_stream, sdd1, addr24);
      sdd1_ol_launch(&dec, ch->buf, size);
      ch->buf_size = size;
      ch->buf_pos = 0;
      if (sdd1_debug() && s_sdd1.dbg.cpu_decomp < 10) {
        s_sdd1.dbg.cpu_decomp++;
        fprintf(stderr, "[SDD1_CPU_DECOMP] ch%d addr=%06X size=%u first16: ", c, (unsigned)addr24, (unsigned)size);
        print_first16(ch->buf, size);
      }
    }
    if (ch->buf_pos >= ch->buf_size) continue;
    *out = ch->buf[ch->buf_pos++];
    // After the last byte the buffer is freed and the channel's $4801 bit cleared, so later reads
    // of the address go to normal memory.
    if (ch->buf_pos >= ch->buf_size) {
      release_cpu_buffer(ch);
      sdd1->r4801 &= (uint8_t)~(1u << c);
      ch->armed = 0;
    }
    return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// [SECTION] Memory forms
// ---------------------------------------------------------------------------

void sdd1_decompress(uint8_t *out, const uint8_t *in, size_t in_len, uint32_t length) {
  // A null input is treated as empty, and input past in_len reads as 0.
  if (!out) return;
  uint32_t len = length ? length : 0x10000;
  Sdd1BufSource src = {in, in ? in_len : 0};
  Sdd1Decoder dec;
  sdd1_decoder_start(&dec, sdd1_read_from_buf, &src, 0);
  sdd1_ol_launch(&dec, out, len);
  if (sdd1_debug() && s_sdd1.dbg.decomp_test < 10) {
    s_sdd1.dbg.decomp_test++;
    fprintf(stderr, "[SDD1_DECOMP_TEST] len=%d first16: ", (int)len);
    print_first16(out, len);
  }
}

uint32_t sdd1_decompress_to_buf(Sdd1 *sdd1, uint32_t addr24, uint32_t count, uint8_t *out, uint32_t capacity) {
  if (!sdd1 || !sdd1->rom || !out || !count || !capacity) return 0;
  // The count is clipped to capacity, and at most 65535 bytes are decoded. For example, count
  // 70000 with ample capacity decodes 65535 bytes, zeroes the other 4465 and returns 70000.
  uint32_t n = count < capacity ? count : capacity;
  uint32_t decoded = n < 65535 ? n : 65535;
  Sdd1Decoder dec;
  sdd1_decoder_start(&dec, sdd1_read_from_stream, sdd1, addr24 & 0xFFFFFF);
  sdd1_ol_launch(&dec, out, decoded);
  // The result counts n bytes; do not hand back stale bytes past the decoded ones.
  if (n > decoded) memset(out + decoded, 0, n - decoded);
  return n;
}

// Unlike sdd1_decompress_to_buf, only the start address goes through the MMC. The next n + 256 ROM
// bytes are copied linearly into a private buffer, so the stream ignores window changes at
// megabyte boundaries. Bytes beyond the ROM, and reads beyond the copy, are 0.
uint32_t sdd1_test_decompress(Sdd1 *sdd1, uint32_t addr24, uint32_t count, uint8_t *out, uint32_t capacity) {
  if (!sdd1 || !sdd1->rom || !out || !count || !capacity) return 0;
  uint32_t off = sdd1_mmc_offset(sdd1, addr24);
  if (off == 0xFFFFFFFF) return 0;
  uint32_t n = count < capacity ? count : capacity;
  size_t copy_len = (size_t)n + 256;
  uint8_t *copy = (uint8_t *)malloc(copy_len);
  if (!copy) return 0;
  for (size_t i = 0; i < copy_len; i++) {
    uint64_t at = (uint64_t)off + i;
    copy[i] = at < sdd1->rom_size ? sdd1->rom[at] : 0;
  }
  uint32_t decoded = n < 65535 ? n : 65535;
  Sdd1BufSource src = {copy, copy_len};
  Sdd1Decoder dec;
  sdd1_decoder_start(&dec, sdd1_read_from_buf, &src, 0);
  sdd1_ol_launch(&dec, out, decoded);
  if (n > decoded) memset(out + decoded, 0, n - decoded);
  free(copy);
  return n;
}

// ---------------------------------------------------------------------------
// [SECTION] State block
// ---------------------------------------------------------------------------

static void transfer_u32(StateStream *st, uint32_t *v) {
  // Bytes go in little-endian order whatever the host, and on load the value is rebuilt from them.
  uint8_t b[4] = {(uint8_t)*v, (uint8_t)(*v >> 8), (uint8_t)(*v >> 16), (uint8_t)(*v >> 24)};
  state_transfer(st, b, 4);
  if (!st->saving) *v = (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

// A null stream fails, while a null board succeeds with nothing transferred. Only the registers,
// the MMC and the DMA channels' positions are stored, not the CPU read channels.
bool sdd1_saveload(Sdd1 *sdd1, StateStream *st) {
  if (!st) return false;
  if (!sdd1) return true;
  // Work on a copy so that a short stream leaves the board as it was.
  Sdd1 tmp = *sdd1;
  state_transfer(st, &tmp.r4800, 1);
  state_transfer(st, &tmp.r4801, 1);
  state_transfer(st, tmp.mmc, 4);
  for (Sdd1DmaChannel &ch : tmp.dma) {
    state_transfer(st, &ch.active, 1);
    transfer_u32(st, &ch.src_start);
    transfer_u32(st, &ch.src_cur);
    transfer_u32(st, &ch.remaining);
    state_transfer(st, &ch.buf_ready, 1);
  }
  // Saving reports whether the stream failed, and a failed load changes nothing because only tmp
  // was written.
  if (st->saving) return !st->failed;
  if (st->failed) return false;
  sdd1->r4800 = tmp.r4800;
  sdd1->r4801 = tmp.r4801;
  // Loaded values are brought back into range: MMC bytes masked as in sdd1_write, addresses cut to
  // 24 bits, and flags reduced to 0 or 1.
  for (int i = 0; i < 4; i++) sdd1->mmc[i] = tmp.mmc[i] & 0x8F;
  for (int c = 0; c < 8; c++) {
    Sdd1DmaChannel *ch = &sdd1->dma[c];
    // The decoded buffers are not part of the state; old ones belong to another stream.
    release_dma_buffer(ch);
    ch->active = tmp.dma[c].active != 0;
    ch->src_start = tmp.dma[c].src_start & 0xFFFFFF;
    ch->src_cur = tmp.dma[c].src_cur & 0xFFFFFF;
    ch->remaining = tmp.dma[c].remaining;
    ch->buf_ready = tmp.dma[c].buf_ready != 0;
    // A zero last_count means the first DMA after a load never counts as continuing a previous
    // one.
    ch->last_count = 0;
  }
  return true;
}
