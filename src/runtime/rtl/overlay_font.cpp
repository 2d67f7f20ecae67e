// The built-in 8 x 8 fonts, drawn for this program (no outside origin) and
// kept as pictures so a reader can check each glyph: "#" is a set pixel, the
// first character of a row its leftmost pixel (bit 0 of the row's byte).
#include "runtime/rtl/overlay.h"

#include <array>

namespace {

constexpr const char *kArt[95 * 8] = {
#include "runtime/rtl/overlay_font_art.inc"
};

constexpr std::array<std::array<uint8_t, 8>, 95> pack() {
  std::array<std::array<uint8_t, 8>, 95> out{};
  for (int g = 0; g < 95; g++) {
    for (int r = 0; r < 8; r++) {
      uint8_t bits = 0;
      for (int c = 0; c < 8; c++)
        if (kArt[g * 8 + r][c] == '#') bits |= (uint8_t)(1u << c);
      out[g][r] = bits;
    }
  }
  return out;
}

constexpr std::array<std::array<uint8_t, 8>, 95> kPacked = pack();

}  // namespace

// Both tables are constant-initialised from the pictures above; FONT8 is the
// upper-case half.
#define G(g) \
  { kPacked[g][0], kPacked[g][1], kPacked[g][2], kPacked[g][3], kPacked[g][4], kPacked[g][5], kPacked[g][6], kPacked[g][7] }
const uint8_t FONT8X8[95][8] = {
    G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(9),
    G(10), G(11), G(12), G(13), G(14), G(15), G(16), G(17), G(18), G(19),
    G(20), G(21), G(22), G(23), G(24), G(25), G(26), G(27), G(28), G(29),
    G(30), G(31), G(32), G(33), G(34), G(35), G(36), G(37), G(38), G(39),
    G(40), G(41), G(42), G(43), G(44), G(45), G(46), G(47), G(48), G(49),
    G(50), G(51), G(52), G(53), G(54), G(55), G(56), G(57), G(58), G(59),
    G(60), G(61), G(62), G(63), G(64), G(65), G(66), G(67), G(68), G(69),
    G(70), G(71), G(72), G(73), G(74), G(75), G(76), G(77), G(78), G(79),
    G(80), G(81), G(82), G(83), G(84), G(85), G(86), G(87), G(88), G(89),
    G(90), G(91), G(92), G(93), G(94),
};

const uint8_t FONT8[59][8] = {
    G(0), G(1), G(2), G(3), G(4), G(5), G(6), G(7), G(8), G(9),
    G(10), G(11), G(12), G(13), G(14), G(15), G(16), G(17), G(18), G(19),
    G(20), G(21), G(22), G(23), G(24), G(25), G(26), G(27), G(28), G(29),
    G(30), G(31), G(32), G(33), G(34), G(35), G(36), G(37), G(38), G(39),
    G(40), G(41), G(42), G(43), G(44), G(45), G(46), G(47), G(48), G(49),
    G(50), G(51), G(52), G(53), G(54), G(55), G(56), G(57), G(58),
};
#undef G
