// Controller ports: strobe latch, serial reads, multitaps and the automatic
// read at the start of vertical blank.
#include "runtime/snes/input_ports.h"

#include <cstring>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/snes.h"

// The single port state every function here reads and writes; joypad_saveload and
// joypad_state_blob hand it out raw, so its fields must stay plain data.
JoypadPorts g_jp;

static void mark_connected(int count) {
  for (int i = 0; i < count && i < 8; i++) g_jp.connected[i] = 1;
}

// Clears everything except the two multitap switches, then marks the first joypad_player_count()
// pads connected.
void joypad_reset_state() {
  uint8_t tap0 = g_jp.multitap[0], tap1 = g_jp.multitap[1];
  memset(&g_jp, 0, sizeof(g_jp));
  g_jp.multitap[0] = tap0;
  g_jp.multitap[1] = tap1;
  mark_connected(joypad_player_count());
}

// Port 1 or 2 alone gives one pad; a multitap adds four pads in place of the one it replaces, so
// no taps give 2, one tap gives 5 and two give 8.
int joypad_player_count() {
  int taps = (g_jp.multitap[0] ? 1 : 0) + (g_jp.multitap[1] ? 1 : 0);
  return taps == 0 ? 2 : (taps == 1 ? 5 : 8);
}

void joypad_set_pad(int pad, PadState word) {
  if (pad >= 0 && pad < 8) g_jp.pads[pad] = word & 0x0FFF;
}

PadState joypad_get_pad(int pad) { return (pad >= 0 && pad < 8) ? g_jp.pads[pad] : 0; }

void joypad_set_connected(int pad, bool connected) {
  if (pad >= 0 && pad < 8) g_jp.connected[pad] = connected ? 1 : 0;
}

bool joypad_get_connected(int pad) { return pad >= 0 && pad < 8 && g_jp.connected[pad]; }

// Only a change of setting re-marks the pads the new player count reaches.
void joypad_set_multitap(int port, bool on) {
  if (port < 0 || port > 1) return;
  if ((g_jp.multitap[port] != 0) == on) return;
  g_jp.multitap[port] = on ? 1 : 0;
  mark_connected(joypad_player_count());
}

bool joypad_get_multitap(int port) { return port >= 0 && port <= 1 && g_jp.multitap[port]; }

static bool any_multitap() { return g_jp.multitap[0] || g_jp.multitap[1]; }

// First pad of port 2: pad 1 alone, pad 4 when port 1 carries a multitap.
static int port2_base() { return g_jp.multitap[0] ? 4 : 1; }

// Without a multitap the two pads are refreshed from the console's live pad words; with one, the
// pads set through joypad_set_pad are latched as they stand. All eight pads are latched and every
// shift counter restarts.
static void latch(Snes *snes) {
  if (!any_multitap()) {
    g_jp.pads[0] = snes->pad_current[0] & 0x0FFF;
    g_jp.pads[1] = snes->pad_current[1] & 0x0FFF;
  }
  memcpy(g_jp.latched, g_jp.pads, sizeof(g_jp.latched));
  memset(g_jp.bit_counters, 0, sizeof(g_jp.bit_counters));
  snes->pad_latched[0] = g_jp.pads[0];
  snes->pad_latched[1] = g_jp.pads[1];
  snes->serial_index[0] = snes->serial_index[1] = 0;
}

void joypad_write_strobe(Snes *snes, uint8_t value) {
  // The falling edge latches once more, so a strobe pulse always ends latched.
  if ((value & 1) || snes->joy_strobe) latch(snes);
  snes->joy_strobe = value & 1;
}

void joypad_write_iobit(Snes *snes, uint8_t value) {
  (void)snes;
  g_jp.iobit[0] = (value >> 6) & 1;
  g_jp.iobit[1] = (value >> 7) & 1;
}

uint8_t joypad_read_iobit() { return (uint8_t)((g_jp.iobit[1] ? 0x80 : 0) | (g_jp.iobit[0] ? 0x40 : 0)); }

// The counter for the pad pair that iobit selects; for example, port 1 with iobit 0 uses counter
// 3.
static int counter_index(int port) { return port * 2 + (g_jp.iobit[port] ? 0 : 1); }

static void count_bit(uint8_t *counter) {
  if (*counter < 255) (*counter)++;
}

// On an invalid port or a missing console, 1 is returned.
uint8_t joypad_read_port(Snes *snes, int port) {
  if (!snes || port < 0 || port > 1) return 1;
  if (!g_jp.multitap[port]) {
    int pad = port == 1 ? port2_base() : 0;
    // While the strobe is high the pad is not shifted, so every read gives its live first bit.
    if (snes->joy_strobe) {
      uint16_t word = any_multitap() ? g_jp.pads[pad] : snes->pad_current[port];
      return word & 1;
    }
    uint8_t *c = &g_jp.bit_counters[port * 2];
    // After 16 shifts the line reads 1, and the counter stops at 255 rather than wrapping back
    // into the pad bits.
    uint8_t d0 = *c < 16 ? (g_jp.latched[pad] >> *c) & 1 : 1;
    count_bit(c);
    if (snes->serial_index[port] < 16) snes->serial_index[port]++;
    return d0;
  }
  if (snes->joy_strobe) return 2;
  int base = port == 0 ? 0 : port2_base();
  // iobit 1 selects the first pair of the tap and iobit 0 the second; with taps on both ports,
  // port 2 with iobit 0 reads pads 6 and 7.
  int first = base + (g_jp.iobit[port] ? 0 : 2);
  uint8_t *c = &g_jp.bit_counters[counter_index(port)];
  uint8_t d0, d1;
  if (*c < 16) {
    d0 = (g_jp.latched[first] >> *c) & 1;
    d1 = (g_jp.latched[first + 1] >> *c) & 1;
  } else if (*c == 16) {
    d0 = g_jp.connected[first] ? 1 : 0;
    d1 = g_jp.connected[first + 1] ? 1 : 0;
  } else {
    d0 = d1 = 1;
  }
  count_bit(c);
  return (uint8_t)(d1 << 1 | d0);
}

uint8_t joypad_read_serial(Snes *snes, int port) { return joypad_read_port(snes, port) & 1; }

void joypad_auto_read(Snes *snes) {
  if (!snes) return;
  latch(snes);
  if (g_jp.multitap[0]) {
    int first = g_jp.iobit[0] ? 0 : 2;
    g_jp.auto_words[0] = joypad_auto_read_word(g_jp.latched[first]);
    g_jp.auto_words[2] = joypad_auto_read_word(g_jp.latched[first + 1]);
    // The selected pair's counter is set to 16, so serial reads after the automatic read continue
    // past the 16 bits.
    g_jp.bit_counters[counter_index(0)] = 16;
  } else {
    g_jp.auto_words[0] = joypad_auto_read_word(g_jp.latched[0]);
    g_jp.auto_words[2] = 0;
    g_jp.bit_counters[0] = 16;
  }
  int base = port2_base();
  if (g_jp.multitap[1]) {
    int first = base + (g_jp.iobit[1] ? 0 : 2);
    g_jp.auto_words[1] = joypad_auto_read_word(g_jp.latched[first]);
    g_jp.auto_words[3] = joypad_auto_read_word(g_jp.latched[first + 1]);
    g_jp.bit_counters[counter_index(1)] = 16;
  } else {
    g_jp.auto_words[1] = joypad_auto_read_word(g_jp.latched[base]);
    g_jp.auto_words[3] = 0;
    g_jp.bit_counters[2] = 16;
  }
  // Only the selected pair's counter is moved; the other pair's counter keeps its count from
  // before the latch.
  snes->serial_index[0] = snes->serial_index[1] = 16;
  g_jp.auto_valid = 1;
}

uint8_t joypad_auto_read_reg_addr(Snes *snes, uint16_t addr) {
  if (addr < 0x4218 || addr > 0x421F) return 0;
  // Each register is a word split low then high; $421B gives reg 1 with hi 1.
  int reg = (addr - 0x4218) >> 1, hi = addr & 1;
  if (any_multitap()) return g_jp.auto_valid ? (uint8_t)(g_jp.auto_words[reg] >> (hi * 8)) : 0;
  // Without multitaps the registers follow the live pads, so a pad change made
  // after the vertical-blank read still shows.
  if (!snes || reg >= 2) return 0;
  return joypad_auto_read_reg(snes->pad_current[reg], hi);
}

uint16_t joypad_auto_read_word(uint16_t word) { return SwapInputBits(word); }

uint8_t joypad_auto_read_reg(uint16_t word, int n) {
  uint16_t r = joypad_auto_read_word(word);
  return (uint8_t)((n & 1) ? r >> 8 : r);
}

void joypad_saveload(StateStream *st) {
  if (st) state_transfer(st, &g_jp, sizeof(g_jp));
}

// Returns the live port state, not a copy, with its size in bytes.
void *joypad_state_blob(size_t *size) {
  if (size) *size = sizeof(g_jp);
  return &g_jp;
}
