// Presenting the finished picture and writing the machine's state to files
// for inspection: BMP picture dumps, the per-frame dumper behind
// "--framedump", and the complete state dump of the script commands.
#pragma once
#include <cstddef>
#include <cstdint>

struct Ppu;

extern uint8_t g_framedump_pixels;
extern uint32_t g_framedump_start;
extern uint32_t g_framedump_end;

int RtlWidescreenPresent(uint32_t *dst, uint32_t dst_pitch, const uint32_t *src, int src_width, int rows);
// Creates the dump folder (not its parents) and installs the WRAM callback;
// false with a line on standard error when the folder cannot be made or
// written to.
bool FrameDump_Init(const char *folder);
void FrameDump_Present(uint32_t frame, const uint32_t *pixels, uint32_t pitch, int width, int height);
void FrameDump_Ppu(uint32_t frame, const Ppu *ppu);
void framedump_callback(uint32_t frame, const uint8_t *wram);
// Per-frame dump files that could not be written whole since FrameDump_Init;
// the first one's path and errno go to `first` and `error_number` (either may
// be null).
uint32_t FrameDump_FailedWrites(char *first, size_t size, int *error_number);
int snes_state_dump(const char *folder, const char *prefix, const uint32_t *pixels, uint32_t pitch, int x_offset,
                    int height, uint32_t frame);
int write_fb_named(const char *folder, const char *prefix, const char *name, const uint32_t *pixels, uint32_t pitch,
                   int x_offset, int width, int height);
int write_blob(const char *folder, const char *prefix, const char *suffix, const void *bytes, size_t length);
// 32-bit top-down BMP of rows `pitch` bytes apart; false when the file fails.
bool write_bmp32(const char *path, const uint32_t *pixels, uint32_t pitch, int width, int rows);
