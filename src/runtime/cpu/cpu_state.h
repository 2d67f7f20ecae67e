// The main CPU's register file and the guest memory bus that compiled code
// and the interpreter bridge use to reach the console's 24-bit address space.
#pragma once
#include <cstddef>
#include <cstdint>

// CpuState itself: its bytes up to the stop flag are a file format.
#include "runtime/cpu/cpu_regs.h"
#include "runtime/cpu/generated_abi.h"  // the bus accesses, with C linkage
enum { kCpuStateImageBytes = 56 };
static_assert(sizeof(CpuState) == 64 && offsetof(CpuState, stopped) == kCpuStateImageBytes,
              "the execution state saves CpuState raw up to the stop flag");
static_assert(offsetof(CpuState, DB) == 10 && offsetof(CpuState, P) == 13, "CpuState layout");
static_assert(offsetof(CpuState, open_bus) == 23 && offsetof(CpuState, ram) == 24, "CpuState layout");
static_assert(offsetof(CpuState, cycles) == 32 && offsetof(CpuState, synced_master) == 48, "CpuState layout");

// A far pointer as compiled code keeps it in guest memory.
struct __attribute__((packed)) LongPtr {
  uint16_t addr;
  uint8_t bank;
};
static_assert(sizeof(LongPtr) == 3, "a far pointer is three guest bytes");

typedef void (*CpuStageWindowStoreHook)(uint32_t wram_offset, uint32_t interp_pc);

extern CpuState g_cpu;
extern uint8_t g_ram[0x20000];
extern uint8_t *g_sram;
extern uint32_t g_sram_size;
extern uint8_t *g_rom;
extern uint8_t g_memsel;
extern uint8_t g_corvane_last_hdmaen;
extern uint64_t g_main_cpu_cycles_estimate;
extern uint64_t g_apu_pace_cycles_estimate;
extern bool g_fail;
extern CpuStageWindowStoreHook g_stage_window_store_hook;
extern uint32_t g_interp816_cur_pc;

void cpu_state_init(CpuState *cpu, uint8_t *ram);


// Master clocks of one access to the address.
// Inline: the interpreter charges it on every bus access.
inline int cpu_region_speed(uint32_t addr24) {
  uint8_t bank = (uint8_t)(addr24 >> 16);
  uint16_t addr = (uint16_t)addr24;
  if (bank >= 0x40 && bank <= 0x7F) return 8;
  if (bank >= 0xC0) return g_memsel ? 6 : 8;
  if (addr & 0x8000) return (bank & 0x80) && g_memsel ? 6 : 8;
  if (addr < 0x2000) return 8;
  if (addr < 0x4000) return 6;
  if (addr < 0x4200) return 12;
  if (addr < 0x6000) return 6;
  return 8;
}
// SRAM offset of a guest address for the current cartridge, or -1. The same
// decoder serves the guest bus and the cartridge's own bus (DMA).
int32_t cpu_sram_offset(uint8_t bank, uint16_t addr);

uint8_t *RomPtr(uint32_t addr24);
uint8_t *IndirPtr_Slow(const LongPtr *p, uint16_t offs);

void WriteReg(uint16_t addr, uint8_t value);
uint8_t ReadRegOpenBus(uint16_t addr, uint8_t open_bus);
// A read of the picture unit's products and beam counters ($2134-$2137,
// $213C-$213F) or of the CPU's status and arithmetic registers
// ($4210-$4217) from a low bank: the same result and effects as cpu_read8,
// straight to the register.
uint8_t cpu_read_status_reg(CpuState *cpu, uint8_t bank, uint16_t addr);
uint8_t ReadReg(uint16_t addr);
uint16_t ReadRegWord(uint16_t addr);
void WriteRegWord(uint16_t addr, uint16_t value);

void recomp_write_internal_reg(uint16_t addr, uint8_t value);
uint8_t recomp_read_internal_reg(uint16_t addr);

void cpu_set_stage_window_store_hook(CpuStageWindowStoreHook hook);

void *MemCpy(void *dst, const void *src, int len);
int Unreachable();
void cpu_dbg_funcname();
