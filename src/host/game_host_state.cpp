/*
 * Holds the host state taken from the title's descriptor at start-up. game_host_check refuses a
 * descriptor without a display name or game info. game_host_adopt then fills the window and
 * launcher titles, the simulation rate and the frame size, using a fallback for each unset field.
 * game_host_parse_identity turns the descriptor's hexadecimal SHA-256 and CRC-32 texts into bytes.
 * The widescreen and window-size helpers compute from a descriptor and a frame width without
 * touching the globals.
 */
#include "host/game_host_state.h"

#include <cstdio>
#include <cstring>

#include "platform/switches.h"

const GameHostDescriptor *g_game;
char g_window_title[128];
char g_launcher_title[160];
double g_simulation_hz = kDefaultSimulationHz;
// These defaults hold until game_host_adopt runs, and again whenever a descriptor leaves the size
// unset.
int g_snes_width = 256, g_snes_height = 224;
int g_ws_extra;
bool g_ws_active;
uint8_t g_rom_sha256[32];
uint32_t g_rom_crc32;
bool g_rom_identity_ok;

bool game_host_check(const GameHostDescriptor *desc) {
  if (!desc || !desc->game_info || !desc->display_name) {
    fprintf(stderr, "corvane_desktop_main: descriptor needs display_name and game_info\n");
    return false;
  }
  return true;
}

void game_host_adopt(const GameHostDescriptor *desc) {
  // desc and its display_name are dereferenced without a check, so game_host_check must have
  // accepted the descriptor first.
  g_game = desc;
  switch_set_title_prefix(desc->env_prefix);
  if (desc->window_title && *desc->window_title)
    snprintf(g_window_title, sizeof(g_window_title), "%s", desc->window_title);
  else
    snprintf(g_window_title, sizeof(g_window_title), "%s (Recompiled)", desc->display_name);
  if (desc->launcher_title && *desc->launcher_title)
    snprintf(g_launcher_title, sizeof(g_launcher_title), "%s", desc->launcher_title);
  else
    snprintf(g_launcher_title, sizeof(g_launcher_title), "%s \xE2\x80\x94 Launcher", desc->display_name);
  // Zero or negative descriptor values mean unset and fall back to the defaults: frame_width 0
  // gives 256, and simulation_hz 0 gives kDefaultSimulationHz.
  g_simulation_hz = desc->simulation_hz > 0 ? desc->simulation_hz : kDefaultSimulationHz;
  g_snes_width = desc->frame_width > 0 ? desc->frame_width : 256;
  g_snes_height = desc->frame_height > 0 ? desc->frame_height : 224;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

static bool all_hex(const char *s, size_t len) {
  // strlen must equal the expected length exactly, so a 63- or 65-character hash fails before any
  // digit is checked.
  if (!s || strlen(s) != len)
    return false;
  for (size_t i = 0; i < len; i++)
    if (hex_digit(s[i]) < 0)
      return false;
  return true;
}

bool game_host_parse_identity(const GameHostDescriptor *desc) {
  // Cleared first so any failure leaves the flag false; g_rom_sha256 and g_rom_crc32 keep their
  // earlier contents then.
  g_rom_identity_ok = false;
  if (!desc || !all_hex(desc->rom_sha256, 64) || !all_hex(desc->rom_crc32, 8))
    return false;
  for (int i = 0; i < 32; i++)
    g_rom_sha256[i] = (uint8_t)(hex_digit(desc->rom_sha256[2 * i]) << 4 | hex_digit(desc->rom_sha256[2 * i + 1]));
  uint32_t crc = 0;
  for (int i = 0; i < 8; i++)
    crc = crc << 4 | (uint32_t)hex_digit(desc->rom_crc32[i]);
  g_rom_crc32 = crc;
  g_rom_identity_ok = true;
  return true;
}

int game_host_ws_extra(const GameHostDescriptor *desc, int frame_width) {
  if (!desc || !desc->widescreen)
    return 0;
  // For a 400-column frame this gives (400 - 256) / 2 = 72 extra columns on each side.
  return (frame_width - 256) / 2;
}

int game_host_window_base_width(const GameHostDescriptor *desc, int frame_width) {
  if (desc && desc->window_base_width)
    return desc->window_base_width(frame_width);
  // The default widens the frame by 5/4, rounded: 256 gives (1280 + 2) / 4 = 320.
  return (frame_width * 5 + 2) / 4;
}

int game_host_window_base_height(const GameHostDescriptor *desc) {
  if (desc && desc->window_base_height)
    return desc->window_base_height();
  return 240;
}
