// The generic frame driver for game variants without a driver of their own:
// a fixed 357368-clock frame, optional boot pokes and entry point, a simple
// built-in HDMA and a V-IRQ delivered while drawing.
#pragma once
#include <cstdint>

struct DmaChannel;
struct GameInfo;

struct FrameBootPoke {
  uint32_t addr;  // low 24 bits used
  uint8_t value;
};

struct FrameBootPolicy {
  FrameBootPoke pokes[8];
  uint32_t poke_count;  // at most 8
  uint32_t entry_pc;    // 0 keeps the reset vector
};

struct SimpleHdma {
  const uint8_t *table;     // null = inactive
  const uint8_t *indirect;
  uint8_t line_counter;     // bit 7 repeat, bits 0-6 lines
  uint8_t control;          // bit 6 indirect, bits 0-2 mode
  uint8_t b_reg;
  uint8_t ind_bank;
};

void snes_generic_frame_driver_set_boot_policy(const FrameBootPolicy *policy);
FrameBootPolicy snes_generic_frame_driver_boot_policy(void);
void snes_generic_frame_driver_run_frame(void);
void snes_generic_frame_driver_draw_ppu_frame(void);
void snes_generic_frame_driver_reset(void);
const GameInfo *snes_generic_frame_driver_game_info(const char *name);

void SimpleHdma_Init(SimpleHdma *h, const DmaChannel *ch);
uint8_t *SimpleHdma_GetPtr(uint32_t addr24);
void SimpleHdma_DoLine(SimpleHdma *h);
