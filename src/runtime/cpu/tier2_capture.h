// Tier-2 discovery and coverage capture: the switch and the recording points
// the interpreter bridge calls. Capture stays off unless a title or the
// command line turns it on.
#pragma once
#include <cstdint>

extern uint8_t g_tier2_capture_active;

void tier2_capture_set_default_enabled(int on);
int tier2_capture_enabled(void);
void tier2_capture_configure(int exposed, int configured, int command_line);
void tier2_capture_instruction(uint32_t pc24, uint8_t mode_bits, uint8_t e, int cycles);
void tier2_record(uint32_t from_pc24, uint32_t target_pc24, uint8_t mode_bits, uint8_t kind);
void tier2_capture_flush(void);
void Tier2CoverageWriteDefaultManifest(const char *title);
void Tier2CoverageTick(void);
