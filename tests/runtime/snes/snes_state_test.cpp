// The machine state stream: round trip at the current version, streams of
// older versions assembled piece by piece, and refused streams that must
// leave the running machine untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/state_stream.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/snes.h"

using core_test::Machine;

namespace {

// Saves in two passes: a counting stream with no buffer runs the whole save to measure it, then
// the same save fills a buffer of exactly that size. The version is set to 0 before both passes.
std::vector<uint8_t> save_machine(Snes *s) {
  snes_saveload_set_version(0);
  StateStream count = state_stream_memory(nullptr, 0, true);
  snes_saveload(s, &count);
  std::vector<uint8_t> out(count.position);
  StateStream st = state_stream_memory(out.data(), out.size(), true);
  snes_saveload(s, &st);
  EXPECT_FALSE(st.failed);
  return out;
}

// Resets the version to 0 afterwards so later saves are not affected. A load counts as good only
// if the stream did not fail and every byte was consumed, so a stream with bytes left over also
// returns false.
bool load_machine(Snes *s, std::vector<uint8_t> &bytes, uint32_t version) {
  snes_saveload_set_version(version);
  StateStream st = state_stream_memory(bytes.data(), bytes.size(), false);
  snes_saveload(s, &st);
  snes_saveload_set_version(0);
  return !st.failed && st.position == bytes.size();
}

// Measures one piece by running its save against a counting stream and reading how far the
// position moved.
template <typename F>
size_t block_size(F save) {
  StateStream count = state_stream_memory(nullptr, 0, true);
  save(&count);
  return (size_t)count.position;
}

// Where each piece of a version-10 stream of this machine lies.
struct Layout {
  // The CPU image is a fixed 24 bytes at offset 0, and its last byte (index 23) carries the
  // stopped flag. The other sizes are measured from this machine.
  size_t cpu = 24, apu, dma, ppu, cart;
  size_t dma_at, ppu_at, cart_at, beam_at, wram_at, port_at, pads_at, jp_at, vblank_at, total;
};

// Chains the offsets in stream order: CPU, audio, DMA, picture unit, cartridge, a 96-byte beam
// block, 0x20000 bytes of WRAM, a 4-byte port, 7 bytes of pads, 58 bytes of g_jp and a final
// 1-byte vblank flag. For example, port_at equals beam_at + 96 + 131072.
Layout layout_of(Snes *s) {
  Layout l;
  l.apu = block_size([&](StateStream *st) { apu_saveload(s->apu, st); });
  l.dma = block_size([&](StateStream *st) { dma_saveload(s->dma, st); });
  l.ppu = block_size([&](StateStream *st) { ppu_saveload(s->ppu, st); });
  l.cart = block_size([&](StateStream *st) { cart_saveload(s->cart, st); });
  // The CPU block starts at 0, so DMA begins right after the CPU and audio pieces.
  l.dma_at = l.cpu + l.apu;
  l.ppu_at = l.dma_at + l.dma;
  l.cart_at = l.ppu_at + l.ppu;
  l.beam_at = l.cart_at + l.cart;
  l.wram_at = l.beam_at + 96;
  l.port_at = l.wram_at + 0x20000;
  l.pads_at = l.port_at + 4;
  l.jp_at = l.pads_at + 7;
  l.vblank_at = l.jp_at + 58;
  l.total = l.vblank_at + 1;
  return l;
}

// Gives fields in every block distinct non-power-on values, so a lost or shifted piece shows up.
// Every 97th WRAM byte gets i*3 truncated to 8 bits; for example g_ram[97] = 291 & 0xFF = 0x23.
void dirty(Machine &m) {
  Snes *s = m.snes;
  m.at(123, 456);
  s->apu_catchup_cycles = 12.5;
  s->h_irq_enabled = 1;
  s->htime = 0x123;
  s->vtime = 0x0AB;
  s->irq_count = 77;
  s->vtime_behind_line = 9;
  s->auto_joy_timer = 333;
  s->wrmpya = 0x42;
  s->rdmpy = 0xBEEF;
  s->wrdiv = 0x1357;
  s->rddiv = 0x2468;
  s->wram_port = 0x1ABCD;
  s->joy_strobe = 1;
  s->serial_index[1] = 5;
  s->pad_latched[0] = 0x0ABC;
  s->vblank_nmi_flag = 1;
  s->cpu->a = 0x1234;
  s->cpu->pb = 0x80;
  for (int i = 0; i < 0x20000; i += 97) g_ram[i] = (uint8_t)(i * 3);
  g_jp.pads[5] = 0x0F0F;
  g_jp.multitap[1] = 1;
  g_jp.auto_words[2] = 0x5555;
}

TEST(SnesState, RoundTripAtTheCurrentVersion) {
  Machine m;
  Snes *s = m.snes;
  dirty(m);
  std::vector<uint8_t> saved = save_machine(s);
  Layout l = layout_of(s);
  ASSERT_EQ(saved.size(), l.total);
  EXPECT_EQ(s->cpu->e, 0);  // cleared after every save
  // The beam block is compared raw with the 96 bytes of Snes starting at h_pos, so the stream
  // holds those fields in their in-memory order.
  EXPECT_EQ(0, memcmp(saved.data() + l.beam_at, &s->h_pos, 96));

  Machine fresh;
  // The layout above is the version-10 stream, so the current save is loaded as version 10.
  ASSERT_TRUE(load_machine(fresh.snes, saved, 10));
  Snes *t = fresh.snes;
  EXPECT_EQ(0, memcmp(&t->h_pos, &s->h_pos, 96));
  EXPECT_EQ(t->wram_port, 0x1ABCDu);
  EXPECT_EQ(t->joy_strobe, 1);
  EXPECT_EQ(t->serial_index[1], 5);
  EXPECT_EQ(t->pad_latched[0], 0x0ABC);
  EXPECT_EQ(t->vblank_nmi_flag, 1);
  EXPECT_EQ(t->cpu->a, 0x1234);
  EXPECT_EQ(t->cpu->e, 0);
  EXPECT_EQ(g_jp.pads[5], 0x0F0F);
  EXPECT_EQ(g_jp.auto_words[2], 0x5555);
  EXPECT_EQ(g_ram[97], (uint8_t)(97 * 3));
  // Saving the loaded machine must give identical bytes, which shows that no field was dropped or
  // changed on the way.
  std::vector<uint8_t> again = save_machine(t);
  EXPECT_EQ(again, saved);
}

// A CPU stopped by STP stays stopped across a save and load: the flag of the
// register file travels in the CPU image's last byte, which older streams
// hold as zero (running). Any other value is refused.
TEST(SnesState, StoppedCpuTravelsInTheCpuImage) {
  Machine m;
  g_cpu.stopped = 1;
  std::vector<uint8_t> stopped = save_machine(m.snes);
  // Index 23 is the CPU image's last byte, because that image starts the stream.
  EXPECT_EQ(stopped[23], 1);
  g_cpu.stopped = 0;
  std::vector<uint8_t> running = save_machine(m.snes);
  EXPECT_EQ(running[23], 0);

  ASSERT_TRUE(load_machine(m.snes, stopped, 10));
  EXPECT_EQ(g_cpu.stopped, 1);
  ASSERT_TRUE(load_machine(m.snes, running, 10));
  EXPECT_EQ(g_cpu.stopped, 0) << "a state load wakes the CPU when its state ran";

  g_cpu.stopped = 1;
  std::vector<uint8_t> bad = stopped;
  // 2 is neither running (0) nor stopped (1), so the stream must be refused.
  bad[23] = 2;
  EXPECT_FALSE(load_machine(m.snes, bad, 10));
  EXPECT_EQ(g_cpu.stopped, 1) << "a refused stream changes nothing";
  // g_cpu is global, so the flag is put back before other tests run.
  g_cpu.stopped = 0;
}

// Older streams are cut from a current one: the pieces a version lacks are
// left out, the rest keeps its order.
std::vector<uint8_t> older(const std::vector<uint8_t> &v10, const Layout &l, uint32_t version) {
  // Every version keeps the pieces before the beam block, WRAM and the port. The beam block starts
  // at version 6, the pads at 7 and g_jp at 8. The vblank byte is never included, so versions 8
  // and 9 get the same bytes.
  std::vector<uint8_t> out(v10.begin(), v10.begin() + l.beam_at);
  if (version >= 6) out.insert(out.end(), v10.begin() + l.beam_at, v10.begin() + l.wram_at);
  out.insert(out.end(), v10.begin() + l.wram_at, v10.begin() + l.pads_at);
  if (version >= 7) out.insert(out.end(), v10.begin() + l.pads_at, v10.begin() + l.jp_at);
  if (version >= 8) out.insert(out.end(), v10.begin() + l.jp_at, v10.begin() + l.vblank_at);
  return out;
}

TEST(SnesState, OlderVersionsLoadIntoTheExpectedFields) {
  Machine src;
  dirty(src);
  std::vector<uint8_t> v10 = save_machine(src.snes);
  Layout l = layout_of(src.snes);

  for (uint32_t version : {5u, 6u, 7u, 8u, 9u}) {
    SCOPED_TRACE(testing::Message() << "version " << version);
    Machine m;
    Snes *s = m.snes;
    m.at(7, 8);  // sentinels for what an old stream does not carry
    s->irq_count = 4242;
    s->joy_strobe = 1;
    s->pad_latched[0] = 0x0111;
    s->vblank_nmi_flag = 1;
    g_jp.pads[5] = 0x0333;
    std::vector<uint8_t> bytes = older(v10, l, version);
    ASSERT_TRUE(load_machine(s, bytes, version));
    EXPECT_EQ(s->wram_port, 0x1ABCDu);
    EXPECT_EQ(g_ram[97], (uint8_t)(97 * 3));
    EXPECT_EQ(s->vblank_nmi_flag, 0);  // only version 10 carries it
    if (version >= 6) {
      EXPECT_EQ(s->v_pos, 123);
      EXPECT_EQ(s->irq_count, 77u);
    } else {
      // Version 5 has no beam block, so the beam set by m.at(7, 8) survives the load.
      EXPECT_EQ(s->v_pos, 7);
      EXPECT_EQ(s->h_pos, 8);
      EXPECT_EQ(s->irq_count, 4242u);
    }
    if (version >= 7) {
      EXPECT_EQ(s->joy_strobe, 1);
      EXPECT_EQ(s->pad_latched[0], 0x0ABC);
    } else {
      // Unlike g_jp below, these are not left at their sentinels: a stream older than version 7
      // sets them to 0.
      EXPECT_EQ(s->joy_strobe, 0);
      EXPECT_EQ(s->pad_latched[0], 0);
    }
    EXPECT_EQ(g_jp.pads[5], version >= 8 ? 0x0F0F : 0x0333);
  }
}

TEST(SnesState, Version7WithTheLegacyDmaAndBeamBlocks) {
  Machine src;
  dirty(src);
  std::vector<uint8_t> v10 = save_machine(src.snes);
  Layout l = layout_of(src.snes);
  const uint8_t *ppu = v10.data() + l.ppu_at;
  // After the 4-byte "PPU0" tag comes the block length as a little-endian 32-bit value.
  uint32_t ppu_size = (uint32_t)ppu[4] | ppu[5] << 8 | ppu[6] << 16 | (uint32_t)ppu[7] << 24;
  ASSERT_TRUE(memcmp(ppu, "PPU0", 4) == 0 && ppu_size == 66656 + 32) << "the picture unit's block layout changed";
  // Streams of that age hold the picture unit's block without its port
  // latches, and the legacy DMA block is recognised by that shorter length.
  std::vector<uint8_t> old_ppu(ppu, ppu + 8 + 66656);
  old_ppu[4] = 0x60, old_ppu[5] = 0x04, old_ppu[6] = 0x01, old_ppu[7] = 0;

  // Legacy DMA block: 8 raw channels, the timer, the busy byte, 3 spare.
  DmaChannel channels[8];
  memcpy(channels, src.snes->dma->channels, sizeof(channels));
  channels[3].b_adr = 0x18;
  channels[3].a_adr = 0x4567;
  channels[3].size = 0x0200;
  std::vector<uint8_t> dma(216, 0);
  memcpy(dma.data(), channels, 208);
  dma[208] = 0x10;  // timer
  // 7 is used instead of 1 to show the load reduces busy to a boolean; it is expected back as 1.
  dma[212] = 7;     // busy, non-zero
  // Legacy beam block: the first 26 bytes, then the flags and the math tail.
  const uint8_t *beam = v10.data() + l.beam_at;
  // Bytes 28–29 hold 0x1234 little-endian, which is expected back as auto_joy_timer. Bytes 30–31
  // stay zero. The last 8 bytes come from offset 88 of the current beam block, and rdmpy and rddiv
  // are expected from them.
  std::vector<uint8_t> legacy_beam(40, 0);
  memcpy(legacy_beam.data(), beam, 26);
  legacy_beam[26] = 9;  // in_vblank, non-zero
  legacy_beam[27] = 1;  // auto_joy_enabled
  legacy_beam[28] = 0x34;
  legacy_beam[29] = 0x12;
  memcpy(legacy_beam.data() + 32, beam + 88, 8);

  // Assembled in version-7 order: the pieces before DMA, the legacy DMA block, the shortened
  // picture block, the cartridge, the legacy beam block, then WRAM, the port and pads without g_jp
  // or the vblank byte.
  std::vector<uint8_t> bytes(v10.begin(), v10.begin() + l.dma_at);
  bytes.insert(bytes.end(), dma.begin(), dma.end());
  bytes.insert(bytes.end(), old_ppu.begin(), old_ppu.end());
  bytes.insert(bytes.end(), v10.begin() + l.cart_at, v10.begin() + l.beam_at);
  bytes.insert(bytes.end(), legacy_beam.begin(), legacy_beam.end());
  bytes.insert(bytes.end(), v10.begin() + l.wram_at, v10.begin() + l.jp_at);

  Machine m;
  Snes *s = m.snes;
  // Sentinels that the legacy load is expected to zero; the pending init mask 0xFF must come back
  // as 0.
  s->wrmpya = 0x99;
  s->irq_late_count = 5;
  s->hdma_beam_off = 1;
  dma_hdma_pending_init_set(s->dma, 0xFF);
  ASSERT_TRUE(load_machine(s, bytes, 7));
  EXPECT_EQ(s->dma->channels[3].a_adr, 0x4567);
  EXPECT_EQ(s->dma->channels[3].size, 0x0200);
  EXPECT_EQ(s->dma->dma_timer, 0x10u);
  EXPECT_EQ(s->dma->dma_busy, 1);
  EXPECT_EQ(dma_hdma_pending_init_get(s->dma), 0);
  EXPECT_EQ(s->v_pos, 123);
  EXPECT_EQ(s->h_pos, 456);
  EXPECT_EQ(s->htime, 0x123);
  EXPECT_EQ(s->in_vblank, 1);
  EXPECT_EQ(s->auto_joy_enabled, 1);
  EXPECT_EQ(s->auto_joy_timer, 0x1234);
  EXPECT_EQ(s->rdmpy, 0xBEEF);
  EXPECT_EQ(s->rddiv, 0x2468);
  EXPECT_EQ(s->wrmpya, 0);  // between the kept pieces everything is zero
  EXPECT_EQ(s->irq_count, 0u);
  EXPECT_EQ(s->irq_late_count, 0u);
  EXPECT_EQ(s->hdma_beam_off, 0);
  EXPECT_EQ(s->wram_port, 0x1ABCDu);
  EXPECT_EQ(s->pad_latched[0], 0x0ABC);
}

// A refused stream leaves every byte of the machine as it was.
TEST(SnesState, BadFieldsFailTheStreamAndChangeNothing) {
  Machine src;
  dirty(src);
  std::vector<uint8_t> good = save_machine(src.snes);
  Layout l = layout_of(src.snes);

  struct Case {
    const char *what;
    size_t offset;
    std::vector<uint8_t> bytes;
  };
  // Built from the compiler builtin; the NaN and -1.0 cases each overwrite 8 bytes at beam_at + 8.
  const double nan = __builtin_nan("");
  std::vector<uint8_t> nan_bytes(8);
  memcpy(nan_bytes.data(), &nan, 8);
  const double neg = -1.0;
  std::vector<uint8_t> neg_bytes(8);
  memcpy(neg_bytes.data(), &neg, 8);
  const Case cases[] = {
      {"WRAM port past 128 KiB", l.port_at, {0x00, 0x00, 0x02, 0x00}},
      {"WRAM port far out", l.port_at, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"beam clock past the line", l.beam_at, {0x54, 0x05}},  // 1364
      {"beam line past the frame", l.beam_at + 2, {0x06, 0x01}},  // 262
      {"audio debt not a number", l.beam_at + 8, nan_bytes},
      {"negative audio debt", l.beam_at + 8, neg_bytes},
  };
  // Each case runs on a fresh machine with its own marks. The whole save image taken before the
  // load must match the one taken after, so the test requires an all-or-nothing load.
  for (const Case &c : cases) {
    Machine m;
    Snes *s = m.snes;
    m.at(17, 18);
    s->wram_port = 0x345;
    g_ram[5] = 0x66;
    g_jp.pads[2] = 0x0222;
    std::vector<uint8_t> before = save_machine(s);
    std::vector<uint8_t> bad = good;
    memcpy(bad.data() + c.offset, c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(load_machine(s, bad, 10)) << c.what;
    EXPECT_EQ(save_machine(s), before) << c.what;
    EXPECT_EQ(s->wram_port, 0x345u) << c.what;
    EXPECT_EQ(s->v_pos, 17) << c.what;
    EXPECT_EQ(g_ram[5], 0x66) << c.what;
    EXPECT_EQ(g_jp.pads[2], 0x0222) << c.what;
  }

  // A stream cut short is refused the same way.
  Machine m;
  std::vector<uint8_t> before = save_machine(m.snes);
  // The stream ends 1000 bytes into WRAM. Every earlier block is whole and valid, yet none of them
  // may reach the machine.
  std::vector<uint8_t> cut(good.begin(), good.begin() + l.wram_at + 1000);
  EXPECT_FALSE(load_machine(m.snes, cut, 10));
  EXPECT_EQ(save_machine(m.snes), before);
}

}  // namespace
