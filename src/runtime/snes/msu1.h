// The MSU-1 expansion on top of host files: a read-only data file
// "<base>.msu" and streamed 44.1 kHz stereo tracks "<base>-<n>.pcm" with an
// optional "MSU1" + loop-point header, mixed into the host audio.
#pragma once
#include <cstdint>
#include <string>

// Resolves a track path; true with a NUL-terminated, non-empty path.
typedef bool (*Msu1TrackResolver)(void *ctx, const char *base, uint16_t track, char *out,
                                  unsigned out_size);
enum { kMsu1ResolverBufSize = 1056 };

// Starts from the pack the mod commit handed over (an empty one leaves the
// MSU-1 off), else from "CORVANE_MSU1": "1", "on", "auto" or "true" take the
// media beside the cartridge, any other text is the media path. Returns
// whether the MSU-1 is enabled.
bool msu1_init();
// The mod commit's choice: a pack path, or null/empty for none. Safe to call
// while the audio thread runs.
void msu1_set_pack(const char *path);
// True once a pack was handed over (with it in *pack when given).
bool msu1_pack_handed_over(std::string *pack);
void msu1_set_rom_path(const char *path);
void msu1_set_track_resolver(Msu1TrackResolver fn, void *ctx);
bool msu1_enabled();
uint8_t msu1_read(uint32_t adr);
void msu1_write(uint32_t adr, uint8_t val);
// Adds the playing track into n interleaved stereo frames at the host rate.
void msu1_mix(int16_t *frames, int n);
// Closes the files and clears the state (tests and shutdown).
void msu1_shutdown();
// The base in use, empty when none (diagnostics and tests).
const char *msu1_base();
