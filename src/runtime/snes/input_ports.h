// The two controller ports: serial reads of $4016/$4017 after a strobe, the
// automatic read at the start of vertical blank ($4218-$421F), and multitaps
// selected by the WRIO line.
#pragma once
#include <cstddef>
#include <cstdint>

struct Snes;
struct StateStream;

// 12-bit pad word in serial order: B Y Select Start Up Down Left Right A X L R.
typedef uint16_t PadState;

enum {
  kPadB = 1 << 0, kPadY = 1 << 1, kPadSelect = 1 << 2, kPadStart = 1 << 3,
  kPadUp = 1 << 4, kPadDown = 1 << 5, kPadLeft = 1 << 6, kPadRight = 1 << 7,
  kPadA = 1 << 8, kPadX = 1 << 9, kPadL = 1 << 10, kPadR = 1 << 11,
};

// Saved raw (58 bytes) as the port block of the machine state.
struct JoypadPorts {
  uint16_t pads[8];
  uint8_t connected[8];
  uint8_t multitap[2];
  uint8_t iobit[2];
  uint16_t latched[8];
  uint8_t bit_counters[4];  // port * 2 + (1 when the port's iobit is 0)
  uint16_t auto_words[4];   // JOY1, JOY2, JOY3, JOY4
  uint8_t auto_valid;
  uint8_t spare;
};
static_assert(sizeof(JoypadPorts) == 58, "port block is 58 bytes in the machine state");
static_assert(offsetof(JoypadPorts, connected) == 16 && offsetof(JoypadPorts, multitap) == 24 &&
              offsetof(JoypadPorts, iobit) == 26 && offsetof(JoypadPorts, latched) == 28 &&
              offsetof(JoypadPorts, bit_counters) == 44 && offsetof(JoypadPorts, auto_words) == 48 &&
              offsetof(JoypadPorts, auto_valid) == 56,
              "port block layout is the save-state format");

extern JoypadPorts g_jp;

void joypad_reset_state();
int joypad_player_count();
void joypad_set_pad(int pad, PadState word);
PadState joypad_get_pad(int pad);
void joypad_set_connected(int pad, bool connected);
bool joypad_get_connected(int pad);
void joypad_set_multitap(int port, bool on);
bool joypad_get_multitap(int port);
void joypad_write_strobe(Snes *snes, uint8_t value);
void joypad_write_iobit(Snes *snes, uint8_t value);
uint8_t joypad_read_iobit();
uint8_t joypad_read_port(Snes *snes, int port);
uint8_t joypad_read_serial(Snes *snes, int port);
void joypad_auto_read(Snes *snes);
uint8_t joypad_auto_read_reg_addr(Snes *snes, uint16_t addr);
uint16_t joypad_auto_read_word(uint16_t word);
uint8_t joypad_auto_read_reg(uint16_t word, int n);
void joypad_saveload(StateStream *st);
void *joypad_state_blob(size_t *size);
