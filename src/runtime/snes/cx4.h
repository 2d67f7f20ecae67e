// CX4 coprocessor (HG51B S169): a 24-bit processor running programs from a
// two-page instruction cache filled from cartridge ROM, with 3 KB of data
// RAM shared with the main CPU, a 1024-entry data ROM computed from closed
// forms, DMA, and an interrupt to the main CPU when it halts.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;

// Saved raw in machine states: the layout is a state format.
struct Cx4Regs {
  uint16_t pb;  // program bank, 15 bits
  uint8_t pc;
  uint8_t n, z, c, v, i;
  uint32_t a;  // 24 bits
  uint16_t p;  // page register, 15 bits
  uint8_t reserved14[2];
  uint64_t mul;  // 48 bits
  uint32_t mdr, rom, ram, mar, dpr;
  uint32_t gpr[16];
  uint8_t reserved108[4];
};
static_assert(sizeof(Cx4Regs) == 112 && offsetof(Cx4Regs, a) == 8 && offsetof(Cx4Regs, mul) == 16 &&
                  offsetof(Cx4Regs, dpr) == 40 && offsetof(Cx4Regs, gpr) == 44,
              "the CX4 register block is a state format");

struct Cx4Io {
  uint8_t lock, halt, irq_disabled, single_rom;
  uint8_t vectors[32];
  uint8_t rom_wait, ram_wait;
  uint8_t suspend_active, suspend_length;
  uint8_t cache_load, cache_page, page_lock[2];
  uint32_t page_addr[2];
  uint32_t cache_base;
  uint16_t start_pb;
  uint8_t start_pc;
  uint8_t reserved59;
  uint8_t dma_active;
  uint8_t reserved61[3];
  uint32_t dma_source, dma_target;
  uint16_t dma_length;
  uint8_t reserved74[2];
  uint8_t bus_active, bus_read, bus_write, bus_countdown;
  uint32_t bus_address;
};
static_assert(sizeof(Cx4Io) == 84 && offsetof(Cx4Io, rom_wait) == 36 && offsetof(Cx4Io, page_addr) == 44 &&
                  offsetof(Cx4Io, start_pb) == 56 && offsetof(Cx4Io, dma_source) == 64 &&
                  offsetof(Cx4Io, bus_active) == 76 && offsetof(Cx4Io, bus_address) == 80,
              "the CX4 I/O block is a state format");

struct Cx4RunStart {
  uint32_t sequence;
  uint16_t pb;
  uint8_t pc;
  uint8_t reserved;
  uint32_t cache_base;
};

enum { kCx4RunRing = 4096 };

struct Cx4 {
  uint16_t cache[2][256];
  uint32_t data_rom[1024];
  uint8_t data_ram[3072];
  Cx4Regs r;
  Cx4Io io;
  uint32_t stack[8];
  uint8_t *rom;
  uint32_t rom_size;
  uint8_t *ram;
  uint32_t ram_size;
  uint8_t irq;
  uint32_t data_rom_ready;
  uint64_t last_clock;
  int64_t budget;  // CX4 cycles
  uint32_t remainder;
  uint32_t running;
  Cx4RunStart runs[kCx4RunRing];
  uint32_t run_count;
  uint64_t instructions;
  uint32_t rdrom_reads;
  uint32_t warned_before_ready;
  uint8_t rdrom_map[128];
  uint32_t rdrom_blocks[4];
  uint32_t rdrom_min, rdrom_max, rdrom_any;
};

// Null when the CX4 cannot be created; the cartridge then refuses the board.
Cx4 *cx4_create(uint8_t *rom, uint32_t rom_size, uint8_t *ram, uint32_t ram_size);
// Computes the data ROM and cross-checks it with a dump when one is found
// (cart_path: the cartridge's file, or null). 1 for every CX4.
int cx4_load_firmware(Cx4 *cx4, const char *cart_path);
void cx4_synthesize_data_rom(Cx4 *cx4);
// 1 when the file holds 3072 bytes (the table then follows the file where
// they differ), 0 when it cannot be used.
int cx4_verify_against_file(Cx4 *cx4, const char *path);
int cx4_firmware_loaded(Cx4 *cx4);
void cx4_reset(Cx4 *cx4);
void cx4_destroy(Cx4 *cx4);
void cx4_sync(Cx4 *cx4, uint64_t master_clock);
uint8_t cx4_read(Cx4 *cx4, uint16_t addr);
void cx4_write(Cx4 *cx4, uint16_t addr, uint8_t value);
uint8_t *cx4_ram_ptr(Cx4 *cx4, uint16_t addr);
bool cx4_owns_bus(Cx4 *cx4);
uint8_t cx4_read_vector_override(Cx4 *cx4, uint16_t addr);
bool cx4_irq_pending(Cx4 *cx4);
void cx4_irq_acknowledge(Cx4 *cx4);
bool cx4_locked(Cx4 *cx4);
// Fails (false) on a missing stream or a state with impossible flag bytes or
// cache page; nothing of such a state is taken.
bool cx4_saveload(Cx4 *cx4, StateStream *st);
bool cx4_saveload_clock(Cx4 *cx4, StateStream *st);

// The HG51B's own view, for tests and diagnostics.
uint8_t cx4_io_read(Cx4 *cx4, uint16_t addr);
void cx4_io_write(Cx4 *cx4, uint16_t addr, uint8_t value);
uint8_t cx4_bus_read(Cx4 *cx4, uint32_t addr);
void cx4_bus_write(Cx4 *cx4, uint32_t addr, uint8_t value);
uint32_t cx4_read_register(Cx4 *cx4, uint8_t n);
void cx4_write_register(Cx4 *cx4, uint8_t n, uint32_t value);
void cx4_execute(Cx4 *cx4);

// Statistics.
uint32_t cx4_run_ring_count(Cx4 *cx4);
int cx4_run_ring_copy(Cx4 *cx4, Cx4RunStart *out, int n);
uint64_t cx4_instructions_executed(Cx4 *cx4);
uint32_t cx4_rdrom_hits(Cx4 *cx4);
uint32_t cx4_rdrom_block_hits(Cx4 *cx4, int block);
uint32_t cx4_rdrom_distinct(Cx4 *cx4);
void cx4_rdrom_index_range(Cx4 *cx4, uint32_t *smallest, uint32_t *largest);
