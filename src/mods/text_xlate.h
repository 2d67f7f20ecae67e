// The text translation engine: reads a translation table (its own small
// line-oriented format) and, once per emulated frame, writes the chosen
// language's bytes into the cartridge image, work RAM and video RAM wherever
// memory still holds a known version of a translatable run. One file-local
// state, no locks: everything runs on the emulation thread.
#pragma once
#include <cstddef>
#include <cstdint>

// A table holds a game's text in a few languages: a few megabytes; a larger
// file is refused unread.
constexpr size_t kTextXlateTableMaxBytes = 64u << 20;

extern "C" {

// Resets the engine, stores the path and the language (NULL or "" means
// "off") and reads the table: 1 when read to its end, else 0 with the last
// error set.
int snes_text_xlate_init_c(const char *table_path, const char *language);
// Takes effect at the next frame step (ROM runs rewritten once, VRAM runs
// looked at again).
void snes_text_xlate_set_language_c(const char *language);
// The selected language, or "off" without a table; truncated to size - 1.
void snes_text_xlate_identity_c(char *out, int size);
void snes_text_xlate_shutdown_c(void);
void snes_text_xlate_on_frame_c(void);
// After every VRAM data-port write: marks VRAM changed while a table is
// loaded, so the next frame step looks at the VRAM runs again.
void snes_text_xlate_on_vram_write_c(uint32_t word_address);
// 1 while snes_text_xlate_on_vram_write_c marks anything (a table is loaded).
int snes_text_xlate_follows_vram_c(void);
const char *snes_text_xlate_last_error_c(void);
// "stats" (also for NULL) as one JSON object; returns the length the full
// answer needs, as snprintf does, or 0 for a NULL buffer or size 0.
int snes_text_xlate_debug_json_c(const char *command, char *out, unsigned size);

}  // extern "C"
