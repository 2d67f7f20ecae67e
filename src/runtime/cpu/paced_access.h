// Bus accesses that also charge the addressed region's time to the CPU's
// master clock, and the two write diagnostics (scoped write log, address
// notes with the post-mortem halt).
#pragma once
#include <cstdint>

#include "runtime/cpu/cpu_state.h"

// cpu_read8_paced, cpu_read16_paced, cpu_write8_paced, cpu_write16_paced:
// declared with the generated-code interface (cpu_state.h includes it).

// Write log: scopes opened by the recomp stack around chosen functions.
bool wlog_scope_available();
void wlog_scope_enter(const char *tag);
void wlog_scope_exit();

// Address notes.
void wlog_addr_lazy();
void wlog_addr_note_via(uint8_t bank, uint16_t addr, uint16_t value, int width, const char *via);
void wlog_addr_note_direct(uint32_t wram_offset, uint8_t value, const char *via);

// Called by cpu_write8/cpu_write16 for every write: the write-log line and the
// address note (one flag test each while the diagnostics are off).
void wlog_on_bus_write(uint8_t bank, uint16_t addr, uint16_t value, int width);
// Whether wlog_on_bus_write does nothing now (no scope logging, no address
// notes; reads the notes' switch on first use).
bool wlog_bus_writes_quiet();

// Drops all cached configuration so tests can change the environment.
void wlog_reset_for_tests();
