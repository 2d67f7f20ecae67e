// The title's frame driver: runs the guest to the start of line 225 with NMI
// and IRQ handlers as interrupt runs, then draws the frame line by line
// from the raster recorder.
#pragma once
#include <cstdint>

struct Ppu;

typedef void (*BeamLineObserver)(Ppu *ppu, int line, void *user);

void snes_beam_frame_driver_run_frame(void);
void snes_beam_frame_driver_draw_ppu_frame(void);
void snes_beam_frame_driver_draw_ppu_frame_observed(BeamLineObserver observer, void *user);
void snes_beam_frame_driver_reset(void);
void snes_beam_frame_driver_state_loaded(uint32_t pc24);
uint32_t snes_beam_frame_driver_resume_pc(void);
bool snes_beam_frame_driver_wai_halted(void);
// Puts back a wait in WAI that a restored execution state carried.
void snes_beam_frame_driver_set_wai_halted(bool halted);

// Pushes an interrupt frame returning to resume_pc, interprets the handler
// with the deadline set, and returns the bridge's resume PC (0 for none).
uint32_t run_interrupt(uint32_t handler_pc24, uint64_t deadline, uint32_t resume_pc);
// Interrupt frame on the guest stack: return bank, address high, low, P.
void cpu_push_interrupt_frame_at(uint32_t return_pc24);
