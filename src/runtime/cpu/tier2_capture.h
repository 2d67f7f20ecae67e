// Tier-2 discovery and coverage capture: the switch and the recording points
// the interpreter bridge calls. Capture stays off unless a title or the
// command line turns it on.
#pragma once
#include <cstdint>

extern uint8_t g_tier2_capture_active;

void tier2_capture_set_default_enabled(int on);
int tier2_capture_enabled(void);
void tier2_capture_configure(int exposed, int configured, int command_line);
// Nonzero when the host offers coverage capture to the player.
int tier2_capture_exposed(void);
// Records whether the mod selection asks for capture (nonzero = yes) and
// answers whether capture is on afterwards.
int tier2_capture_set_selection(int selection);
// Where the current setting came from: "default", "mod", "config" or "launch".
const char *tier2_capture_setting_source(void);
void tier2_capture_instruction(uint32_t pc24, uint8_t mode_bits, uint8_t e, int cycles);
void tier2_record(uint32_t from_pc24, uint32_t target_pc24, uint8_t mode_bits, uint8_t kind);
void tier2_capture_flush(void);
void Tier2CoverageWriteDefaultManifest(const char *title);
void Tier2CoverageTick(void);
