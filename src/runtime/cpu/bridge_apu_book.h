// The run loop's booking of audio-unit time (bridge_apu_book) has a fast path
// for the common case; this is the full path it falls back to, which gives the
// same results in every state (a test compares the two).
#pragma once

struct CpuState;

// Books the pending master clocks as the flush would, without running the
// audio unit: its owed cycles wait for the next settle.
void bridge_apu_book_full(CpuState *cpu);
