// DSP-1: the uPD77C25 interpreter that runs the player's firmware, its host
// port, and the firmware-free command path used when no firmware is found.
//
// [SECTION] Record
// [SECTION] Switches and lifetime
// [SECTION] Firmware files
// [SECTION] Interpreter
// [SECTION] Host port with firmware
// [SECTION] Fixed-point arithmetic
// [SECTION] Commands
// [SECTION] Host port without firmware
// [SECTION] Clock
// [SECTION] State and queries
#include "runtime/snes/dsp1.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/switches.h"
#include "runtime/snes/state_stream.h"
#include "platform/platform_file.h"

// ---------------------------------------------------------------------------
// [SECTION] Record
// ---------------------------------------------------------------------------

namespace {

// One flag set per accumulator. op() updates the set matching the instruction's accumulator bit
// and takes the carry for add-with-carry, subtract-with-borrow and shift-left from the other set;
// jump_condition can test either set.
struct Dsp1Flags {
  uint8_t ov0, ov1, z, c, s0, s1;
};

// Layout is part of the save format: transfer_fields writes every byte before fa as one raw chunk,
// then fa and fb separately, so moving a field changes the stream. The 16-entry stack is indexed
// by sp, which always wraps with & 15.
struct Dsp1Regs {
  uint16_t stack[16];
  uint16_t pc, rp, dp, sp;
  uint16_t si, so, k, l, m, n, a, b, tr, trb, dr;
  // Single-bit status and port bits, one byte each; status_register packs them into the 16-bit
  // word the host sees, and reserved pads the block so fa starts at byte 76.
  uint8_t p0, p1, ei, sic, soc, drc, dma, drs, usf0, usf1, rqm, siack, soack, reserved;
  Dsp1Flags fa, fb;
};
// The first 76 bytes and both flag sets go into save states.
static_assert(sizeof(Dsp1Regs) == 88, "register block layout is part of the save-state format");
// transfer_fields saves offsetof(Dsp1Regs, fa) bytes as its first register chunk, so this pins
// where that raw chunk ends.
static_assert(offsetof(Dsp1Regs, fa) == 76, "saved part of the register block");

// One host port access as written by record_host_access; 32 of these form a ring that
// dsp1_hle_fail prints when the firmware-free path stops.
struct Dsp1HostTraceEntry {
  uint64_t master_clock;
  uint8_t value, write, status, stage, command, input_index, output_index, reserved;
};
static_assert(sizeof(Dsp1HostTraceEntry) == 16, "host trace entry");

// Steps of the firmware-free protocol: waiting for a command byte, collecting input bytes, handing
// out output bytes, and stopped after an unknown or refused command. loaded_state_valid rejects
// any stage above kStageStopped.
enum : uint8_t { kStageCommand = 0, kStageInput = 1, kStageOutput = 2, kStageStopped = 3 };

// State of the firmware-free path. view holds what the parameter command computed for later
// project and raster commands. in_index and out_index count bytes, so they run up to twice
// in_count and out_count. busy counts DSP cycles until RQM is raised again, last_param keeps the
// inputs of the last parameter command for timing lookups, and last_access_clock with access_seen
// detect host accesses that arrive with no clock advance.
struct Dsp1Hle {
  Dsp1HleState view;
  int16_t in[7];
  int16_t out[4];
  uint8_t stage, command, in_count, out_count, in_index, out_index, stop_raster, failed_command;
  uint32_t busy;
  int16_t last_param[7];
  uint64_t last_access_clock;
  uint8_t access_seen;
};
// Saved raw as one block.
static_assert(sizeof(Dsp1Hle) == 104, "firmware-free block is part of the save-state format");

}  // namespace

// The whole device, allocated zeroed by dsp1_create. prog (2048 24-bit words) and data_rom (1024
// words) come only from firmware; data_ram is the 256-word memory shared by the interpreter and
// dsp1_read_data_ram/dsp1_write_data_ram. budget counts DSP cycles owed to the interpreter and
// remainder carries the fractional part of the clock conversion between dsp1_sync calls.
struct Dsp1 {
  uint32_t prog[2048];
  uint16_t data_rom[1024];
  uint16_t data_ram[256];
  Dsp1Regs r;
  uint32_t firmware_loaded;
  uint32_t hle_mode;
  uint32_t missing_messages;
  // Set only while dsp1_sync runs the interpreter loop; dsp1_sync returns at once when it finds
  // this set.
  uint32_t running;
  uint64_t last_master;
  uint32_t remainder;
  int64_t budget;
  uint64_t instructions;
  uint64_t host_reads;
  uint64_t host_writes;
  // Indexed by the command byte; bumped for every command byte in both modes, including unknown
  // ones in firmware-free mode.
  uint64_t command_counts[256];
  // Timing trace.
  uint64_t stage_start;
  // Command, stage and input words of the command being timed; trace_stage counts completed
  // data-port transfers since the command byte, the command byte itself being the first.
  uint8_t trace_command;
  uint16_t trace_stage;
  uint16_t trace_words[7];
  uint8_t trace_word_count;
  // Host access trace.
  Dsp1HostTraceEntry host_trace[32];
  // Total accesses ever recorded; the ring slot for the next one is host_trace_count % 32.
  uint64_t host_trace_count;
  Dsp1Hle hle;
};

// ---------------------------------------------------------------------------
// [SECTION] Switches and lifetime
// ---------------------------------------------------------------------------

namespace {

// Rates used by dsp1_sync to turn master-clock spans into DSP instruction cycles, about 0.354 DSP
// cycles per master tick.
constexpr uint64_t kMasterHz = 21477272;
constexpr uint64_t kDspHz = 7600000;

// Switch values cached by env(); read stays false until the first call, and dsp1_env_refresh
// resets it so the switches are read again.
struct Dsp1Env {
  bool read;
  bool timing_trace;
  bool rom_set;
  char rom_path[1024];
};
struct Dsp1Module {
  Dsp1Env env;
  bool guard_reported;
};
// Module state shared by every device: the switch cache and a single flag that limits the
// sync-guard message to one report per process.
Dsp1Module s_dsp1;

// Reads the switches only on the first call. The timing trace is on only when the value starts
// with '1', and a ROM switch that is set but empty counts as unset. snprintf truncates a path
// longer than 1023 characters.
const Dsp1Env &env() {
  if (!s_dsp1.env.read) {
    s_dsp1.env.read = true;
    const char *t = switch_get(Switch::CORVANE_DSP1_TIMING_TRACE);
    s_dsp1.env.timing_trace = t && t[0] == '1';
    const char *p = switch_get(Switch::CORVANE_DSP1_ROM);
    s_dsp1.env.rom_set = p && p[0];
    if (s_dsp1.env.rom_set) snprintf(s_dsp1.env.rom_path, sizeof s_dsp1.env.rom_path, "%s", p);
  }
  return s_dsp1.env;
}

// Idle state of the firmware-free port. Zeroing the whole block also clears view, so project and
// raster are refused until a new parameter command. DRC=1 selects byte transfers and RQM=1 lets
// the host write the command byte.
void ready_for_command(Dsp1 *d) {
  memset(&d->hle, 0, sizeof d->hle);
  d->r.drc = 1;
  d->r.drs = 0;
  d->r.rqm = 1;
}

// Zeroes the interpreter registers and the clock bookkeeping but keeps prog, data_rom, data_ram
// and all counters. The zeroed registers leave RQM clear, so in firmware-free mode the port has to
// be readied again.
void clear_run_state(Dsp1 *d) {
  d->budget = 0;
  d->remainder = 0;
  d->last_master = 0;
  memset(&d->r, 0, sizeof d->r);
  if (d->hle_mode) ready_for_command(d);
}

}  // namespace

// Only clears the cached switches; guard_reported is left as it is.
void dsp1_env_refresh(void) { s_dsp1.env = Dsp1Env{}; }

// calloc zeroes everything, so a new device has no firmware and is not in firmware-free mode until
// dsp1_load_firmware runs.
Dsp1 *dsp1_create() { return (Dsp1 *)calloc(1, sizeof(Dsp1)); }

void dsp1_destroy(Dsp1 *dsp1) { free(dsp1); }

// Keeps the loaded firmware and the chosen mode; only the run state is cleared.
void dsp1_reset(Dsp1 *dsp1) {
  if (dsp1) clear_run_state(dsp1);
}

// ---------------------------------------------------------------------------
// [SECTION] Firmware files
// ---------------------------------------------------------------------------

static constexpr size_t kFirmwareBytes = 8192;

// An image is 2048 three-byte program words (bytes 0 to 6143) followed by 1024 two-byte data ROM
// words. Returns 1 after filling prog and data_rom and resetting the run state. On any failure it
// returns 0 with prog, data_rom and firmware_loaded unchanged; a file that cannot be opened fails
// silently, so probing candidate names prints nothing for names that are absent.
int dsp1_load_firmware_file(Dsp1 *dsp1, const char *path) {
  if (!dsp1 || !path) return 0;
  // Firmware is exactly 8192 bytes: anything longer, and anything that is
  // not a regular file (a FIFO, a link to a device), is refused unread.
  uint8_t *image = nullptr;
  size_t n = 0;
  PlatformReadStatus why = platform_read_regular_file(path, kFirmwareBytes, &image, &n);
  if (why != kPlatformReadOk) {
    struct stat info;
    // stat is used only to report the real size. If stat fails, the generic status message below
    // is printed instead.
    if (why == kPlatformReadTooLarge && stat(path, &info) == 0)
      fprintf(stderr, "[dsp1] %s is %llu bytes, expected 8192 - ignoring: it is larger than allowed\n", path,
              (unsigned long long)info.st_size);
    else if (why != kPlatformReadCannotOpen)
      fprintf(stderr, "[dsp1] %s %s - ignoring\n", path, platform_read_status_text(why, 0));
    return 0;
  }
  // The read is capped at kFirmwareBytes, so n fits in buf; a short file is still copied and then
  // refused by the size check.
  uint8_t buf[kFirmwareBytes];
  memcpy(buf, image, n);
  free(image);
  if (n != kFirmwareBytes) {
    fprintf(stderr, "[dsp1] %s is %u bytes, expected 8192 - ignoring\n", path, (unsigned)n);
    return 0;
  }
  // The first three bytes are read in both byte orders. A matching first word settles the order.
  // Otherwise little-endian is chosen when buf[2] >= 0xC0 or buf[0] < 0xC0. For example, bytes 00
  // 12 C5 give lsb_first because buf[2] is 0xC5, and the word 0xC51200 has top bits 11, which step
  // decodes as an immediate load.
  uint32_t lsb = (uint32_t)buf[0] | (uint32_t)buf[1] << 8 | (uint32_t)buf[2] << 16;
  uint32_t msb = (uint32_t)buf[0] << 16 | (uint32_t)buf[1] << 8 | (uint32_t)buf[2];
  // The first word of every known image is the same jump; otherwise the
  // format bits of the first word decide.
  bool lsb_first = lsb == 0x97C000 ? true : msb == 0x97C000 ? false : (buf[2] >= 0xC0 || buf[0] < 0xC0);
  // The order found from the first word is applied to every program word.
  for (int i = 0; i < 2048; i++) {
    const uint8_t *p = buf + i * 3;
    dsp1->prog[i] = lsb_first ? (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16
                              : (uint32_t)p[0] << 16 | (uint32_t)p[1] << 8 | (uint32_t)p[2];
  }
  // Data ROM words follow the program at byte 6144, two bytes each, in the same order.
  for (int i = 0; i < 1024; i++) {
    const uint8_t *p = buf + 6144 + i * 2;
    dsp1->data_rom[i] = lsb_first ? (uint16_t)(p[0] | p[1] << 8) : (uint16_t)(p[0] << 8 | p[1]);
  }
  dsp1->firmware_loaded = 1;
  // Resets the registers so execution starts at pc 0 with an empty stack and a fresh clock
  // reference.
  clear_run_state(dsp1);
  fprintf(stderr, "[dsp1] loaded %s (%s firmware byte order)\n", path, lsb_first ? "ares" : "reversed");
  return 1;
}

// Tries the ROM switch path first, then six names relative to the working directory, then the
// first three names in the cartridge's directory, and returns 1 on the first image that loads.
// Both flags are cleared first, so a failed search leaves no earlier firmware marked as loaded. If
// nothing loads, it switches to firmware-free mode and returns 0.
int dsp1_load_firmware(Dsp1 *dsp1, const char *cart_path) {
  if (!dsp1) return 0;
  dsp1->firmware_loaded = 0;
  dsp1->hle_mode = 0;
  const Dsp1Env &e = env();
  if (e.rom_set && dsp1_load_firmware_file(dsp1, e.rom_path)) return 1;
  static const char *const kNames[] = {"dsp1b.rom",          "dsp1.rom",          "dsp1.bin",
                                       "firmware/dsp1b.rom", "firmware/dsp1.rom", "firmware/dsp1.bin"};
  for (const char *name : kNames)
    if (dsp1_load_firmware_file(dsp1, name)) return 1;
  // The length cap keeps the directory plus the longest name within path[1040]. Whichever of '/'
  // or '\\' comes last ends the directory, and a cartridge path with neither skips this step.
  if (cart_path && strlen(cart_path) <= 1003) {
    const char *slash = strrchr(cart_path, '/');
    const char *back = strrchr(cart_path, '\\');
    if (back && (!slash || back > slash)) slash = back;
    if (slash) {
      size_t dir_len = (size_t)(slash - cart_path) + 1;
      for (int i = 0; i < 3; i++) {
        char path[1040];
        // %.*s copies the directory including its separator; "roms/game.sfc" gives dir_len 5 and
        // tries "roms/dsp1b.rom" first.
        snprintf(path, sizeof path, "%.*s%s", (int)dir_len, cart_path, kNames[i]);
        if (dsp1_load_firmware_file(dsp1, path)) return 1;
      }
    }
  }
  // hle_mode must be set before dsp1_reset, because clear_run_state only readies the firmware-free
  // port when the flag is on.
  dsp1->hle_mode = 1;
  dsp1_reset(dsp1);
  fprintf(stderr,
          "[dsp1] no firmware found; using firmware-free HLE. Unverified commands stop execution and request "
          "firmware.\n");
  return 0;
}

// ---------------------------------------------------------------------------
// [SECTION] Interpreter
// ---------------------------------------------------------------------------

namespace {

// Bit 15 is RQM, 14-13 USF1/USF0, 12 DRS, 11 DMA, 10 DRC, 9 SOC, 8 SIC, 7 EI and 1-0 P1/P0. DRS
// reads as 0 while DRC selects byte mode. Example: rqm=1 and drc=1 with everything else clear give
// 0x8400, so port 1 of dsp1_read returns 0x84.
uint16_t status_register(const Dsp1Regs &r) {
  return (uint16_t)(r.rqm << 15 | r.usf1 << 14 | r.usf0 << 13 | (r.drc ? 0 : r.drs) << 12 | r.dma << 11 |
                    r.drc << 10 | r.soc << 9 | r.sic << 8 | r.ei << 7 | r.p1 << 1 | r.p0);
}

// Stores a value into destination dst; 0 discards it. DP and RP are masked to 8 and 10 bits.
// Writing DR (6) raises RQM so the host sees data ready. Destinations 11 and 12 load one
// multiplier input and fetch the other, L from data ROM at RP or K from RAM at DP|0x40. The
// product appears in M and N only after the instruction ends.
void ld(Dsp1 *d, uint8_t dst, uint16_t v) {
  Dsp1Regs &r = d->r;
  switch (dst) {
  case 0: break;
  case 1: r.a = v; break;
  case 2: r.b = v; break;
  case 3: r.tr = v; break;
  case 4: r.dp = v & 0xFF; break;
  case 5: r.rp = v & 0x3FF; break;
  case 6:
    r.dr = v;
    r.rqm = 1;
    break;
  case 7: {
    // Sampled before DRC is overwritten: DRS, the half-word-transferred flag, survives a status
    // write only if the port was already in 16-bit mode.
    bool keep_drs = r.drc == 0;
    r.p0 = v & 1;
    r.p1 = v >> 1 & 1;
    r.ei = v >> 7 & 1;
    r.sic = v >> 8 & 1;
    r.soc = v >> 9 & 1;
    r.drc = v >> 10 & 1;
    r.dma = v >> 11 & 1;
    r.usf0 = v >> 13 & 1;
    r.usf1 = v >> 14 & 1;
    if (!keep_drs) r.drs = 0;
    break;
  }
  case 8:
  case 9: r.so = v; break;
  case 10: r.k = v; break;
  case 11:
    r.k = v;
    r.l = d->data_rom[r.rp & 0x3FF];
    break;
  case 12:
    r.l = v;
    r.k = d->data_ram[(r.dp | 0x40) & 0xFF];
    break;
  case 13: r.l = v; break;
  case 14: r.trb = v; break;
  case 15: d->data_ram[r.dp & 0xFF] = v; break;
  }
}

// Runs an ALU/move instruction. The source is read onto idb first, then the optional ALU operation
// runs on A or B, then idb is stored to dst, and only then are DP and RP post-modified. Because of
// this order, a destination of A or B overwrites that accumulator's ALU result, and the ALU sees
// register values from before the move.
void op(Dsp1 *d, uint32_t w) {
  Dsp1Regs &r = d->r;
  // Fields are bits 21-20 P select, 19-16 ALU operation (0 means none), 15 accumulator B, 14-13 DP
  // low-nibble mode, 12-9 DP high-nibble XOR mask, 8 RP decrement, 7-4 source and 3-0 destination.
  uint8_t pselect = w >> 20 & 3, alu = w >> 16 & 15, use_b = w >> 15 & 1, dpl = w >> 13 & 3;
  uint8_t dphm = w >> 9 & 15, rpdcr = w >> 8 & 1, src = w >> 4 & 15, dst = w & 15;
  uint16_t idb = 0;
  switch (src) {
  case 0: idb = r.trb; break;
  case 1: idb = r.a; break;
  case 2: idb = r.b; break;
  case 3: idb = r.tr; break;
  case 4: idb = r.dp; break;
  case 5: idb = r.rp; break;
  case 6: idb = d->data_rom[r.rp & 0x3FF]; break;
  // Gives 0x7FFF when fa.s1 is set and 0x8000 when it is clear.
  case 7: idb = (uint16_t)(0x8000 - r.fa.s1); break;
  // Source 8 reads DR and raises RQM, handing the port back to the host; source 9 reads DR without
  // touching RQM.
  case 8:
    idb = r.dr;
    r.rqm = 1;
    break;
  case 9: idb = r.dr; break;
  case 10: idb = status_register(r); break;
  case 11:
  case 12: idb = r.si; break;
  case 13: idb = r.k; break;
  case 14: idb = r.l; break;
  case 15: idb = d->data_ram[r.dp & 0xFF]; break;
  }
  if (alu) {
    uint16_t p = 0;
    switch (pselect) {
    case 0: p = d->data_ram[r.dp & 0xFF]; break;
    case 1: p = idb; break;
    case 2: p = r.m; break;
    case 3: p = r.n; break;
    }
    Dsp1Flags &f = use_b ? r.fb : r.fa;
    const Dsp1Flags &other = use_b ? r.fa : r.fb;
    uint16_t q = use_b ? r.b : r.a;
    uint16_t c = other.c;
    uint16_t res = 0;
    // Decrement and increment force the operand to 1 so they share the add/subtract overflow and
    // carry logic below.
    if (alu == 8 || alu == 9) p = 1;
    switch (alu) {
    case 1: res = q | p; break;
    case 2: res = q & p; break;
    case 3: res = q ^ p; break;
    case 4: res = (uint16_t)(q - p); break;
    case 5: res = (uint16_t)(q + p); break;
    // Carry and borrow come from the other accumulator's flag set, not from the one being updated.
    case 6: res = (uint16_t)(q - (p + c)); break;
    case 7: res = (uint16_t)(q + p + c); break;
    case 8: res = (uint16_t)(q - 1); break;
    case 9: res = (uint16_t)(q + 1); break;
    case 10: res = (uint16_t)~q; break;
    case 11: res = (uint16_t)((q & 0x8000) | (q >> 1)); break;
    case 12: res = (uint16_t)(q << 1 | c); break;
    case 13: res = (uint16_t)(q << 2 | 3); break;
    case 14: res = (uint16_t)(q << 4 | 15); break;
    case 15: res = (uint16_t)(q << 8 | q >> 8); break;
    }
    // S1 is latched: while OV1 is already set from earlier, S1 keeps its old value; otherwise it
    // follows the result's sign.
    uint8_t old_ov1 = f.ov1, old_s1 = f.s1;
    f.s0 = res >> 15 & 1;
    f.z = res == 0;
    f.s1 = old_ov1 ? old_s1 : (uint8_t)(res >> 15 & 1);
    // For add-type operations x is the result, for subtract-type operations it is the old
    // accumulator, so ov has bit 15 set on signed overflow in both cases, and p^q^res^ov recovers
    // the carry or borrow out of bit 15. Example: 0x7FFF+1 gives res 0x8000, ov 0x8001, so ov0=1
    // and c=0.
    if (alu >= 4 && alu <= 9) {
      uint16_t x = (alu == 5 || alu == 7 || alu == 9) ? res : q;
      uint16_t ov = (uint16_t)((x ^ p) & (q ^ res));
      f.ov0 = ov >> 15 & 1;
      f.c = (uint16_t)(p ^ q ^ res ^ ov) >> 15 & 1;
      // On an overflow, OV1 is set if it was clear; if it was already set, it stays set only when
      // the new result's sign equals the latched S1.
      if (f.ov0) f.ov1 = old_ov1 ? (uint8_t)((res >> 15 & 1) == f.s1) : 1;
    } else if (alu == 11 || alu == 12) {
      // A right shift carries out bit 0 and a left shift carries out bit 15; the remaining logic
      // operations clear carry and both overflow flags.
      f.c = alu == 11 ? (q & 1) : (q >> 15 & 1);
      f.ov0 = f.ov1 = 0;
    } else {
      f.c = f.ov0 = f.ov1 = 0;
    }
    if (use_b) r.b = res;
    else r.a = res;
  }
  ld(d, dst, idb);
  // A DP load skips the DP post-modify and an RP load skips the RP decrement, so an explicit load
  // wins. The low nibble steps within 16 and keeps the high nibble, then the high nibble is XORed
  // with the mask. Example: dp 0x2F with mode 1 becomes 0x20, and mask 3 then gives 0x10.
  if (dst != 4) {
    switch (dpl) {
    case 1: r.dp = (uint16_t)((r.dp & 0xF0) | ((r.dp + 1) & 0x0F)); break;
    case 2: r.dp = (uint16_t)((r.dp & 0xF0) | ((r.dp - 1) & 0x0F)); break;
    case 3: r.dp = (uint16_t)(r.dp & 0xF0); break;
    }
    r.dp = (uint16_t)((r.dp ^ dphm << 4) & 0xFF);
  }
  if (rpdcr && dst != 5) r.rp = (uint16_t)((r.rp - 1) & 0x3FF);
}

// Even codes 0x080 to 0x0AE encode the index, whose bit 0 is the wanted value, bit 1 picks flag
// set B and bits 2 and up pick C, Z, OV0, OV1, S0 or S1. Example: 0x08A gives index 5, a jump when
// fa.z is set. Codes from 0x0B0 up test the DP low nibble, the serial acknowledges and RQM; any
// other code never jumps.
bool jump_condition(const Dsp1Regs &r, uint16_t cond) {
  if (cond >= 0x080 && cond <= 0x0AF && !(cond & 1)) {
    int index = (cond - 0x080) >> 1;  // 0..23
    const Dsp1Flags &f = (index >> 1 & 1) ? r.fb : r.fa;
    bool want = index & 1;
    uint8_t v = 0;
    switch (index >> 2) {
    case 0: v = f.c; break;
    case 1: v = f.z; break;
    case 2: v = f.ov0; break;
    case 3: v = f.ov1; break;
    case 4: v = f.s0; break;
    case 5: v = f.s1; break;
    }
    return (v != 0) == want;
  }
  switch (cond) {
  case 0x0B0: return (r.dp & 15) == 0;
  case 0x0B1: return (r.dp & 15) != 0;
  case 0x0B2: return (r.dp & 15) == 15;
  case 0x0B3: return (r.dp & 15) != 15;
  case 0x0B4: return r.siack == 0;
  case 0x0B6: return r.siack == 1;
  case 0x0B8: return r.soack == 0;
  case 0x0BA: return r.soack == 1;
  case 0x0BC: return r.rqm == 0;
  case 0x0BE: return r.rqm == 1;
  default: return false;
  }
}

// Bits 21-13 hold the condition and bits 12-2 the target. Condition 0 jumps to the address in SO.
// A call pushes pc, which step has already advanced, so the return resumes after the call. sp
// wraps modulo 16, so a 17th nested call overwrites the oldest entry.
void jp(Dsp1 *d, uint32_t w) {
  Dsp1Regs &r = d->r;
  uint16_t cond = w >> 13 & 0x1FF;
  uint16_t target = w >> 2 & 0x7FF;
  switch (cond) {
  case 0x000: r.pc = r.so & 0x7FF; return;
  case 0x100:
  case 0x101: r.pc = target; return;
  case 0x140:
  case 0x141:
    r.stack[r.sp] = r.pc;
    r.sp = (r.sp + 1) & 15;
    r.pc = target;
    return;
  default:
    if (jump_condition(r, cond)) r.pc = target;
  }
}

void timing_trace_rqm(Dsp1 *d);

// pc is advanced before executing, so jumps and calls see the next address. The top two bits
// select ALU/move, ALU/move then return, jump, or immediate load (value in bits 21-6, destination
// in bits 3-0). After every instruction the multiplier recomputes M and N from K×L. Example:
// K=L=0x4000 give a product of 0x10000000, M=0x2000 and N=0.
void step(Dsp1 *d) {
  Dsp1Regs &r = d->r;
  uint8_t rqm_before = r.rqm;
  uint32_t w = d->prog[r.pc & 0x7FF];
  r.pc = (r.pc + 1) & 0x7FF;
  switch (w >> 22 & 3) {
  case 0: op(d, w); break;
  case 1:
    op(d, w);
    r.sp = (r.sp - 1) & 15;
    r.pc = r.stack[r.sp] & 0x7FF;
    break;
  case 2: jp(d, w); break;
  case 3: ld(d, w & 15, (uint16_t)(w >> 6)); break;
  }
  int32_t prod = (int32_t)(int16_t)r.k * (int32_t)(int16_t)r.l;
  r.m = (uint16_t)(prod >> 15);
  r.n = (uint16_t)((uint32_t)prod << 1);
  d->instructions++;
  // A timing line is printed when this instruction took RQM from clear to set.
  if (!rqm_before && r.rqm && env().timing_trace) timing_trace_rqm(d);
}

// The cycle count is the number of instructions since the last port transfer. The stage equals
// inputs+1 once the command byte and every input word have been transferred, so that line also
// lists the inputs. Example: command 0x00 takes 2 inputs, so its compute line appears at stage 3.
void timing_trace_rqm(Dsp1 *d) {
  unsigned long long cycles = (unsigned long long)(d->instructions - d->stage_start);
  fprintf(stderr, "[dsp1-timing] command=%02x stage=%u dsp_cycles=%llu\n", d->trace_command, d->trace_stage, cycles);
  int inputs = 0, outputs = 0;
  if (dsp1_hle_command_shape(d->trace_command, &inputs, &outputs) && d->trace_stage == inputs + 1) {
    fprintf(stderr, "[dsp1-compute] command=%02x input=", d->trace_command);
    for (int i = 0; i < d->trace_word_count; i++) fprintf(stderr, "%s%04x", i ? "," : "", d->trace_words[i]);
    fprintf(stderr, " dsp_cycles=%llu\n", cycles);
  }
}

// One completed transfer on the data port, for the timing trace.
void timing_trace_transfer(Dsp1 *d, bool input_word) {
  // With the trace off nothing is counted; input words past the seventh are not kept.
  if (!env().timing_trace) return;
  d->trace_stage++;
  d->stage_start = d->instructions;
  if (input_word && d->trace_word_count < 7) d->trace_words[d->trace_word_count++] = d->r.dr;
}

// ---------------------------------------------------------------------------
// [SECTION] Host port with firmware
// ---------------------------------------------------------------------------

uint8_t firmware_data_read(Dsp1 *d) {
  // DRC set means byte mode: one read returns the low byte and clears RQM. Otherwise the first
  // read returns the low byte and sets DRS, and the second returns the high byte and clears DRS
  // and RQM. Clearing RQM lets the firmware's RQM tests see that the host took the data.
  Dsp1Regs &r = d->r;
  if (r.drc) {
    r.rqm = 0;
    timing_trace_transfer(d, false);
    return (uint8_t)r.dr;
  }
  if (!r.drs) {
    r.drs = 1;
    return (uint8_t)r.dr;
  }
  r.rqm = 0;
  r.drs = 0;
  timing_trace_transfer(d, false);
  return (uint8_t)(r.dr >> 8);
}

void firmware_data_write(Dsp1 *d, uint8_t value) {
  // In byte mode, a write made while RQM is set counts as a new command byte and restarts the
  // timing trace. In 16-bit mode the low byte comes first, and only the second write completes the
  // word, which is then recorded as an input word.
  Dsp1Regs &r = d->r;
  if (r.drc) {
    if (r.rqm) {
      d->command_counts[value]++;
      d->trace_command = value;
      d->trace_stage = 0;
      d->trace_word_count = 0;
      d->stage_start = d->instructions;
    }
    r.rqm = 0;
    r.dr = (uint16_t)((r.dr & 0xFF00) | value);
    timing_trace_transfer(d, false);
    return;
  }
  if (!r.drs) {
    r.drs = 1;
    r.dr = (uint16_t)((r.dr & 0xFF00) | value);
    return;
  }
  r.rqm = 0;
  r.drs = 0;
  r.dr = (uint16_t)(value << 8 | (r.dr & 0xFF));
  timing_trace_transfer(d, true);
}

}  // namespace

// ---------------------------------------------------------------------------
// [SECTION] Fixed-point arithmetic
// ---------------------------------------------------------------------------

namespace {

constexpr double kAngleStep = 9.587379924285257e-05;  // pi / 32768

// a x b: the 1.15 product kept to 16 bits.
inline int16_t fmul(int32_t a, int32_t b) { return (int16_t)(((int32_t)(int16_t)a * (int32_t)(int16_t)b) >> 15); }

// Clamps to the int16 range; values inside it are truncated toward zero.
int32_t sat(double v) {
  if (v >= 32767) return 0x7FFF;
  if (v <= -32768) return -32768;
  return (int32_t)v;
}

// With the step of pi/32768, 0x4000 is a quarter turn; table_sin(0x4000) computes 32768, which sat
// clamps to 0x7FFF.
int32_t table_sin(int32_t b) { return sat(sin((double)b * kAngleStep) * 32768); }

// Applies exponent e to coefficient c. A positive exponent saturates by sign (0 stays 0, negatives
// give -32767), and a negative one shifts right arithmetically, reaching 0 from 16 steps on.
// Example: c=0x4000, e=-2 gives 0x1000.
int16_t denorm(int32_t c, int32_t e) {
  if (e > 0) return (int16_t)(c > 0 ? 0x7FFF : c == 0 ? 0 : -32767);
  if (e < 0) return (int16_t)(-e < 16 ? (int16_t)c >> -e : 0);
  return (int16_t)c;
}

}  // namespace

// Negative angles use odd symmetry, and -32768 (a half turn) returns 0. The value is the table
// sine at the angle rounded down to a multiple of 256, plus the cosine there times the low 8 bits
// scaled by a fixed factor, clamped at 0x7FFF.
int16_t dsp1_sin(int16_t a) {
  if (a == -32768) return 0;
  if (a < 0) return (int16_t)-dsp1_sin((int16_t)-a);
  int32_t b = a & 0x7F00;
  int32_t s = table_sin(b);
  int32_t c = table_sin((int16_t)(b + 0x4000));
  int32_t r = s + ((c * (((a & 0xFF) * 102944) >> 15)) >> 15);
  return (int16_t)(r > 0x7FFF ? 0x7FFF : r);
}

// Cosine is even, so the magnitude of the angle is used; -32768 returns 0x8000. The table cosine
// at the base step minus the sine times the scaled fraction gives the result, and anything below
// -32768 becomes -32767.
int16_t dsp1_cos(int16_t a) {
  if (a == -32768) return (int16_t)0x8000;
  int32_t v = a < 0 ? -a : a;
  int32_t b = (int16_t)(v & 0xFF00);
  int32_t s = table_sin(b);
  int32_t c = table_sin((int16_t)(b + 0x4000));
  int32_t r = c - ((s * (((v & 0xFF) * 102944) >> 15)) >> 15);
  return (int16_t)(r < -32768 ? -32767 : r);
}

// Shifts out redundant sign bits until bit 14 differs from bit 15, and subtracts the shift from
// the exponent the caller passed in. 0 and -1 use a shift of 15. Example: 0x0100 needs a shift of
// 6, giving coefficient 0x4000 and the exponent lowered by 6.
void dsp1_normalize(int16_t value, int16_t *coefficient, int16_t *exponent) {
  int s = 15;
  if (value != 0 && value != -1) {
    uint16_t x = (uint16_t)value;
    uint16_t sign = x >> 15;
    s = 0;
    while ((((uint16_t)(x << s) >> 14) & 1) == sign) s++;
  }
  *coefficient = (int16_t)(uint16_t)((uint32_t)(uint16_t)value << s);
  *exponent = (int16_t)(*exponent - s);
}

// Finds the first bit below 30 that differs from the sign and returns the top bits from there as a
// 16-bit coefficient. Unlike dsp1_normalize, the exponent is overwritten with the shift, not
// accumulated. Example: 0x00010000 has bit 16 highest, so the shift is 13, the coefficient is
// 0x4000 and the exponent is 13.
void dsp1_normalize_double(int32_t value, int16_t *coefficient, int16_t *exponent) {
  uint32_t x = (uint32_t)(value ^ (value >> 31)) & 0x3FFFFFFF;
  int s = 30;
  for (int bit = 29; bit >= 0; bit--)
    if (x >> bit & 1) {
      s = 29 - bit;
      break;
    }
  // A shift of exactly 4 takes the same bits but clears the low four.
  if (s == 4) *coefficient = (int16_t)((uint16_t)(value >> 11) & 0xFFF0);
  else *coefficient = (int16_t)(uint16_t)(((uint32_t)value << s) >> 15);
  *exponent = (int16_t)s;
}

// Returns the reciprocal of c·2^e_in as a coefficient and exponent; c=0 gives 0x7FFF with exponent
// 0x2F. The magnitude is shifted up to at least 0x4000. An exact 0x4000 is answered directly. Any
// other value takes an estimate from a division, refined by two multiply steps. Example: c=0x4000,
// e_in=0 gives 0x7FFF with exponent 1, about 2.
void dsp1_inverse(int16_t c, int16_t e_in, int16_t *coefficient, int16_t *exponent) {
  if (c == 0) {
    *coefficient = 0x7FFF;
    *exponent = 0x002F;
    return;
  }
  int32_t e = e_in;
  // -32768 is treated as magnitude 0x7FFF because its negation does not fit in 16 bits.
  int32_t f = c < 0 ? (c == -32768 ? 0x7FFF : -c) : c;
  while (f < 0x4000) {
    f <<= 1;
    e--;
  }
  if (f == 0x4000) {
    if (c < 0) {
      *coefficient = (int16_t)0xC000;
      e--;
    } else {
      *coefficient = 0x7FFF;
    }
  } else {
    uint32_t uf = (uint32_t)f;
    uint32_t fm = uf & 0x7FFFFF80u;
    uint32_t y = (fm / 2 + 0x20000000u) / fm;
    if (y > 0x7FFF) y = 0x7FFF;
    uint32_t t = ((y * uf) >> 15) * y;
    int32_t u = (int32_t)((((0u - t) >> 15) + y) << 17);
    int32_t v = u >> 16;
    int32_t w = ((f * v) >> 15) * v;
    int16_t r = (int16_t)(((int32_t)(0u - (uint32_t)w) >> 15) + v);
    *coefficient = (int16_t)(c < 0 ? -2 * r : 2 * r);
  }
  *exponent = (int16_t)(1 - e);
}

// Integer square root of k times a fixed constant shifted down by 6, using the bit-by-bit method
// on 64-bit values; the root is truncated. cmd_distance calls it only for k from 16 to 64.
int16_t dsp1_distance_node(int32_t k) {
  uint64_t b = ((uint64_t)(int64_t)k * 0x3FFF0005ull) >> 6;
  uint64_t root = 0, rem = b;
  for (uint64_t bit = 1ull << 62; bit; bit >>= 2) {
    if (rem >= root + bit) {
      rem -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
  }
  return (int16_t)root;
}

// ---------------------------------------------------------------------------
// [SECTION] Commands
// ---------------------------------------------------------------------------

namespace {

// Input and output counts are 16-bit words. dsp1_hle_command_shape finds commands in this table,
// and a command missing from it stops the device in firmware-free mode.
struct Shape {
  uint8_t command, inputs, outputs;
};
constexpr Shape kShapes[] = {{0x00, 2, 1}, {0x20, 2, 1}, {0x02, 7, 4}, {0x04, 2, 2}, {0x06, 3, 3}, {0x08, 3, 2},
                             {0x0A, 1, 4}, {0x0C, 3, 2}, {0x10, 2, 2}, {0x18, 4, 1}, {0x28, 3, 1}, {0x80, 0, 0}};

// Each product is computed as int and the sum is taken as unsigned, so the total wraps to 32 bits.
// Example: inputs (3, 4, 0) give 25.
int32_t square_sum(const int16_t *in) {
  return (int32_t)((uint32_t)(in[0] * in[0]) + (uint32_t)(in[1] * in[1]) + (uint32_t)(in[2] * in[2]));
}

// Computes sines and cosines of both angles, the unit vector N, the point C = F + N·Lfe and the
// point G = C − Les·N, and stores them with normalized Les and Cz, Vplane and the inverse cosine
// of Azs for later project and raster commands. valid is cleared first and set last, so a refused
// Azs leaves both of those commands failing.
bool cmd_parameter(Dsp1HleState *s, const int16_t *in, int16_t *out) {
  int16_t Fx = in[0], Fy = in[1], Fz = in[2], Lfe = in[3], Les = in[4], Aas = in[5], Azs = in[6];
  s->valid = 0;
  // Steep zenith angles have no usable horizon.
  if ((uint16_t)Azs >= 0x3801 && (uint16_t)Azs <= 0xC7FF) return false;
  s->SinAas = dsp1_sin(Aas);
  s->CosAas = dsp1_cos(Aas);
  s->SinAzs = dsp1_sin(Azs);
  s->CosAzs = dsp1_cos(Azs);
  s->Nx = fmul(-s->SinAas, s->SinAzs);
  s->Ny = fmul(s->CosAas, s->SinAzs);
  s->Nz = fmul(s->CosAzs, 0x7FFF);
  int16_t Cx = (int16_t)(Fx + fmul(s->Nx, Lfe));
  int16_t Cy = (int16_t)(Fy + fmul(s->Ny, Lfe));
  int16_t Cz = (int16_t)(Fz + fmul(s->Nz, Lfe));
  s->Gx = (int16_t)(Cx - fmul(Les, s->Nx));
  s->Gy = (int16_t)(Cy - fmul(Les, s->Ny));
  s->Gz = (int16_t)(Cz - fmul(Les, s->Nz));
  s->Les = (uint16_t)Les;
  s->E_Les = 0;
  dsp1_normalize(Les, &s->C_Les, &s->E_Les);
  s->E_Cz = 0;
  dsp1_normalize(Cz, &s->C_Cz, &s->E_Cz);
  int16_t ic, ie, c, e = s->E_Cz;
  dsp1_inverse(s->CosAzs, 0, &ic, &ie);
  dsp1_normalize(fmul(ic, s->C_Cz), &c, &e);
  e = (int16_t)(e + ie);
  int16_t V = denorm(c, e);
  int16_t t = fmul(V, s->SinAzs);
  s->Vplane = fmul(Les, s->CosAzs);
  int16_t ic2, e2, cv;
  dsp1_inverse(s->SinAzs, 0, &ic2, &e2);
  dsp1_normalize(s->Vplane, &cv, &e2);
  int16_t C;
  dsp1_normalize(fmul(ic2, cv), &C, &e2);
  out[0] = 0;
  out[1] = denorm((int16_t)-C, e2);
  out[2] = (int16_t)(Cx + fmul(s->SinAas, t));
  out[3] = (int16_t)(Cy - fmul(s->CosAas, t));
  dsp1_inverse(s->CosAzs, 0, &s->C_Sec, &s->E_Sec);
  s->valid = 1;
  return true;
}

inline int16_t scaled(int64_t a, int64_t b) { return (int16_t)((a * b) >> 16); }

// Takes the vector from G to the input point, normalizes each component, then aligns all three to
// the smallest exponent m, which belongs to the largest component; components 16 or more steps
// smaller become 0. R is minus the dot product with N, rescaled to a 32-bit value D. Les + D is
// normalized and inverted into the scale Pd, which multiplies two rotated components and is also
// output itself.
bool cmd_project(const Dsp1HleState *s, const int16_t *in, int16_t *out) {
  if (!s->valid) return false;
  int16_t coef[3], ex[3];
  const int16_t eye[3] = {s->Gx, s->Gy, s->Gz};
  for (int i = 0; i < 3; i++) {
    dsp1_normalize_double((int32_t)in[i] - eye[i], &coef[i], &ex[i]);
    ex[i] = (int16_t)(ex[i] - 1);
  }
  int32_t m = ex[0];
  if (ex[1] < m) m = ex[1];
  if (ex[2] < m) m = ex[2];
  int16_t P[3];
  for (int i = 0; i < 3; i++) {
    int32_t h = coef[i] >> 1;
    // The component at exponent m is multiplied by 65534/65536 instead of being used unshifted.
    if (ex[i] == m) P[i] = (int16_t)((h * 65534) >> 16);
    else P[i] = (int16_t)(ex[i] - m >= 16 ? 0 : h >> (ex[i] - m));
  }
  int16_t Px = P[0], Py = P[1], Pz = P[2];
  int16_t R = (int16_t)-(fmul(s->Nz, Pz) + fmul(s->Ny, Py) + fmul(s->Nx, Px));
  // The left shift is done on an unsigned value so a negative R shifts without signed-shift rules;
  // q of -1 gives D=0, where q >> 1 would give -1.
  int64_t q = 16 - m >= 0 ? (int64_t)((uint64_t)(int64_t)R << (16 - m)) : (int64_t)R >> (m - 16);
  int32_t D = q == -1 ? 0 : (int32_t)(q >> 1);
  int16_t Cq, Eq;
  dsp1_normalize_double((int32_t)((uint32_t)D + s->Les), &Cq, &Eq);
  int16_t ic, ie;
  dsp1_inverse(Cq, 0, &ic, &ie);
  int16_t Pd = fmul(s->C_Les, ic);
  int32_t g = Eq - m + 1;
  int16_t c, e;

  int16_t a0 = (int16_t)(fmul(scaled(s->SinAas, 65534), Py) + fmul(scaled(s->CosAas, 65534), Px));
  e = 0;
  dsp1_normalize(fmul(a0, Pd), &c, &e);
  out[0] = denorm(c, e + s->E_Les + g);

  int16_t a1 = (int16_t)(fmul(scaled(-s->SinAzs, 65534), Pz) + fmul(scaled(s->CosAas, 2 * (int64_t)s->CosAzs), Py) +
                         fmul(scaled(-s->SinAas, 2 * (int64_t)s->CosAzs), Px));
  e = 0;
  dsp1_normalize(fmul(a1, Pd), &c, &e);
  out[1] = denorm(c, e + g + s->E_Les);

  e = ie;
  dsp1_normalize(Pd, &c, &e);
  out[2] = denorm(c, Eq + e + s->E_Les - 22);
  return true;
}

// Refused until a valid parameter command has run. x is SinAzs times the line in in[0] plus
// Vplane, and its inverse scaled by C_Cz gives P. out[0] and out[2] come from P alone, and out[1]
// and out[3] also include the stored inverse cosine C_Sec.
bool cmd_raster(const Dsp1HleState *s, const int16_t *in, int16_t *out) {
  if (!s->valid) return false;
  int16_t x = (int16_t)(fmul(s->SinAzs, in[0]) + s->Vplane);
  int16_t C, e;
  dsp1_inverse(x, 7, &C, &e);
  e = (int16_t)(e + s->E_Cz);
  int16_t P = fmul(s->C_Cz, C);
  int16_t e2 = (int16_t)(e + s->E_Sec);
  int16_t n;
  dsp1_normalize(P, &n, &e);
  int16_t S = denorm(n, e);
  out[0] = fmul(s->CosAas, S);
  out[2] = fmul(s->SinAas, S);
  dsp1_normalize(fmul(P, s->C_Sec), &n, &e2);
  int16_t S2 = denorm(n, e2);
  out[1] = fmul(-s->SinAas, S2);
  out[3] = fmul(s->CosAas, S2);
  return true;
}

// Returns the length of the three-component vector. Zero gives 0. An odd exponent halves G so the
// root's exponent is e>>1. The top bits of G index interpolation nodes, and anything outside 16 to
// 63 is refused, which stops the device. Example: (0, 0, 256) gives G=0x2000, k=16, node 16383,
// and an output of 16383>>6 = 255.
bool cmd_distance(const int16_t *in, int16_t *out) {
  int32_t E = square_sum(in);
  if (E == 0) {
    out[0] = 0;
    return true;
  }
  int16_t C, e;
  dsp1_normalize_double(E, &C, &e);
  int32_t G = C >> (e & 1);
  int32_t k = G >> 9;
  if (k < 16 || k > 63) return false;
  int16_t K0 = dsp1_distance_node(k), K1 = dsp1_distance_node(k + 1);
  int32_t d = (int16_t)(K1 - K0);
  // The chip interpolates from one node step back whenever bit 9 of G (also
  // the low bit of k) is set, so its roots run up to 3% short of the true
  // length; games are tuned to those values, not to an exact root.
  out[0] = (int16_t)((K0 - ((G & 0x200) ? d : 0) + (((G & 0x1FF) * d) >> 9)) >> (e >> 1));
  return true;
}

// Commands that need stored state fail when s is null. 0x20 is the 0x00 product with its low bit
// set, so 0x4000 and 0x4000 give 0x2000 or 0x2001. 0x08 returns twice the sum of squares split
// into low and high words. 0x18 subtracts the fourth square and shifts by 15. 0x80 does nothing,
// and unknown commands fail.
bool compute(Dsp1HleState *s, uint8_t command, const int16_t *in, int16_t *out) {
  switch (command) {
  case 0x00:
  case 0x20: out[0] = (int16_t)(fmul(in[0], in[1]) | (command == 0x20 ? 1 : 0)); return true;
  case 0x02: return s && cmd_parameter(s, in, out);
  case 0x04:
    out[0] = fmul(dsp1_sin(in[0]), in[1]);
    out[1] = fmul(dsp1_cos(in[0]), in[1]);
    return true;
  case 0x06: return s && cmd_project(s, in, out);
  case 0x08: {
    uint32_t R = (uint32_t)square_sum(in) * 2u;
    out[0] = (int16_t)(uint16_t)R;
    out[1] = (int16_t)(uint16_t)(R >> 16);
    return true;
  }
  case 0x0A: return s && cmd_raster(s, in, out);
  case 0x0C: {
    int16_t sn = dsp1_sin(in[0]), cs = dsp1_cos(in[0]);
    out[0] = (int16_t)(fmul(in[1], cs) + fmul(in[2], sn));
    out[1] = (int16_t)(fmul(in[2], cs) - fmul(in[1], sn));
    return true;
  }
  case 0x10: dsp1_inverse(in[0], in[1], &out[0], &out[1]); return true;
  case 0x18: {
    int32_t v = (int32_t)((uint32_t)square_sum(in) - (uint32_t)(in[3] * in[3]));
    out[0] = (int16_t)(v >> 15);
    return true;
  }
  case 0x28: return cmd_distance(in, out);
  case 0x80: return true;
  default: return false;
  }
}

}  // namespace

// Linear search of kShapes; either output pointer may be null.
bool dsp1_hle_command_shape(uint8_t command, int *inputs, int *outputs) {
  for (const Shape &s : kShapes)
    if (s.command == command) {
      if (inputs) *inputs = s.inputs;
      if (outputs) *outputs = s.outputs;
      return true;
    }
  return false;
}

// Requires exactly the command's input count and room for all its outputs. Work is done on local
// buffers, so the caller's output buffer and output_count are left untouched when any check or the
// computation fails.
bool dsp1_hle_execute_state(Dsp1HleState *state, uint8_t command, const int16_t *inputs, size_t input_count,
                            int16_t *outputs, size_t output_capacity, size_t *output_count) {
  int nin = 0, nout = 0;
  if (!dsp1_hle_command_shape(command, &nin, &nout)) return false;
  if (input_count != (size_t)nin || output_capacity < (size_t)nout) return false;
  if ((nin && !inputs) || (nout && !outputs)) return false;
  int16_t in[7] = {}, out[4] = {};
  if (nin) memcpy(in, inputs, sizeof(int16_t) * (size_t)nin);
  if (!compute(state, command, in, out)) return false;
  if (nout) memcpy(outputs, out, sizeof(int16_t) * (size_t)nout);
  if (output_count) *output_count = (size_t)nout;
  return true;
}

// Runs without state, so commands 0x02, 0x06 and 0x0A always return false here.
bool dsp1_hle_execute(uint8_t command, const int16_t *inputs, size_t input_count, int16_t *outputs,
                      size_t output_capacity, size_t *output_count) {
  return dsp1_hle_execute_state(nullptr, command, inputs, input_count, outputs, output_capacity, output_count);
}

void dsp1_hle_state_reset(Dsp1HleState *state) {
  if (state) memset(state, 0, sizeof *state);
}

// ---------------------------------------------------------------------------
// [SECTION] Host port without firmware
// ---------------------------------------------------------------------------

namespace {

// Returns how many DSP cycles the chip stays busy after the last input byte, by command. Parameter
// and project timings also depend on the inputs matching specific measured setups, and unknown
// commands give 2.
uint32_t busy_after_inputs(const Dsp1 *d) {
  const Dsp1Hle &h = d->hle;
  switch (h.command) {
  case 0x00:
  case 0x04:
  case 0x0C:
  case 0x20: return 4;
  case 0x08:
  case 0x18: return 6;
  case 0x0A: return 130;
  case 0x10: return 40;
  case 0x28: return 65;
  case 0x02:
    switch (h.in[0]) {
    // in[5] is compared once as unsigned 0x8000 and once as the signed value 192.
    case 3808: return (uint16_t)h.in[5] == 0x8000 ? 505 : h.in[5] == 192 ? 517 : 521;
    case 2176: return 529;
    case 2048: return 483;
    default: return 503;
    }
  case 0x06: {
    // Measured on the real part for the views games set up.
    uint16_t F = (uint16_t)h.last_param[0], A = (uint16_t)h.last_param[5];
    uint16_t X = (uint16_t)h.in[0], Y = (uint16_t)h.in[1];
    if (F == 3808) {
      if (X <= 1072) return A == 192 ? 327 : A == 0x8000 ? 339 : 334;
      if (X == 3808) {
        if (A == 0x8000) return 321;
        if (A != 192) return Y == 3024 ? 298 : 338;
        return Y == 2640 ? 342 : (Y == 2832 || Y == 3024) ? 346 : 344;
      }
      if (X == 3680) {
        if (A == 192) return (Y & 0x80) ? 351 : 353;
        return A == 0x8000 ? 353 : 356;
      }
      return 338;
    }
    if (F == 2048) return Y < 2832 ? 336 : 334;
    return 338;
  }
  default: return 2;
  }
}

// RQM stays clear until dsp1_sync or pace_back_to_back counts busy down to zero.
void set_busy(Dsp1 *d, uint32_t cycles) {
  d->hle.busy = cycles;
  d->r.rqm = 0;
}

// Returns the port to the command step in byte mode; RQM is left to the caller's set_busy.
void end_outputs(Dsp1 *d) {
  Dsp1Hle &h = d->hle;
  h.in_count = h.out_count = h.in_index = h.out_index = 0;
  h.stage = kStageCommand;
  d->r.drc = 1;
  d->r.drs = 0;
}

// Runs the current command on its inputs and sets up its outputs; false
// when the computation refused.
bool run_command(Dsp1 *d) {
  // The shape lookup always succeeds here, because hle_data_write only accepts commands found in
  // kShapes. A command with outputs moves the port to 16-bit mode for reading them; one without
  // outputs goes straight back to the command step. RQM is not touched, so callers follow with
  // set_busy.
  Dsp1Hle &h = d->hle;
  int nin = 0, nout = 0;
  dsp1_hle_command_shape(h.command, &nin, &nout);
  size_t produced = 0;
  int16_t out[4] = {};
  if (!dsp1_hle_execute_state(&h.view, h.command, h.in, (size_t)nin, out, 4, &produced)) return false;
  memcpy(h.out, out, sizeof out);
  h.out_count = (uint8_t)produced;
  h.out_index = 0;
  h.stop_raster = 0;
  if (produced) {
    h.stage = kStageOutput;
    d->r.drc = 0;
  } else {
    h.stage = kStageCommand;
    d->r.drc = 1;
  }
  d->r.drs = 0;
  return true;
}

// When an access comes with no clock advance since the last one, 6 cycles are taken off busy,
// raising RQM once it runs out, so repeated accesses between dsp1_sync calls still drain the busy
// count. The access clock is then recorded.
void pace_back_to_back(Dsp1 *d) {
  Dsp1Hle &h = d->hle;
  if (h.stage == kStageStopped) return;  // a stopped DSP-1 never raises RQM again
  if (h.access_seen && d->last_master <= h.last_access_clock) {
    if (h.busy > 6) {
      h.busy -= 6;
    } else {
      h.busy = 0;
      d->r.rqm = 1;
    }
  }
  h.last_access_clock = d->last_master;
  h.access_seen = 1;
}

// Status packs RQM into bit 7, DRS into bit 4 and DRC into bit 2; the ring slot is overwritten
// after 32 accesses.
void record_host_access(Dsp1 *d, uint8_t value, bool write) {
  Dsp1HostTraceEntry &e = d->host_trace[d->host_trace_count % 32];
  d->host_trace_count++;
  e.master_clock = d->last_master;
  e.value = value;
  e.write = write ? 1 : 0;
  e.status = (uint8_t)(d->r.rqm << 7 | d->r.drs << 4 | d->r.drc << 2);
  e.stage = d->hle.stage;
  e.command = d->hle.command;
  e.input_index = d->hle.in_index;
  e.output_index = d->hle.out_index;
  e.reserved = 0;
}

// Returns the command that must stop the DSP-1, or -1.
int hle_data_write(Dsp1 *d, uint8_t value) {
  // In the command step an unknown byte is returned as the failing command. A known command
  // collects its inputs in 16-bit mode, or runs at once if it has none. Input bytes arrive low
  // then high, and DRS mirrors the half-word. Once every input has arrived the command runs and
  // busy is set from the timing table.
  Dsp1Hle &h = d->hle;
  switch (h.stage) {
  case kStageCommand: {
    d->command_counts[value]++;
    int nin = 0, nout = 0;
    if (!dsp1_hle_command_shape(value, &nin, &nout)) return value;
    h.command = value;
    h.in_count = (uint8_t)nin;
    h.out_count = (uint8_t)nout;
    h.in_index = h.out_index = 0;
    h.stop_raster = 0;
    memset(h.in, 0, sizeof h.in);
    if (nin) {
      h.stage = kStageInput;
      d->r.drc = 0;
      d->r.drs = 0;
      set_busy(d, 2);
    } else {
      run_command(d);
      h.stage = kStageCommand;
      d->r.drc = 1;
      set_busy(d, 2);
    }
    return -1;
  }
  case kStageInput: {
    // Byte index to word and half; for example in_index 3 is the high byte of word 1.
    uint8_t word = h.in_index >> 1;
    bool high = h.in_index & 1;
    uint16_t w = (uint16_t)h.in[word];
    w = high ? (uint16_t)((w & 0x00FF) | value << 8) : (uint16_t)((w & 0xFF00) | value);
    h.in[word] = (int16_t)w;
    h.in_index++;
    d->r.drs = high ? 0 : 1;
    if (!high) return -1;
    // Each word is two bytes, so command 0x00 with 2 inputs runs once in_index reaches 4.
    if (h.in_index < h.in_count * 2) {
      set_busy(d, 2);
      return -1;
    }
    // Saved before running so that later project commands can look up their timing from these
    // parameters.
    if (h.command == 0x02) memcpy(h.last_param, h.in, sizeof h.last_param);
    // A refused computation, such as a steep Azs or a project before a valid parameter, stops the
    // device.
    if (!run_command(d)) return h.command;
    set_busy(d, busy_after_inputs(d));
    return -1;
  }
  case kStageOutput: {
    // A write during the output step skips an output byte without returning data and ends any
    // raster repetition.
    h.stop_raster = 1;
    h.out_index++;
    d->r.drs = h.out_index & 1;
    if (h.out_index & 1) return -1;
    if (h.out_index >= h.out_count * 2) {
      end_outputs(d);
      set_busy(d, 3);
    } else {
      set_busy(d, 2);
    }
    return -1;
  }
  default: return -1;
  }
}

// *fail gets the command that must stop the DSP-1, or -1.
uint8_t hle_data_read(Dsp1 *d, int *fail) {
  // Reads return 0 without advancing unless outputs are pending and RQM is set. Bytes come low
  // first, and after the last byte of a raster command with no write seen, the next line is
  // computed with 121 busy cycles; otherwise the port returns to the command step.
  Dsp1Hle &h = d->hle;
  *fail = -1;
  if (h.stage != kStageOutput || !d->r.rqm) return 0;
  // & 3 keeps the word index inside out[4].
  uint16_t word = (uint16_t)h.out[(h.out_index >> 1) & 3];
  uint8_t v = (h.out_index & 1) ? (uint8_t)(word >> 8) : (uint8_t)word;
  h.out_index++;
  d->r.drs = h.out_index & 1;
  if (h.out_index & 1) return v;
  if (h.out_index < h.out_count * 2) {
    set_busy(d, 2);
    return v;
  }
  if (h.command == 0x0A && !h.stop_raster) {
    // The raster command keeps producing lines until the CPU writes.
    h.in[0] = (int16_t)(h.in[0] + 1);
    if (!run_command(d)) {
      *fail = h.command;
      return v;
    }
    set_busy(d, 121);
    return v;
  }
  end_outputs(d);
  set_busy(d, 3);
  return v;
}

}  // namespace

// Puts the device in the stopped step with RQM and busy cleared, so dsp1_sync never raises RQM
// again, then prints up to the last 32 host accesses, oldest first, and the failed command.
void dsp1_hle_fail(Dsp1 *dsp1, uint8_t command) {
  if (!dsp1) return;
  Dsp1Hle &h = dsp1->hle;
  h.stage = kStageStopped;
  h.failed_command = command;
  h.busy = 0;
  dsp1->r.drc = 1;
  dsp1->r.drs = 0;
  dsp1->r.rqm = 0;
  uint64_t n = dsp1->host_trace_count < 32 ? dsp1->host_trace_count : 32;
  // Starts at 0 until the ring has filled, and after that at count-32, which walks the ring in
  // access order.
  for (uint64_t i = dsp1->host_trace_count - n; i < dsp1->host_trace_count; i++) {
    const Dsp1HostTraceEntry &e = dsp1->host_trace[i % 32];
    fprintf(stderr, "[dsp1-host] master=%llu %c=%02x sr=%02x phase=%u command=%02x input_byte=%u output_byte=%u\n",
            (unsigned long long)e.master_clock, e.write ? 'W' : 'R', e.value, e.status, e.stage, e.command,
            e.input_index, e.output_index);
  }
  fprintf(stderr, "[dsp1] HLE stopped on unsupported or invalid command %02x; provide DSP-1 firmware to continue\n",
          command);
}

bool dsp1_hle_failed(Dsp1 *dsp1) { return dsp1 && dsp1->hle.stage == kStageStopped; }

uint8_t dsp1_hle_failed_command(Dsp1 *dsp1) { return dsp1 ? dsp1->hle.failed_command : 0; }

// Port 1 returns the status high byte with no side effects, and port 0 is the data port. The
// firmware path skips pacing and the access ring.
uint8_t dsp1_read(Dsp1 *dsp1, int port) {
  if (!dsp1) return 0;
  dsp1->host_reads++;
  if (port & 1) return (uint8_t)(status_register(dsp1->r) >> 8);
  if (!dsp1->hle_mode) return firmware_data_read(dsp1);
  pace_back_to_back(dsp1);
  int fail;
  uint8_t v = hle_data_read(dsp1, &fail);
  // Recorded first, so the access that stops the DSP-1 is in its report.
  record_host_access(dsp1, v, false);
  if (fail >= 0) dsp1_hle_fail(dsp1, (uint8_t)fail);
  return v;
}

// Writes to port 1 are ignored. In the stopped step, pacing returns at once and the write is
// dropped without being recorded.
void dsp1_write(Dsp1 *dsp1, int port, uint8_t value) {
  if (!dsp1 || (port & 1)) return;
  dsp1->host_writes++;
  if (!dsp1->hle_mode) {
    firmware_data_write(dsp1, value);
    return;
  }
  pace_back_to_back(dsp1);
  if (dsp1->hle.stage == kStageStopped) return;
  int fail = hle_data_write(dsp1, value);
  record_host_access(dsp1, value, true);
  if (fail >= 0) dsp1_hle_fail(dsp1, (uint8_t)fail);
}

// ---------------------------------------------------------------------------
// [SECTION] Clock
// ---------------------------------------------------------------------------

void dsp1_set_clock(Dsp1 *dsp1, uint64_t master_clock) {
  // Moves the reference without running anything, so the span before this clock is never executed.
  if (dsp1) dsp1->last_master = master_clock;
}

// Converts the master-clock span into DSP cycles and carries the remainder to the next call.
// Example: 3 ticks give 22800000 / 21477272 = 1 cycle with 1322728 carried. A clock that goes
// backward only resets the reference.
void dsp1_sync(Dsp1 *dsp1, uint64_t master_clock) {
  if (!dsp1 || dsp1->running) return;
  if (master_clock <= dsp1->last_master) {
    dsp1->last_master = master_clock;
    return;
  }
  uint64_t elapsed = master_clock - dsp1->last_master;
  // 128-bit product: the elapsed span may be anything a caller passes.
  unsigned __int128 scaled = (unsigned __int128)elapsed * kDspHz + dsp1->remainder;
  uint64_t cycles = (uint64_t)(scaled / kMasterHz);
  dsp1->remainder = (uint32_t)(scaled % kMasterHz);
  dsp1->last_master = master_clock;
  // In firmware-free mode the only timing is busy counting down; budget is not used.
  if (dsp1->hle_mode) {
    Dsp1Hle &h = dsp1->hle;
    if (h.busy) {
      if (cycles >= h.busy) {
        h.busy = 0;
        dsp1->r.rqm = 1;
      } else {
        h.busy -= (uint32_t)cycles;
      }
    }
    return;
  }
  // The interpreter runs one instruction for each cycle of budget.
  dsp1->budget += (int64_t)cycles;
  if (dsp1->budget <= 0) return;
  if (!dsp1->firmware_loaded) {
    if (!dsp1->missing_messages) {
      dsp1->missing_messages = 1;
      fprintf(stderr,
              "[dsp1] firmware missing; DSP-1 will not execute. Set CORVANE_DSP1_ROM or place dsp1b.rom/dsp1.rom "
              "nearby.\n");
    }
    dsp1->budget = 0;
    return;
  }
  dsp1->running = 1;
  // The guard bounds the loop at budget+4096 iterations; if it trips, the owed budget is dropped
  // and the message is printed only once per process.
  int64_t guard = dsp1->budget + 4096;
  while (dsp1->budget > 0) {
    if (guard-- <= 0) {
      if (!s_dsp1.guard_reported) {
        s_dsp1.guard_reported = true;
        fprintf(stderr, "[dsp1] sync guard tripped; DSP is not converging\n");
      }
      dsp1->budget = 0;
      break;
    }
    step(dsp1);
    dsp1->budget--;
  }
  dsp1->running = 0;
}

// ---------------------------------------------------------------------------
// [SECTION] State and queries
// ---------------------------------------------------------------------------

namespace {

// Fields that index memory or select a protocol step must be in range before
// a loaded state is used.
bool loaded_state_valid(const Dsp1 *d) {
  // pc, rp, dp and sp must fit the masks the interpreter uses, and the byte indexes must not pass
  // twice their word counts.
  const Dsp1Regs &r = d->r;
  if (r.pc >= 2048 || r.rp >= 1024 || r.dp >= 256 || r.sp >= 16) return false;
  const Dsp1Hle &h = d->hle;
  if (h.stage > kStageStopped || h.in_count > 7 || h.out_count > 4) return false;
  if (h.in_index > h.in_count * 2 || h.out_index > h.out_count * 2) return false;
  return true;
}

// The stream layout, the same both ways.
void transfer_fields(Dsp1 *dsp1, StateStream *st) {
  // Used for both saving and loading, so this order is the stream format. prog, data_rom, counters
  // and traces are not saved, so the firmware must be loaded before a state is used.
  state_transfer(st, dsp1->data_ram, sizeof dsp1->data_ram);
  state_transfer(st, &dsp1->r, offsetof(Dsp1Regs, fa));
  state_transfer(st, &dsp1->r.fa, sizeof(Dsp1Flags));
  state_transfer(st, &dsp1->r.fb, sizeof(Dsp1Flags));
  state_transfer(st, &dsp1->budget, 8);
  state_transfer(st, &dsp1->remainder, 4);
  state_transfer(st, &dsp1->hle, sizeof dsp1->hle);
}

}  // namespace

// A null stream returns false, and a null device returns true with nothing transferred. Loading
// first copies the current fields aside. If the stream fails, the loaded ranges are invalid, or
// remainder is at least kMasterHz, those fields are restored and the stream is marked failed, so
// the device is never left half-loaded.
bool dsp1_saveload(Dsp1 *dsp1, StateStream *st) {
  if (!st) return false;
  if (!dsp1) return true;
  if (st->saving) {
    transfer_fields(dsp1, st);
    return !st->failed;
  }
  uint16_t ram[256];
  Dsp1Regs regs;
  int64_t budget;
  uint32_t remainder;
  Dsp1Hle hle;
  memcpy(ram, dsp1->data_ram, sizeof ram);
  memcpy(&regs, &dsp1->r, sizeof regs);
  budget = dsp1->budget;
  remainder = dsp1->remainder;
  memcpy(&hle, &dsp1->hle, sizeof hle);
  transfer_fields(dsp1, st);
  if (st->failed || !loaded_state_valid(dsp1) || dsp1->remainder >= kMasterHz) {
    memcpy(dsp1->data_ram, ram, sizeof ram);
    memcpy(&dsp1->r, &regs, sizeof regs);
    dsp1->budget = budget;
    dsp1->remainder = remainder;
    memcpy(&dsp1->hle, &hle, sizeof hle);
    RtlStateStreamFail(st);
    return false;
  }
  return true;
}

uint8_t dsp1_read_data_ram(Dsp1 *dsp1, uint16_t address) {
  if (!dsp1) return 0;
  // Byte address to word: (address & 0x1FF) >> 1, with odd addresses taking the high byte.
  // Example: 0x0003 reads the high byte of word 1, and addresses above 0x1FF wrap.
  uint16_t w = dsp1->data_ram[(address & 0x1FF) >> 1];
  return (address & 1) ? (uint8_t)(w >> 8) : (uint8_t)w;
}

void dsp1_write_data_ram(Dsp1 *dsp1, uint16_t address, uint8_t value) {
  if (!dsp1) return;
  // Uses the same byte-to-word mapping as dsp1_read_data_ram; only the addressed byte of the word
  // changes.
  uint16_t &w = dsp1->data_ram[(address >> 1) & 0xFF];
  w = (address & 1) ? (uint16_t)((w & 0x00FF) | value << 8) : (uint16_t)((w & 0xFF00) | value);
}

int dsp1_firmware_loaded(Dsp1 *dsp1) { return dsp1 ? (int)dsp1->firmware_loaded : 0; }
int dsp1_hle_active(Dsp1 *dsp1) { return dsp1 ? (int)dsp1->hle_mode : 0; }
uint64_t dsp1_instructions_executed(Dsp1 *dsp1) { return dsp1 ? dsp1->instructions : 0; }
uint64_t dsp1_host_reads(Dsp1 *dsp1) { return dsp1 ? dsp1->host_reads : 0; }
uint64_t dsp1_host_writes(Dsp1 *dsp1) { return dsp1 ? dsp1->host_writes : 0; }
uint64_t dsp1_command_count(Dsp1 *dsp1, uint8_t command) { return dsp1 ? dsp1->command_counts[command] : 0; }
uint16_t dsp1_status_register(Dsp1 *dsp1) { return dsp1 ? status_register(dsp1->r) : 0; }
