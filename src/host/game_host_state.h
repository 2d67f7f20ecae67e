// What the desktop host derives from the title's descriptor at start-up: the
// descriptor in use, the window texts, the rate, the frame size and the
// expected cartridge identity.
#pragma once
#include <cstdint>

#include "title/game_host.h"

// The descriptor in use (null until the desktop host accepted one).
extern const GameHostDescriptor *g_game;

// Host state derived from the descriptor at start-up.
extern char g_window_title[128];
extern char g_launcher_title[160];
extern double g_simulation_hz;
extern int g_snes_width, g_snes_height;
extern int g_ws_extra;
extern bool g_ws_active;
extern uint8_t g_rom_sha256[32];
extern uint32_t g_rom_crc32;
extern bool g_rom_identity_ok;

constexpr double kDefaultSimulationHz = 60.098811862;

// Checks the descriptor; false (with the message on standard error) when it
// lacks the name or the game information.
bool game_host_check(const GameHostDescriptor *desc);
// Takes the descriptor: titles, rate and frame size from it.
void game_host_adopt(const GameHostDescriptor *desc);
// Parses the expected identity into g_rom_sha256 / g_rom_crc32 and sets
// g_rom_identity_ok (both texts of exact length and all hexadecimal).
bool game_host_parse_identity(const GameHostDescriptor *desc);
// Extra columns per side for a frame width (0 without widescreen).
int game_host_ws_extra(const GameHostDescriptor *desc, int frame_width);
// Window width at scale 1 for a frame width (the title's hook or the default).
int game_host_window_base_width(const GameHostDescriptor *desc, int frame_width);
int game_host_window_base_height(const GameHostDescriptor *desc);
