// The cartridge: image, battery RAM and the board's coprocessor; header
// scoring and board choice when an image is loaded, and the board's map of the
// 24-bit address space onto ROM, SRAM and coprocessor registers.
#pragma once
#include <cstddef>
#include <cstdint>

struct Snes;
struct StateStream;
struct SuperFx;
struct Cx4;
struct Dsp1;
struct Sa1;
struct Sdd1;

enum CartType : uint8_t {
  kCartNone = 0,
  kCartLoRom = 1,
  kCartHiRom = 2,
  kCartSuperFx = 3,
  kCartCx4 = 4,
  kCartDsp1LoRom = 5,
  kCartDsp1HiRom = 6,
  kCartSa1 = 7,
  kCartSdd1 = 8,
};

struct Cart {
  Snes *snes;
  uint8_t type;
  uint8_t *rom;  // rom_size bytes plus one readable guard byte
  uint32_t rom_size;
  uint32_t rom_image_size;
  uint32_t rom_crc32;  // of the rom_size bytes loaded; names the cartridge in save states
  uint8_t *sram;
  uint32_t sram_size;
  uint64_t *master_clock_source;
  uint32_t cpu_bus_address;
  SuperFx *superfx;
  Cx4 *cx4;
  Dsp1 *dsp1;
  Sa1 *sa1;
  Sdd1 *sdd1;
  // Plain ROM reads by 4 KiB page ((bank << 4) | addr >> 12): the byte at an
  // address is page[addr & 0xFFF]. Built when the image is loaded, for boards
  // whose map never changes; empty (nullptr) wherever the full decoder must
  // run, so a page that is not listed is never wrong, only slower.
  const uint8_t *rom_page[4096];
};

// The plain ROM byte at an address through the page table, or nullptr when the
// address needs the board's full decoder.
inline const uint8_t *cart_rom_page_ptr(const Cart *cart, uint8_t bank, uint16_t addr) {
  const uint8_t *page = cart->rom_page[(uint32_t)bank << 4 | addr >> 12];
  return page ? page + (addr & 0xFFF) : nullptr;
}

// One examined header position.
struct CartHeader {
  int kind;  // 1 ordinary, 2 title byte 21 is 0, 3 extended (developer ID $33)
  char title[22];
  uint8_t map_mode;
  uint8_t coproc;  // high nibble of the cartridge type byte
  uint8_t chips;   // low nibble
  uint8_t cart_type_byte;
  uint64_t rom_size;
  uint64_t sram_size;  // 1024 << (byte & 31): up to 2^41, hence 64 bits
  uint8_t region;
  uint8_t developer_id;
  uint8_t version;
  uint16_t checksum_complement;
  uint16_t checksum;
  char maker_code[3];
  char game_code[5];
  uint64_t flash_size;
  uint64_t exp_ram_size;
  uint8_t special_version;
  uint8_t chipset_subtype;
  int16_t score;
  bool pal;
  int board;  // 1 LoROM position, 2 HiROM position
};

// The largest image any board can reach: the S-DD1's memory controller
// selects sixteen 1 MiB blocks through the whole 24-bit address, the SA-1's
// eight; the other boards reach 4 MiB. Past this the bytes could never be
// read, and the padded copy would double.
constexpr size_t kCartRomMaxBytes = 16u << 20;

// What the loader decides for an image before it builds the cartridge.
struct CartChoice {
  uint32_t header_pos;  // position of the chosen header in the image as given
  bool copier_header;   // the first 512 bytes are skipped
  // Some examined position reads as a header (scores 0 or more), or the map
  // was given; the loader itself takes the best position either way.
  bool header_found;
  uint8_t type;
  uint32_t rom_size;    // padded power of two
  uint32_t image_size;  // without the copier header
  uint32_t sram_size;
  CartHeader header;
};

// Largest battery RAM a real board of the type carries; bigger header values
// are cut down to it.
uint32_t cart_sram_cap(uint8_t type);

Cart *cart_init(Snes *snes);
void cart_free(Cart *cart);
void cart_reset(Cart *cart);
// Fails (nothing changed) when the board's coprocessor cannot be created.
bool cart_load(Cart *cart, uint8_t type, const uint8_t *rom, uint32_t rom_size, int32_t sram_size);
// Tests only: the next cart_load of a board with a coprocessor fails as if
// the chip could not be created.
void cart_fail_next_coprocessor_for_tests(void);
void readHeader(const uint8_t *image, size_t length, uint32_t pos, CartHeader *out);
// Bytes of a copier's header at the start of a file of this length (512 or
// 0): such a header makes the length 512 past a whole KiB. The rule for
// everything that names or maps an image without scoring its header
// (digests, the generated program's identity, a forced map).
size_t cart_copier_header_size(uint64_t file_length);
// Steps of the loader up to the cartridge build; false with the refusal
// (too small, unsupported board) in cart_load_error and, when reporting,
// printed with the choice's lines. A check before loading asks quietly.
// forced_type (a CartType, 0 = from the header) maps an image whose header
// is blank: the board is the caller's, the copier header is told by the
// length, and the board gets no battery RAM.
bool cart_choose(const uint8_t *image, size_t length, CartChoice *out, bool report = true, uint8_t forced_type = 0);
bool snes_loadRom(Snes *snes, const uint8_t *image, int length, uint8_t forced_type = 0);
// The reason of the loader's last refusal ("rom too small (1000 bytes)"),
// empty before the first.
const char *cart_load_error(void);

uint8_t cart_read(Cart *cart, uint8_t bank, uint16_t addr);
// Up to n bytes cart_read gives from bank:addr upward, within the bank,
// where reading them does nothing else (a SuperFX board's RAM banks); 0
// where each byte must be read on its own.
uint32_t cart_read_run(Cart *cart, uint8_t bank, uint16_t addr, uint8_t *out, uint32_t n);
void cart_write(Cart *cart, uint8_t bank, uint16_t addr, uint8_t value);
uint8_t *cart_getRomPtr(Cart *cart, uint8_t bank, uint16_t addr);
// SRAM offset of an address for this board, or -1; one decoder for reads and
// writes, shared with the guest bus.
int32_t cart_sram_offset(const Cart *cart, uint8_t bank, uint16_t addr);

void cart_sync_coprocessors(Cart *cart, uint64_t master_clock);
inline bool cart_has_coprocessor(const Cart *cart) {
  return cart && (cart->superfx || cart->cx4 || cart->dsp1 || cart->sdd1 || cart->sa1);
}
// Whether the board's coprocessors must be synced after every CPU
// instruction; a SuperFX board that does not need it is synced only when
// something can see it (see superfx_needs_lockstep).
bool cart_coprocessors_lockstep(const Cart *cart);
void cart_set_master_clock_source(Cart *cart, uint64_t *source);
inline void cart_note_cpu_bus(Cart *cart, uint8_t bank, uint16_t addr) {
  if (cart) cart->cpu_bus_address = (uint32_t)bank << 16 | addr;
}
void cart_saveload(Cart *cart, StateStream *st);
