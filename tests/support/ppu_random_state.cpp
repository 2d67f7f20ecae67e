/*
 * Fills a picture processor with random memory and registers, taking every value from the caller's
 * generator in a fixed order so one seed replays one state. The registers are reset to their
 * defaults first, and each is then masked to the bits it keeps.
 */
#include "support/ppu_random_state.h"

#include "runtime/ppu/ppu.h"

namespace testsupport {

void ppu_random_state(Ppu *ppu, std::mt19937 &rng, int mode, const PpuRandomOptions &options) {
  auto byte = [&] { return static_cast<uint8_t>(rng()); };
  for (uint16_t &v : ppu->vram) v = static_cast<uint16_t>(rng());
  for (uint16_t &c : ppu->cgram) c = static_cast<uint16_t>(rng());
  for (uint16_t &o : ppu->oam) o = static_cast<uint16_t>(rng());
  for (uint8_t &h : ppu->high_oam) h = byte();
  PpuRegisters &r = ppu->reg;
  // The reset keeps registers that are not set below at their defaults, not left over from the
  // previous state.
  r = PpuRegisters{};
  r.inidisp = byte();
  // The extra draw happens only when forced_blank is on, so turning the option on shifts every
  // later value.
  r.inidisp &= options.forced_blank && rng() % 8 == 0 ? 0x8F : 0x0F;
  r.obsel = byte();
  r.oamaddl = byte();
  r.oamaddh = byte() & 0x81;
  // The low three bits hold the mode, so mode is expected to be 0 to 7.
  r.bgmode = static_cast<uint8_t>((byte() & 0xF8) | mode);
  if (options.mosaic)
    r.mosaic = rng() % 2 ? byte() : 0;
  for (uint8_t &sc : r.bgsc) sc = byte();
  r.bg12nba = byte();
  r.bg34nba = byte();
  r.m7sel = byte() & 0xC3;
  r.setini = byte() & 0x4B;
  for (int i = 0; i < 4; i++) {
    r.bg_hofs[i] = rng() & 0x3FF;
    r.bg_vofs[i] = rng() & 0x3FF;
    // Signed values from -0x200 to 0x1FF.
    r.m7[i] = static_cast<int16_t>(rng() % 0x400 - 0x200);
  }
  r.m7x = rng() & 0x1FFF;
  r.m7y = rng() & 0x1FFF;
  r.m7hofs = rng() & 0x1FFF;
  r.m7vofs = rng() & 0x1FFF;
  r.coldata = rng() & 0x7FFF;
  r.w12sel = byte();
  r.w34sel = byte();
  r.wobjsel = byte();
  for (uint8_t &e : r.wh) e = byte();
  r.wbglog = byte();
  r.wobjlog = byte() & 0x0F;
  r.tm = byte() & 0x1F;
  r.ts = byte() & 0x1F;
  r.tmw = byte() & 0x1F;
  r.tsw = byte() & 0x1F;
  r.cgadsub = byte();
  r.cgwsel = byte();
  ppu->odd_frame = byte() & 1;
}

}  // namespace testsupport
