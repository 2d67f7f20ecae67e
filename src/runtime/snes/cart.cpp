// The cartridge: loading (header scoring, board choice, padding, SRAM size),
// the board maps and the coprocessor plumbing.
//
// [SECTION] Record lifetime
// [SECTION] Header scoring
// [SECTION] Loading
// [SECTION] Address mapping
// [SECTION] Coprocessors and state
#include "runtime/snes/cart.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/hashes.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/cx4.h"
#include "runtime/snes/dsp1.h"
#include "runtime/snes/sa1.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/superfx.h"

// The last refusal of the loader, for a host that tells the player why.
static char s_cart_error[192];

// Every refusal is formatted into s_cart_error, even a quiet one, so cart_load_error can give the
// reason afterwards. Only the printing depends on report. vsnprintf cuts a longer message to fit
// the buffer.
static void cart_fail_v(bool report, const char *fmt, va_list ap) {
  vsnprintf(s_cart_error, sizeof(s_cart_error), fmt, ap);
  if (report) printf("Failed to load rom: %s\n", s_cart_error);
}

static void cart_fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
static void cart_fail(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cart_fail_v(true, fmt, ap);
  va_end(ap);
}

// A refusal of the choice, printed only when the choice reports.
static bool choice_refused(bool report, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
// Returns false so a check in cart_choose can refuse and return in one statement.
static bool choice_refused(bool report, const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  cart_fail_v(report, fmt, ap);
  va_end(ap);
  return false;
}

// The buffer is static and shared, so each refusal overwrites the reason of the one before it.
const char *cart_load_error(void) { return s_cart_error; }

// [SECTION] Record lifetime

Cart *cart_init(Snes *snes) {
  // calloc leaves the ROM, SRAM and coprocessor pointers null and the rom_page table empty.
  // cart_free, cart_reset and cart_load take null to mean absent.
  Cart *cart = (Cart *)calloc(1, sizeof(Cart));
  if (!cart) return nullptr;
  cart->snes = snes;
  // sync_for_access reads the clock through this pointer, and uses 0 when the cartridge has no
  // Snes.
  cart->master_clock_source = snes ? &snes->master_clock : nullptr;
  return cart;
}

static void destroy_coprocessors(Cart *cart) {
  superfx_destroy(cart->superfx);
  cx4_destroy(cart->cx4);
  dsp1_destroy(cart->dsp1);
  sa1_destroy(cart->sa1);
  if (cart->sdd1) sdd1_destroy(cart->sdd1);
  // Nulling the pointers keeps cart_reset, cart_sync_coprocessors and a later cart_load from
  // reaching chips that were just destroyed.
  cart->superfx = nullptr;
  cart->cx4 = nullptr;
  cart->dsp1 = nullptr;
  cart->sa1 = nullptr;
  cart->sdd1 = nullptr;
}

// The guest bus reads ROM and SRAM through these globals.
static void uninstall_globals(Cart *cart) {
  // A global is cleared only while it still points at this cartridge's buffer, so freeing this
  // cartridge leaves another one's installed ROM or SRAM in place.
  if (cart->rom && g_rom == cart->rom) g_rom = nullptr;
  if (cart->sram && g_sram == cart->sram) {
    g_sram = nullptr;
    g_sram_size = 0;
  }
}

void cart_free(Cart *cart) {
  if (!cart) return;
  // The coprocessors were created with pointers into rom and sram, so they are destroyed before
  // those buffers are freed.
  destroy_coprocessors(cart);
  uninstall_globals(cart);
  free(cart->rom);
  free(cart->sram);
  free(cart);
}

void cart_reset(Cart *cart) {
  if (!cart) return;
  if (cart->superfx) superfx_reset(cart->superfx);
  if (cart->cx4) cx4_reset(cart->cx4);
  if (cart->dsp1) dsp1_reset(cart->dsp1);
  if (cart->sa1) sa1_reset(cart->sa1);
  if (cart->sdd1) sdd1_reset(cart->sdd1);
}

static const char *coprocessor_name(uint8_t type) {
  switch (type) {
  case kCartSuperFx: return "SuperFX";
  case kCartCx4: return "CX4";
  case kCartDsp1LoRom:
  case kCartDsp1HiRom: return "DSP-1";
  case kCartSa1: return "SA-1";
  case kCartSdd1: return "S-DD1";
  default: return nullptr;
  }
}

static void build_rom_pages(Cart *cart);

// Set by tests: the next board's coprocessor is not made, as when its memory
// cannot be had, so the refusal below can be shown on any build.
static bool s_fail_next_coprocessor;
void cart_fail_next_coprocessor_for_tests(void) { s_fail_next_coprocessor = true; }

bool cart_load(Cart *cart, uint8_t type, const uint8_t *rom, uint32_t rom_size, int32_t sram_size) {
  // Build the new board completely before the old one is released, so a
  // refusal leaves the cartridge as it was.
  uint8_t *new_rom = (uint8_t *)calloc((size_t)rom_size + 1, 1);  // + a guard byte for word reads
  // A zero or negative size gives no SRAM buffer, and cart_sram_offset then returns -1 for every
  // address.
  uint32_t new_sram_size = sram_size > 0 ? (uint32_t)sram_size : 0;
  uint8_t *new_sram = new_sram_size ? (uint8_t *)calloc(new_sram_size, 1) : nullptr;
  if (!new_rom || (new_sram_size && !new_sram)) {
    free(new_rom);
    free(new_sram);
    cart_fail("out of memory");
    return false;
  }
  // With rom_size 0 nothing is copied; the calloc'd guard byte stays zero in every case.
  if (rom_size) memcpy(new_rom, rom, rom_size);

  SuperFx *sfx = nullptr;
  Cx4 *cx4 = nullptr;
  Dsp1 *dsp1 = nullptr;
  Sa1 *sa1 = nullptr;
  Sdd1 *sdd1 = nullptr;
  bool made = true;
  // The test flag is used up only by a board that has a coprocessor, so plain LoROM and HiROM
  // loads leave it set for the next such board.
  if (s_fail_next_coprocessor && coprocessor_name(type)) {
    s_fail_next_coprocessor = false;
    made = false;
  } else {
    switch (type) {
    case kCartCx4:
      made = (cx4 = cx4_create(new_rom, rom_size, new_sram, new_sram_size)) != nullptr;
      if (made) cx4_load_firmware(cx4, nullptr);
      break;
    case kCartSuperFx: made = (sfx = superfx_create(new_rom, rom_size, new_sram, new_sram_size)) != nullptr; break;
    case kCartDsp1LoRom:
    case kCartDsp1HiRom:
      made = (dsp1 = dsp1_create()) != nullptr;
      if (made) dsp1_load_firmware(dsp1, nullptr);
      break;
    case kCartSa1: made = (sa1 = sa1_create(new_rom, rom_size, new_sram, new_sram_size)) != nullptr; break;
    case kCartSdd1: made = (sdd1 = sdd1_create(new_rom, rom_size, new_sram, new_sram_size)) != nullptr; break;
    default: break;
    }
  }
  // Only the new buffers are freed here; the old board, the globals and the page table are still
  // intact.
  if (!made) {
    cart_fail("the %s coprocessor of this board could not be created", coprocessor_name(type));
    free(new_rom);
    free(new_sram);
    return false;
  }

  // From here on the load cannot fail, so the old board is torn down and the new one installed.
  destroy_coprocessors(cart);
  uninstall_globals(cart);
  free(cart->rom);
  free(cart->sram);
  cart->type = type;
  cart->rom = new_rom;
  cart->rom_size = rom_size;
  cart->rom_image_size = rom_size;
  // When called from snes_loadRom this checksum covers the padded, mirrored image, not the file.
  cart->rom_crc32 = crc32_compute(new_rom, rom_size);
  cart->sram = new_sram;
  cart->sram_size = new_sram_size;
  cart->superfx = sfx;
  cart->cx4 = cx4;
  cart->dsp1 = dsp1;
  cart->sa1 = sa1;
  cart->sdd1 = sdd1;
  g_rom = new_rom;
  g_sram = new_sram;
  g_sram_size = new_sram_size;
  // This comes last because it decodes through cart_getRomPtr and cart_sram_offset, which read the
  // type, rom and sram_size set above.
  build_rom_pages(cart);
  return true;
}

// Only the fixed LoROM and HiROM maps are listed; every page is checked with
// the board's own decoder, so the table can only agree with it.
static void build_rom_pages(Cart *cart) {
  // The table is cleared first so pages of the previous board never survive a load, even when the
  // new board gets no table.
  memset(cart->rom_page, 0, sizeof(cart->rom_page));
  if (cart->type != kCartLoRom && cart->type != kCartHiRom) return;
  // rom_at mirrors by masking with rom_size - 1, so only a power of two of at least one page is
  // listed. Otherwise every read takes the full decoder.
  if (!cart->rom || cart->rom_size < 0x1000 || (cart->rom_size & (cart->rom_size - 1))) return;
  for (uint32_t index = 0; index < 4096; index++) {
    uint8_t bank = (uint8_t)(index >> 4);
    // Each index names a 4 KiB page. Index 0x80F is bank $80, first $F000, last $FFFF.
    uint16_t first = (uint16_t)(index << 12), last = (uint16_t)(first | 0xFFF);
    // The WRAM banks $7E-$7F and the lower 32 KiB of banks with bit 6 clear are never listed.
    if ((bank & 0xFE) == 0x7E || (!(bank & 0x40) && first < 0x8000)) continue;
    // Only the two ends of the page are tested against the SRAM window.
    if (cart_sram_offset(cart, bank, first) >= 0 || cart_sram_offset(cart, bank, last) >= 0) continue;
    uint8_t *p = cart_getRomPtr(cart, bank, first);
    // A page is listed only when its last byte lies exactly 0xFFF past its first, so the whole
    // page is one unbroken ROM span. For example, LoROM $80:8000-8FFF is offsets 0-0xFFF.
    if (!p || cart_getRomPtr(cart, bank, last) != p + 0xFFF) continue;
    cart->rom_page[index] = p;
  }
}

// [SECTION] Header scoring

static uint64_t kib_shift(uint8_t b) { return 1024ull << (b & 31); }

static void copy_printable(char *dst, const uint8_t *src, int n) {
  // dst must hold n + 1 bytes; title[22] holds the 21 header title bytes plus the terminator.
  for (int i = 0; i < n; i++) dst[i] = (src[i] >= 0x20 && src[i] <= 0x7E) ? (char)src[i] : '.';
  dst[n] = 0;
}

// h points at the header. Title is bytes 0-20, map mode 21, cartridge type 22, ROM and SRAM sizes
// 23-24, region 25, developer ID 26, version 27, checksum complement 28-29, checksum 30-31, and
// the reset vector 60-61. Callers make sure pos + 0x40 fits the image.
void readHeader(const uint8_t *image, size_t length, uint32_t pos, CartHeader *out) {
  memset(out, 0, sizeof(*out));
  const uint8_t *h = image + pos;
  // Kind 2 and 3 headers also read bytes just before pos: the subtype at -1, and for kind 3 the
  // fields from -16 to -2.
  out->kind = h[26] == 0x33 ? 3 : (h[20] == 0 ? 2 : 1);
  copy_printable(out->title, h, 21);
  out->map_mode = h[21];
  out->cart_type_byte = h[22];
  out->coproc = h[22] >> 4;
  out->chips = h[22] & 15;
  out->rom_size = kib_shift(h[23]);
  out->sram_size = kib_shift(h[24]);
  out->region = h[25];
  out->developer_id = h[26];
  out->version = h[27];
  out->checksum_complement = (uint16_t)(h[28] | h[29] << 8);
  out->checksum = (uint16_t)(h[30] | h[31] << 8);
  if (out->kind == 3) {
    copy_printable(out->maker_code, h - 16, 2);
    copy_printable(out->game_code, h - 14, 4);
    out->flash_size = kib_shift(h[-4]);
    out->exp_ram_size = kib_shift(h[-3]);
    out->special_version = h[-2];
  }
  if (out->kind >= 2) out->chipset_subtype = h[-1];
  out->pal = out->region == 17 || (out->region >= 2 && out->region <= 12);
  // Positions 0x7FC0 and 0x81C0 are LoROM (1); 0xFFC0 and 0x101C0 are HiROM (2), matching
  // kCartLoRom and kCartHiRom.
  out->board = pos < 0x9000 ? 1 : 2;

  int score = 0;
  // Map mode 0x21 earns +5 here and +5 below for its low nibble 1.
  score += (out->map_mode & 0xE0) == 0x20 ? 5 : -4;
  uint8_t low = out->map_mode & 15;
  score += (low < 4 || low == 5) ? 5 : -2;
  // The cast accepts a type byte from 0x00 to 0x5F or from 0xE0 to 0xFF: adding 0x20 wraps those
  // below 0x80.
  score += (int8_t)(uint8_t)(out->cart_type_byte + 0x20) >= 0 ? 5 : -2;
  score += (out->chips < 7 || out->chips == 9 || out->chips == 10) ? 5 : -2;
  score += out->region < 21 ? 5 : -2;
  score += (uint16_t)(out->checksum + out->checksum_complement) == 0xFFFF ? 8 : -6;
  uint16_t reset = (uint16_t)(h[60] | h[61] << 8);
  // A reset vector below $8000 cannot point into LoROM or HiROM code, hence the large penalty.
  score += (reset & 0x8000) ? 8 : -20;
  // The bank's start in the file is pos - 0x7FC0. With pos 0xFFC0 and reset $8000, at is 0x8000;
  // with pos 0x81C0, at is 0x200.
  uint64_t at = (uint64_t)(reset & 0x7FFF) + (pos - 0x7FC0);
  uint8_t first;
  if (at < length) {
    first = image[at];
    // 0x78 and 0x18 are the 65816 SEI and CLC, common first instructions of a reset handler.
    if (first == 0x78 || first == 0x18) score += 6;
  } else {
    // Treating an out-of-range entry as 0xFF also draws the -6 below, -20 in all.
    score -= 14;
    first = 0xFF;
  }
  if (first == 0x4C || first == 0x5C || first == 0x9C) score += 3;
  if (first == 0x00 || first == 0xFF || first == 0xDB) score -= 6;
  // Every term is small, so the sum fits an int16_t.
  out->score = (int16_t)score;
}

// [SECTION] Loading

uint32_t cart_sram_cap(uint8_t type) {
  // SA-1 BW-RAM and SuperFX RAM reach 256 KiB; no other board carries more
  // than the 128 KiB the header's documented sizes end at.
  return (type == kCartSa1 || type == kCartSuperFx) ? 0x40000u : 0x20000u;
}

static bool title_starts(const char *title, const char *prefix) { return strncmp(title, prefix, strlen(prefix)) == 0; }

// A copier header makes the length 512 past a whole KiB. 0x80200 bytes gives 512; 0x80000 gives 0.
size_t cart_copier_header_size(uint64_t file_length) { return file_length % 1024 == 512 ? 512 : 0; }

// The LoROM and HiROM header positions, each with and without a 512-byte copier header in front.
static const uint32_t kHeaderPositions[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};
// The image size each position needs to be examined at all.
static const uint32_t kHeaderNeeded[4] = {0x8000, 0x8200, 0x10000, 0x10200};

static bool image_too_large(bool report, size_t image_size) {
  return choice_refused(report, "rom too large (%zu bytes, where the largest a board addresses has %u)", image_size,
                        (unsigned)kCartRomMaxBytes);
}

static uint32_t padded_size(uint32_t image_size) {
  // Smallest power of two that holds the image, at least 32 KiB; 3 MiB becomes 4 MiB. The 64-bit
  // count cannot overflow while it doubles.
  uint64_t rom_size = 32768;
  while (rom_size < image_size) rom_size <<= 1;
  return (uint32_t)rom_size;
}

// A board given from outside: the header at the board's own position, read
// only to name the image.
static bool choose_forced(const uint8_t *image, size_t length, uint8_t type, CartChoice *out, bool report) {
  const size_t skip = cart_copier_header_size(length);
  // With a forced map, header_found is true even when no header could be read. sram_size stays 0
  // from the memset, so the board gets no battery RAM.
  out->header_found = true;
  out->copier_header = skip != 0;
  out->type = type;
  out->image_size = (uint32_t)(length - skip);
  if (length - skip > kCartRomMaxBytes) return image_too_large(report, length - skip);
  const bool hirom = type == kCartHiRom || type == kCartDsp1HiRom;
  // The header position is moved by any copier header. If the image is too short for it,
  // out->header stays zeroed.
  const uint32_t pos = (hirom ? 0xFFC0u : 0x7FC0u) + (uint32_t)skip;
  if (length >= pos + 0x40) {
    readHeader(image, length, pos, &out->header);
    out->header_pos = pos;
  }
  if (report)
    printf("[snes_load] name=%s forced map -> cartType=%d\n", out->header.title, type);
  out->rom_size = padded_size(out->image_size);
  return true;
}

bool cart_choose(const uint8_t *image, size_t length, CartChoice *out, bool report, uint8_t forced_type) {
  memset(out, 0, sizeof(*out));
  // 32 KiB is what position 0x7FC0 needs, so the first candidate can always be read.
  if (length <= 32767) return choice_refused(report, "rom too small (%d bytes)", (int)length);
  if (forced_type) return choose_forced(image, length, forced_type, out, report);
  CartHeader cand[4];
  int best = 0;
  readHeader(image, length, kHeaderPositions[0], &cand[0]);
  // Clamping at 0 means another position wins only with a positive score above position 0's, and a
  // tie keeps the earlier position. When every score is negative, position 0 is taken.
  int best_score = cand[0].score < 0 ? 0 : cand[0].score;
  out->header_found = cand[0].score >= 0;
  for (int i = 1; i < 4; i++) {
    if (length < kHeaderNeeded[i]) continue;  // an unexamined position scores -50 and never wins
    readHeader(image, length, kHeaderPositions[i], &cand[i]);
    out->header_found = out->header_found || cand[i].score >= 0;
    if (cand[i].score > best_score) {
      best = i;
      best_score = cand[i].score;
    }
  }
  const CartHeader &h = cand[best];
  out->header = h;
  out->header_pos = kHeaderPositions[best];
  // Positions 1 and 3 sit 512 bytes later than 0 and 2, so choosing one of them means a copier
  // header.
  out->copier_header = best == 1 || best == 3;
  out->image_size = (uint32_t)(out->copier_header ? length - 512 : length);
  if (length - (out->copier_header ? 512 : 0) > kCartRomMaxBytes)
    return image_too_large(report, length - (out->copier_header ? 512 : 0));

  // h.board is 1 or 2, which are the plain LoROM and HiROM CartType values.
  uint8_t type = (uint8_t)h.board;
  if (h.coproc == 0 && (h.chips == 3 || h.chips == 5)) {
    bool mario_kart = strcmp(h.title, "SUPER MARIO KART     ") == 0 && h.map_mode == 0x31;
    // Only two NEC DSP layouts are accepted. One is this exact 21-character title with map 0x31
    // and chips 5, which becomes DSP-1 HiROM; the other is map 0x20 with chips 3, which becomes
    // DSP-1 LoROM.
    bool allowed = mario_kart ? h.chips == 5 : (h.map_mode == 0x20 && h.chips == 3);
    if (!allowed)
      return choice_refused(report, "unsupported NEC DSP board (map=%x, cartridge type=%02x)", h.map_mode, h.chips);
    type = mario_kart ? kCartDsp1HiRom : kCartDsp1LoRom;
  } else if (h.coproc == 1) {
    type = kCartSuperFx;
  } else if (h.coproc == 3) {
    type = kCartSa1;
  } else if (h.coproc == 15) {
    // Any other sub-type keeps the plain LoROM or HiROM type.
    if (h.chipset_subtype == 0x10) type = kCartCx4;
    else if (report)
      printf("Warning! Unmodelled custom coprocessor ($FFBF sub-type %02x) \xE2\x80\x94 its register window is "
             "unbacked; expect off-rails reads.\n",
             h.chipset_subtype);
  }
  // This check comes after the others, so a matching title replaces whatever board was chosen
  // above.
  if (title_starts(h.title, "STAR OCEAN") || title_starts(h.title, "STREET FIGHTER ALPHA2") ||
      title_starts(h.title, "STREET FIGHTER ZERO2") ||
      (h.coproc == 4 && (h.chips == 3 || h.chips == 5) && h.developer_id == 0x33))
    type = kCartSdd1;
  out->type = type;
  if (report)
    printf("[snes_load] name=%s coproc=%d chips=%d maker=%02x -> cartType=%d\n", h.title, h.coproc, h.chips,
         h.developer_id, type);

  out->rom_size = padded_size(out->image_size);

  // Header sizes are 1024 << (byte & 31): computed in 64 bits and cut to what
  // a real board of the type carries.
  uint64_t mod_size = g_rtl_content.synthetic_sram_size();
  uint64_t sram = 0;
  switch (type) {
  case kCartSuperFx:
    // A size above 1024 means the header's size byte is nonzero (1024 << 0 is 1024); without one,
    // 64 KiB is assumed. An extended header's expansion RAM size between 1 KiB and 256 KiB takes
    // over.
    sram = h.sram_size > 1024 ? h.sram_size : 65536;
    if (h.kind == 3 && h.exp_ram_size > 1024 && h.exp_ram_size <= 262144) sram = h.exp_ram_size;
    break;
  case kCartCx4: sram = mod_size; break;
  case kCartDsp1LoRom:
  case kCartDsp1HiRom:
  case kCartSa1:
  case kCartSdd1: sram = h.sram_size > 1024 ? h.sram_size : mod_size; break;
  // A plain board whose chips nibble is 0 uses the synthetic size; otherwise it uses the header's
  // size, even the 1 KiB of a zero byte.
  default: sram = h.chips == 0 ? mod_size : h.sram_size; break;
  }
  uint32_t cap = cart_sram_cap(type);
  // A header byte of 10 asks for 1 MiB; a LoROM board is cut to 128 KiB.
  out->sram_size = (uint32_t)(sram > cap ? cap : sram);
  return true;
}

bool snes_loadRom(Snes *snes, const uint8_t *image, int length, uint8_t forced_type) {
  if (!snes || !snes->cart || !image || length < 0) return false;
  CartChoice choice;
  if (!cart_choose(image, (size_t)length, &choice, true, forced_type)) return false;
  // cart_choose has already checked image_size against kCartRomMaxBytes, so the padded size is at
  // most 16 MiB.
  const uint8_t *data = image + (choice.copier_header ? 512 : 0);
  uint32_t n = choice.image_size;
  uint8_t *padded = (uint8_t *)malloc(choice.rom_size);
  if (!padded) {
    cart_fail("out of memory");
    return false;
  }
  memcpy(padded, data, n);
  // Fill up to the power of two by mirroring: a 3 MB image repeats its last MB.
  uint64_t m = n;
  // Each pass adds m's lowest set bit by copying the previous step bytes, until m reaches the
  // power of two. For 0x180000 bytes, step 0x80000 copies 0x100000-0x17FFFF to 0x180000, reaching
  // 0x200000.
  for (uint64_t step = 1; m < choice.rom_size; step <<= 1) {
    if (m & step) {
      memcpy(padded + m, padded + m - step, step);
      m += step;
    }
  }
  // cart_load keeps its own copy, so the padded buffer is freed either way.
  bool ok = cart_load(snes->cart, choice.type, padded, choice.rom_size, (int32_t)choice.sram_size);
  free(padded);
  if (!ok) return false;
  // cart_load recorded the padded size; the unpadded length is restored here.
  snes->cart->rom_image_size = n;
  return true;
}

// [SECTION] Address mapping

static int32_t lorom_sram_offset(const Cart *cart, uint8_t bank, uint16_t addr) {
  // One window for reads and writes alike: banks $70-$7D and $F0-$FF, low half.
  if (addr >= 0x8000) return -1;
  if (!((bank >= 0x70 && bank <= 0x7D) || bank >= 0xF0)) return -1;
  // Banks $70-$7D give blocks 0-13 and $F0-$FF blocks 0-15 of 32 KiB each. Bank $71:0010 is
  // 0x8010, which a 32 KiB SRAM masks to 0x0010.
  return (int32_t)((((uint32_t)(bank & 0x0F) << 15) | addr) & (cart->sram_size - 1));
}

int32_t cart_sram_offset(const Cart *cart, uint8_t bank, uint16_t addr) {
  if (!cart || !cart->sram || !cart->sram_size) return -1;
  switch (cart->type) {
  case kCartLoRom:
  case kCartCx4:
  case kCartSdd1: return lorom_sram_offset(cart, bank, addr);
  case kCartDsp1LoRom:
  case kCartDsp1HiRom:
    // The DSP-1 boards' own SRAM window is banks $20-$3F and $A0-$BF at $6000-$7FFF, an 8 KiB
    // window mirrored by the mask.
    if ((bank & 0x60) == 0x20 && addr >= 0x6000 && addr < 0x8000) return (int32_t)(addr & 0x1FFF & (cart->sram_size - 1));
    return lorom_sram_offset(cart, bank, addr);
  case kCartHiRom:
    if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
      return (int32_t)((((uint32_t)(bank & 0x3F) << 13) | (addr & 0x1FFF)) & (cart->sram_size - 1));
    return -1;
  default: return -1;
  }
}

// Masking mirrors every offset into the image, and the guard byte after it keeps a two-byte read
// at the last offset inside the buffer.
static uint8_t *rom_at(Cart *cart, uint32_t offset) { return cart->rom + (offset & (cart->rom_size - 1)); }

static uint8_t *lorom_ptr(Cart *cart, uint8_t bank, uint16_t addr) {
  if (!(addr & 0x8000) && !(bank & 0x40)) return nullptr;
  // $80:8000 is offset 0, and $40:0000 is 0x200000. Both halves of banks $40-$7F fall on the same
  // 32 KiB.
  return rom_at(cart, ((uint32_t)(bank & 0x7F) << 15) | (addr & 0x7FFF));
}

static uint8_t *hirom_ptr(Cart *cart, uint8_t bank, uint16_t addr) {
  if (!(addr & 0x8000) && !(bank & 0x40)) return nullptr;
  // $C1:1234 is offset 0x11234.
  return rom_at(cart, ((uint32_t)(bank & 0x3F) << 16) | addr);
}

static bool dsp1_port_window(uint8_t bank, uint16_t addr) {
  // The DSP-1 ports are banks $00-$1F and $80-$9F at $6000-$7FFF; address bit 12 picks the port
  // ($6000 is 0, $7000 is 1).
  return (bank & 0x60) == 0 && addr >= 0x6000 && addr < 0x8000;
}

static uint32_t superfx_rom_offset(uint8_t bank, uint16_t addr) {
  uint32_t b = bank & 0x7F;
  // Banks up to $3F are LoROM-style halves; banks $40-$7F are 64 KiB linear from offset 0.
  // $41:8000 gives 0x18000.
  return b <= 0x3F ? (b << 15) | (addr & 0x7FFF) : (b << 16) + addr - 0x400000;
}

static bool superfx_ram_bank(uint8_t bank) { return bank == 0x70 || bank == 0x71; }

uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t addr) {
  if (!cart || !cart->rom || !cart->rom_size) return nullptr;
  // The WRAM banks $7E and $7F are never cartridge ROM on any board.
  if ((bank & 0xFE) == 0x7E) return nullptr;
  switch (cart->type) {
  case kCartLoRom:
  case kCartDsp1LoRom:
    // Banks $70-$7D have bit 6 set, so lorom_ptr would give ROM over the SRAM window; SRAM is
    // tested first.
    if (cart_sram_offset(cart, bank, addr) >= 0) return nullptr;
    return lorom_ptr(cart, bank, addr);
  case kCartCx4: return lorom_ptr(cart, bank, addr);
  case kCartHiRom: return hirom_ptr(cart, bank, addr);
  case kCartDsp1HiRom:
    if (cart_sram_offset(cart, bank, addr) >= 0) return nullptr;
    return hirom_ptr(cart, bank, addr);
  case kCartSuperFx:
    if (superfx_ram_bank(bank) || (!(addr & 0x8000) && !(bank & 0x40))) return nullptr;
    return rom_at(cart, superfx_rom_offset(bank, addr));
  case kCartSa1: return sa1_cpu_memory_ptr(cart->sa1, bank, addr);
  case kCartSdd1: {
    if (bank >= 0xC0) {
      uint32_t off = sdd1_mmc_offset(cart->sdd1, (uint32_t)bank << 16 | addr);
      // For banks $C0 and up, an S-DD1 controller offset outside the image gives no pointer.
      return off < cart->rom_size ? cart->rom + off : nullptr;
    }
    // The S-DD1 registers at $4800-$4807 are never ROM.
    if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) return nullptr;
    uint32_t off = sdd1_lorom_window_offset(cart->sdd1, bank, addr);
    // An offset from the LoROM window below rom_size is used; otherwise the plain LoROM map
    // decides.
    if (off < cart->rom_size) return cart->rom + off;
    if (cart_sram_offset(cart, bank, addr) >= 0) return nullptr;
    return lorom_ptr(cart, bank, addr);
  }
  default: return nullptr;
  }
}

static void sync_for_access(Cart *cart) {
  // The coprocessor is run up to the CPU's current clock before the CPU sees or changes its state.
  cart_sync_coprocessors(cart, cart->master_clock_source ? *cart->master_clock_source : 0);
}

uint8_t cart_read(Cart *cart, uint8_t bank, uint16_t addr) {
  if (!cart) return 0;
  // Board windows are tried first; whatever falls through is SRAM, then ROM, and otherwise 0.
  switch (cart->type) {
  case kCartLoRom:
  case kCartHiRom: break;
  case kCartSuperFx:
    // The SuperFX registers are $3000-$32FF in banks with bit 6 clear.
    if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3300) return superfx_cpu_read_io(cart->superfx, addr);
    // Banks $70 and $71 give 128 KiB of RAM; bank bit 0 becomes address bit 16.
    if (superfx_ram_bank(bank)) return superfx_cpu_read_ram(cart->superfx, (uint32_t)(bank & 1) << 16 | addr, 0);
    if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000)
      return superfx_cpu_read_ram(cart->superfx, addr & 0x1FFF, 0);
    if ((addr & 0x8000) || (bank & 0x40)) return superfx_cpu_read_rom(cart->superfx, superfx_rom_offset(bank, addr), 0);
    return 0;
  case kCartCx4:
    sync_for_access(cart);
    if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) return cx4_read(cart->cx4, addr);
    // While the CX4 owns the bus, the vectors at $FFC0 and up in banks $00 and $80 come from the
    // chip.
    if ((bank == 0x00 || bank == 0x80) && addr >= 0xFFC0 && cx4_owns_bus(cart->cx4))
      return cx4_read_vector_override(cart->cx4, addr);
    break;
  case kCartDsp1LoRom:
  case kCartDsp1HiRom:
    sync_for_access(cart);
    if (dsp1_port_window(bank, addr)) return dsp1_read(cart->dsp1, (addr >> 12) & 1);
    break;
  case kCartSa1:
    sync_for_access(cart);
    return sa1_cpu_read(cart->sa1, bank, addr, 0xFF);
  case kCartSdd1:
    sync_for_access(cart);
    if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) return sdd1_read(cart->sdd1, addr);
    if (bank >= 0xC0) {
      uint32_t addr24 = (uint32_t)bank << 16 | addr;
      uint8_t value;
      // A ROM-half read in banks $C0 and up is first offered to sdd1_cpu_read; when that returns
      // false the controller's mapped read answers.
      if ((addr & 0x8000) && sdd1_cpu_read(cart->sdd1, addr24, &value)) return value;
      return sdd1_mmc_read(cart->sdd1, addr24);
    }
    break;
  default: return 0;
  }
  int32_t off = cart_sram_offset(cart, bank, addr);
  if (off >= 0) return cart->sram[off];
  uint8_t *p = cart_getRomPtr(cart, bank, addr);
  return p ? *p : 0;
}

uint32_t cart_read_run(Cart *cart, uint8_t bank, uint16_t addr, uint8_t *out, uint32_t n) {
  if (!cart || cart->type != kCartSuperFx || !superfx_ram_bank(bank)) return 0;
  // The run stops at the end of the bank: addr $FFF0 with n 100 gives at most 16 bytes.
  const uint32_t room = 0x10000u - addr;
  return superfx_cpu_read_ram_run(cart->superfx, (uint32_t)(bank & 1) << 16 | addr, out, n < room ? n : room);
}

// ROM writes are dropped; after the board's windows only SRAM takes a write.
void cart_write(Cart *cart, uint8_t bank, uint16_t addr, uint8_t value) {
  if (!cart) return;
  switch (cart->type) {
  case kCartLoRom:
  case kCartHiRom: break;
  case kCartSuperFx:
    if (!(bank & 0x40) && addr >= 0x3000 && addr < 0x3300) superfx_cpu_write_io(cart->superfx, addr, value);
    else if (superfx_ram_bank(bank)) superfx_cpu_write_ram(cart->superfx, (uint32_t)(bank & 1) << 16 | addr, value);
    else if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) superfx_cpu_write_ram(cart->superfx, addr & 0x1FFF, value);
    // SuperFX writes never reach cart->sram directly; anything outside the three windows is
    // dropped.
    return;
  case kCartCx4:
    sync_for_access(cart);
    if (!(bank & 0x40) && addr >= 0x6000 && addr < 0x8000) {
      cx4_write(cart->cx4, addr, value);
      return;
    }
    break;
  case kCartDsp1LoRom:
  case kCartDsp1HiRom:
    sync_for_access(cart);
    if (dsp1_port_window(bank, addr)) {
      dsp1_write(cart->dsp1, (addr >> 12) & 1, value);
      return;
    }
    break;
  case kCartSa1:
    sync_for_access(cart);
    sa1_cpu_write(cart->sa1, bank, addr, value);
    return;
  case kCartSdd1:
    sync_for_access(cart);
    if (!(bank & 0x40) && addr >= 0x4800 && addr <= 0x4807) {
      sdd1_write(cart->sdd1, addr, value);
      return;
    }
    break;
  default: return;
  }
  int32_t off = cart_sram_offset(cart, bank, addr);
  if (off >= 0) cart->sram[off] = value;
}

// [SECTION] Coprocessors and state

void cart_sync_coprocessors(Cart *cart, uint64_t master_clock) {
  if (!cart) return;
  if (cart->superfx) superfx_sync(cart->superfx, master_clock);
  if (cart->cx4) cx4_sync(cart->cx4, master_clock);
  if (cart->dsp1) dsp1_sync(cart->dsp1, master_clock);
  if (cart->sdd1) sdd1_sync();
  if (cart->sa1) {
    // The SA-1 is given the CPU's last bus address before it syncs.
    sa1_set_cpu_bus_address(cart->sa1, cart->cpu_bus_address);
    sa1_sync(cart->sa1, master_clock);
  }
}

bool cart_coprocessors_lockstep(const Cart *cart) {
  if (!cart) return false;
  // Every chip except the SuperFX is synced after every CPU instruction.
  if (cart->cx4 || cart->dsp1 || cart->sdd1 || cart->sa1) return true;
  return cart->superfx && superfx_needs_lockstep(cart->superfx);
}

void cart_set_master_clock_source(Cart *cart, uint64_t *source) {
  if (cart) cart->master_clock_source = source;
}


void cart_saveload(Cart *cart, StateStream *st) {
  // The order of these transfers is the stream's layout, so saving and loading must run them the
  // same way. The SRAM is moved as the current board's sram_size bytes.
  if (cart->sram_size) state_transfer(st, cart->sram, cart->sram_size);
  // SuperFX state is only in streams of version 9 or later.
  if (cart->superfx && s_saveload_version >= 9) superfx_saveload(cart->superfx, st);
  if (cart->cx4 && !cx4_saveload(cart->cx4, st)) RtlStateStreamFail(st);
  if (cart->dsp1 && !dsp1_saveload(cart->dsp1, st)) RtlStateStreamFail(st);
  if (cart->sdd1) sdd1_saveload(cart->sdd1, st);
  if (cart->sa1) {
    // The bus address is restored before the SA-1's own state, so the next sync hands the chip the
    // saved address.
    state_transfer(st, &cart->cpu_bus_address, 4);
    if (!sa1_saveload(cart->sa1, st)) RtlStateStreamFail(st);
  }
}
