// DMA and HDMA inside the whole console model: register writes through the
// system bus reach VRAM, CGRAM and WRAM; HDMA runs with the beam; an S-DD1
// cartridge feeds DMA and main-CPU reads from its decompressor.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu_machine.h"
#include "runtime/snes/dma.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/sdd1.h"
#include "runtime/snes/snes_bus.h"
#include "sdd1_reference.h"

namespace {

using core_test::Machine;

// Each test gets a fresh Machine and programs DMA by writing the $43xx registers through
// snes_write, as a CPU write would.
struct DmaMachine : testing::Test {
  Machine m;

  // The console output of snes_loadRom is captured and dropped so it stays out of the test log;
  // the reset follows the load, before any register write.
  void load(std::vector<uint8_t> img) {
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
    testing::internal::GetCapturedStdout();
    snes_reset(m.snes, true);
  }
  // Builds a 32 KiB image with its header at $7FC0 and the default header fields.
  void load_plain() { load(core_test::make_image(0x8000, 0x7FC0, core_test::Header{})); }

  void w(uint32_t a24, uint8_t v) { snes_write(m.snes, a24, v); }
  // Writes $43x0 to $43x6 in order: control, B address, A address low, high and bank, then count
  // low and high. $43x7 and above keep their values.
  void channel(int ch, uint8_t ctrl, uint8_t b, uint32_t a24, uint16_t size) {
    uint32_t base = 0x4300 + ch * 0x10;
    w(base + 0, ctrl);
    w(base + 1, b);
    w(base + 2, a24 & 0xFF);
    w(base + 3, (a24 >> 8) & 0xFF);
    w(base + 4, (a24 >> 16) & 0xFF);
    w(base + 5, size & 0xFF);
    w(base + 6, size >> 8);
  }
};

// Three channels start in one MDMAEN write. Channel 0 sends $A0-$A7 as four words to VRAM from
// word $1000, channel 1 sends $A8-$AB to the CGRAM port, and channel 2 repeats the byte at
// $7E:200C into the WRAM port.
TEST_F(DmaMachine, GeneralDmaFillsVramCgramAndWram) {
  load_plain();
  // g_ram index $2000 is $7E:2000, the base of all three sources.
  for (int i = 0; i < 16; i++) g_ram[0x2000 + i] = (uint8_t)(0xA0 + i);

  w(0x2115, 0x80);  // VRAM address steps after the high byte
  w(0x2116, 0x00);
  w(0x2117, 0x10);
  channel(0, 0x01, 0x18, 0x7E2000, 8);
  w(0x2121, 0x10);
  channel(1, 0x02, 0x22, 0x7E2008, 4);  // mode 2 writes the CGRAM port twice
  w(0x2181, 0x00);
  w(0x2182, 0x40);
  w(0x2183, 0x00);
  channel(2, 0x08, 0x80, 0x7E200C, 3);  // fixed source into the WRAM port
  w(0x420B, 0x07);

  // The first byte, $A0, is the low half of the word. With VMAIN at $80 the address steps only
  // after the high byte, so eight bytes advance it four words, to $1004.
  EXPECT_EQ(0xA1A0, g_ppu->vram[0x1000]);
  EXPECT_EQ(0xA3A2, g_ppu->vram[0x1001]);
  EXPECT_EQ(0xA7A6, g_ppu->vram[0x1003]);
  EXPECT_EQ(0x1004, g_ppu->vram_address);
  // CGRAM entry $10 comes from the CGRAM address written to $2121 before the transfer.
  EXPECT_EQ(0xA9A8, g_ppu->cgram[0x10]);
  EXPECT_EQ(0xABAA, g_ppu->cgram[0x11]);
  // The fixed source writes $AC three times, to $7E:4000-$4002, and leaves the WRAM port at $4003.
  EXPECT_EQ(0xAC, g_ram[0x4000]);
  EXPECT_EQ(0xAC, g_ram[0x4002]);
  EXPECT_EQ(0x4003u, m.snes->wram_port);
  EXPECT_EQ(0, snes_read(m.snes, 0x004305));  // byte counts ran out
}

// B to A from the VRAM read ports. Two words are stored at word $2000. The CPU reads them once to
// learn the bytes to expect, then a channel 3 transfer reads them again into $7E:0300.
TEST_F(DmaMachine, BToAReadsVramBackIntoWram) {
  load_plain();
  w(0x2115, 0x80);
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  w(0x2118, 0x11);
  w(0x2119, 0x22);
  w(0x2118, 0x33);
  w(0x2119, 0x44);
  // The same reads made by the CPU give the bytes the DMA must store.
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  uint8_t expect[4];
  // i & 1 alternates between $2139 and $213A, the same order mode 1 uses.
  for (int i = 0; i < 4; i++) expect[i] = snes_read(m.snes, 0x002139 + (i & 1));
  w(0x2116, 0x20);
  w(0x2117, 0x00);
  // Control $81 sets bit 7 for B to A with mode 1, and B address $39.
  channel(3, 0x81, 0x39, 0x7E0300, 4);
  w(0x420B, 0x08);
  EXPECT_EQ(0x11, g_ram[0x300]);
  EXPECT_EQ(0x22, g_ram[0x301]);
  EXPECT_EQ(0, memcmp(g_ram + 0x300, expect, 4));
}

// HDMA channel 4 walks the table $83 (repeat, three lines) and then $00. It sends $51, $52, $53
// into the WRAM port from $7E:5000 in each of two frames, and the zero after them shows the end
// entry stopped it.
TEST_F(DmaMachine, HdmaRunsWithTheBeamIntoTheWramPort) {
  load_plain();
  const uint8_t table[] = {0x83, 0x51, 0x52, 0x53, 0x00};
  memcpy(g_ram + 0x1000, table, sizeof table);
  w(0x2181, 0x00);
  w(0x2182, 0x50);
  w(0x2183, 0x00);
  channel(4, 0x00, 0x80, 0x7E1000, 0);
  m.at(0, 0);
  w(0x420C, 0x10);  // enabled at the top of the frame: loads on line 0
  // 1364 master clocks a line times 262 lines is one frame. The two calls run two full frames, so
  // the frame start reloads the table once more.
  snes_advance_master_cycles(m.snes, 1364 * 262);
  snes_advance_master_cycles(m.snes, 1364 * 262);
  const uint8_t expect[] = {0x51, 0x52, 0x53, 0x51, 0x52, 0x53, 0x00};
  EXPECT_EQ(0, memcmp(g_ram + 0x5000, expect, sizeof expect));
}

// Builds a 2 MiB image whose header makes the loader pick the S-DD1 board; SetUp asserts that
// choice.
struct Sdd1Machine : DmaMachine {
  static constexpr uint32_t kStreamOffset = 0x028000;
  static constexpr uint32_t kStreamAddr = 0xC28000;
  // Kept so the tests can compare reads against the raw ROM bytes.
  std::vector<uint8_t> img;

  void SetUp() override {
    core_test::Header h;
    h.title = "STAR OCEAN";
    img = core_test::make_image(0x200000, 0x7FC0, h);
    // The fixed seed gives the same stream every run. 128 KiB of it fills ROM from offset $028000,
    // the offset the tests read as $C2:8000.
    std::mt19937 rng(5);
    for (uint32_t i = 0; i < 0x20000; i++) img[kStreamOffset + i] = (uint8_t)rng();
    img[kStreamOffset] = 0x94;  // four bitplanes, selector $10
    load(img);
    ASSERT_EQ(kCartSdd1, m.snes->cart->type);
  }
  // Decodes the first n bytes with the reference decoder, from the stream's start to the end of
  // the image, for comparison with the board's output.
  std::vector<uint8_t> reference(size_t n) {
    std::vector<uint8_t> in(img.begin() + kStreamOffset, img.end());
    return sdd1_ref::ReferenceDecoder(in).decode(n);
  }
};

// Writes channel 1's bit to $4800 and $4801. The 512-byte DMA from the stream address must deliver
// the decoded bytes into the WRAM port at $7E:6000, and $4801 reads 0 afterwards.
TEST_F(Sdd1Machine, DmaFromTheBoardDeliversTheDecodedStream) {
  w(0x4800, 0x02);
  w(0x4801, 0x02);
  w(0x2181, 0x00);
  w(0x2182, 0x60);
  w(0x2183, 0x00);
  channel(1, 0x00, 0x80, kStreamAddr, 512);
  w(0x420B, 0x02);
  std::vector<uint8_t> expect = reference(512);
  EXPECT_EQ(0, memcmp(g_ram + 0x6000, expect.data(), expect.size()));
  EXPECT_EQ(0, snes_read(m.snes, 0x004801));
}

// Compiled code and the interpreter write the channel registers through the
// guest bus, not the system bus; the board's register copy must see them too,
// or a main-CPU read of the armed source never matches and returns plain ROM.
TEST_F(Sdd1Machine, ChannelSetUpThroughTheGuestBusArmsTheCpuStream) {
  // Channel 2's seven registers, with a count of 40 bytes, are written through WriteReg rather
  // than snes_write.
  const uint16_t base = 0x4320;
  const uint8_t regs[] = {0x00, 0x18, kStreamAddr & 0xFF, (kStreamAddr >> 8) & 0xFF,
                          (kStreamAddr >> 16) & 0xFF, 40, 0};
  for (int i = 0; i < 7; i++) WriteReg((uint16_t)(base + i), regs[i]);
  WriteReg(0x4800, 0x04);
  WriteReg(0x4801, 0x04);
  std::vector<uint8_t> expect = reference(40);
  // Each of the 40 reads of one address gives the next decoded byte. The 41st read gives the ROM
  // byte, so the stream ends with the channel's count.
  for (int i = 0; i < 40; i++) EXPECT_EQ(expect[i], snes_read(m.snes, kStreamAddr)) << i;
  EXPECT_EQ(img[kStreamOffset], snes_read(m.snes, kStreamAddr));
}

// The same check as above, with the channel set through the system bus. Once 40 bytes are read,
// both the stream address and the next address return plain ROM.
TEST_F(Sdd1Machine, CpuReadsReturnTheStreamThenTheRom) {
  channel(0, 0x00, 0x18, kStreamAddr, 40);
  w(0x4800, 0x01);
  w(0x4801, 0x01);
  std::vector<uint8_t> expect = reference(40);
  for (int i = 0; i < 40; i++) EXPECT_EQ(expect[i], snes_read(m.snes, kStreamAddr)) << i;
  EXPECT_EQ(img[kStreamOffset], snes_read(m.snes, kStreamAddr));
  EXPECT_EQ(img[kStreamOffset + 1], snes_read(m.snes, kStreamAddr + 1));
}

// $4804 starts at 0 and $4807 at 3, and $C0:8000 reads image offset $008000.
TEST_F(Sdd1Machine, RegistersAndBankMappingThroughTheSystemBus) {
  EXPECT_EQ(0x00, snes_read(m.snes, 0x004804));
  EXPECT_EQ(0x03, snes_read(m.snes, 0x804807));
  EXPECT_EQ(img[0x008000], snes_read(m.snes, 0xC08000));
  w(0x804804, 0x01);  // the register window answers in banks $80-$BF too
  EXPECT_EQ(0x01, snes_read(m.snes, 0x004804));
  // With $4804 at 1, the same address reads the second megabyte, at offset $108000.
  EXPECT_EQ(img[0x108000], snes_read(m.snes, 0xC08000));
  EXPECT_EQ(img[0x100123], snes_read(m.snes, 0xC00123));  // banks $C0+ map their low halves too

  // Before $4805 is written, the upper half of bank $21 follows LoROM arithmetic: $21 × $8000 +
  // ($9000 − $8000) = $109000.
  EXPECT_EQ(img[0x109000], snes_read(m.snes, 0x219000));
  w(0x4805, 0x81);  // bit 7 folds banks $20-$3F onto the first megabyte
  EXPECT_EQ(img[0x009000], snes_read(m.snes, 0x219000));
  EXPECT_EQ(img[0x109000], snes_read(m.snes, 0xA19000));  // banks $A0-$BF follow $4807
  w(0x4807, 0x83);
  EXPECT_EQ(img[0x009000], snes_read(m.snes, 0xA19000));
}

// General DMA into the VRAM data ports takes a block path from plain memory
// and the byte-by-byte bus path from anywhere else (or with another bus
// installed). Both must leave the same VRAM, registers and hook calls.
struct VramHookCall {
  char kind;  // 'b': byte logged, 'w': word written
  uint32_t address;
  uint8_t value, source;
  // The defaulted comparison covers all four fields, so two calls that differ only in their source
  // tag do not match.
  bool operator==(const VramHookCall &) const = default;
};
// The hooks below capture nothing, so they record into this global list.
std::vector<VramHookCall> g_vram_calls;

// One VRAM DMA scenario: VMAIN, the starting VRAM word address, the channels started together, and
// the board's header bytes.
struct VramDmaCase {
  const char *name;
  uint8_t vmain;
  uint16_t vram_start;
  struct Ch {
    int channel;
    uint8_t ctrl, b_adr;
    uint32_t a24;
    uint16_t size;
  };
  std::vector<Ch> channels;
  uint8_t cart_type = 0x00;  // header byte: $13 a SuperFX board with its RAM
  uint8_t ram_size = 0x05;   // its header byte: 1 KiB << n
};

// Everything the two paths must agree on. off_index holds each channel's off_index followed by its
// dma_active, two entries per channel.
struct VramDmaOutcome {
  std::vector<uint16_t> vram;
  std::vector<uint16_t> cgram;
  std::vector<uint8_t> dma_regs;
  std::vector<uint8_t> off_index;
  uint16_t vram_address = 0;
  uint32_t change_count = 0;
  uint32_t timer = 0;
  uint8_t busy = 0, source = 0;
  std::vector<VramHookCall> calls;
};

// Builds a fresh machine from a 128 KiB image. WRAM, battery RAM and VRAM are filled from seed 37
// so both runs start from the same contents. VMAIN, the VRAM and CGRAM addresses and the channels
// are programmed, then all channels start in one MDMAEN write with the recording hooks installed.
VramDmaOutcome run_vram_dma(const VramDmaCase &c, bool through_bus) {
  // The system bus's own four functions wrapped as a DmaBus. Installing it sends the transfer
  // through the byte-by-byte bus path.
  static const DmaBus kForward = {snes_read, snes_write, snes_readBBus, snes_writeBBus};
  Machine m;
  core_test::Header header;
  header.cart_type = c.cart_type;
  // The RAM size byte is set only when a board type is given.
  if (c.cart_type) header.sram_byte = c.ram_size;
  std::vector<uint8_t> img = core_test::make_image(0x20000, 0x7FC0, header);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  snes_reset(m.snes, true);
  std::mt19937 rng(37);
  for (uint8_t &b : g_ram) b = (uint8_t)rng();
  for (uint32_t i = 0; i < m.snes->cart->sram_size; i++) m.snes->cart->sram[i] = (uint8_t)rng();
  for (uint16_t &w : g_ppu->vram) w = (uint16_t)rng();

  auto w = [&](uint32_t a24, uint8_t v) { snes_write(m.snes, a24, v); };
  w(0x2115, c.vmain);
  w(0x2116, c.vram_start & 0xFF);
  w(0x2117, c.vram_start >> 8);
  w(0x2121, 0x00);
  uint8_t mask = 0;
  for (const VramDmaCase::Ch &ch : c.channels) {
    uint32_t base = 0x4300 + ch.channel * 0x10;
    w(base + 0, ch.ctrl);
    w(base + 1, ch.b_adr);
    w(base + 2, ch.a24 & 0xFF);
    w(base + 3, (ch.a24 >> 8) & 0xFF);
    w(base + 4, (ch.a24 >> 16) & 0xFF);
    w(base + 5, ch.size & 0xFF);
    w(base + 6, ch.size >> 8);
    mask |= (uint8_t)(1u << ch.channel);
  }

  g_vram_calls.clear();
  // The text hook is saved here and restored after the transfer, so later code sees the hook it
  // had before.
  auto saved_text_hook = g_rtl_content.text_xlate_on_vram_write;
  g_rtl_content.text_xlate_on_vram_write = [](uint32_t word) {
    // Records the word address, the high byte of that VRAM word (the address masked to 32K words)
    // as it stands during the call, and the current source tag.
    g_vram_calls.push_back({'w', word, (uint8_t)(g_ppu->vram[word & 0x7FFF] >> 8), g_ppu_wlog_src});
  };
  ppu_set_vram_write_log_hook([](uint16_t byte_address, uint8_t value) {
    g_vram_calls.push_back({'b', byte_address, value, g_ppu_wlog_src});
  });
  // vram_change_count keeps counting across runs, so only the difference made by this transfer is
  // kept.
  uint32_t changes_before = g_ppu->vram_change_count;
  if (through_bus) dma_set_bus(&kForward);
  w(0x420B, mask);
  // The bus and the hooks are removed right after the write, so the readback below takes the
  // normal path and records nothing.
  dma_set_bus(nullptr);
  ppu_set_vram_write_log_hook(nullptr);
  g_rtl_content.text_xlate_on_vram_write = saved_text_hook;

  VramDmaOutcome out;
  out.vram.assign(g_ppu->vram, g_ppu->vram + 0x8000);
  out.cgram.assign(g_ppu->cgram, g_ppu->cgram + 256);
  for (int ch = 0; ch < 8; ch++) {
    // Reads back all 16 registers of each channel through dma_read, including $C-$E.
    for (int r = 0; r < 0x10; r++) out.dma_regs.push_back(dma_read(m.snes->dma, (uint16_t)(0x4300 + ch * 16 + r)));
    out.off_index.push_back(m.snes->dma->channels[ch].off_index);
    out.off_index.push_back(m.snes->dma->channels[ch].dma_active);
  }
  out.vram_address = g_ppu->vram_address;
  out.change_count = g_ppu->vram_change_count - changes_before;
  out.timer = m.snes->dma->dma_timer;
  out.busy = m.snes->dma->dma_busy;
  out.source = g_ppu_wlog_src;
  out.calls = std::move(g_vram_calls);
  return out;
}

// Each case runs once on the block path and once through the bus, each on a fresh machine, and
// every part of the outcome must match.
TEST(VramDmaBlock, SameVramRegistersAndHookCallsAsTheBusPath) {
  const std::vector<VramDmaCase> cases = {
      {"words, step after high, odd length", 0x80, 0x1000, {{0, 0x01, 0x18, 0x7E2000, 0x101}}},
      {"words, step after low", 0x00, 0x0FFE, {{0, 0x01, 0x18, 0x7E3001, 7}}},
      {"high bytes only, step 32", 0x81, 0x7FF0, {{0, 0x00, 0x19, 0x7F0100, 33}}},
      {"remap 3 at step 1", 0x8C, 0x2345, {{0, 0x01, 0x18, 0x7E4000, 0x203}}},
      {"remap 1, fixed source, low port", 0x84, 0x0400, {{0, 0x08, 0x18, 0x7E0010, 5}}},
      {"remap 2, falling source wraps below $0000", 0x88, 0x0800, {{0, 0x11, 0x18, 0x7E0003, 9}}},
      {"rising source wraps past $FFFF", 0x82, 0x7F00, {{0, 0x01, 0x18, 0x7FFFF0, 0x41}}},
      {"ROM past $FFFF into the WRAM mirror", 0x80, 0x0000, {{0, 0x01, 0x18, 0x80FFF0, 0x30}}},
      {"WRAM mirror into I/O", 0x00, 0x0100, {{0, 0x01, 0x18, 0x001FF8, 0x13}}},
      {"falling from I/O into the WRAM mirror at an odd phase", 0x80, 0x0200, {{0, 0x11, 0x18, 0x002002, 0x11}}},
      {"count 0 moves 65536 bytes", 0x80, 0x0000, {{0, 0x01, 0x18, 0x7E0000, 0}}},
      {"mode 3 pairs", 0x00, 0x0300, {{0, 0x03, 0x18, 0x7E5000, 11}}},
      {"mode 5 and mode 7", 0x80, 0x0500, {{1, 0x05, 0x18, 0x018000, 13}, {3, 0x07, 0x18, 0x7E6000, 10}}},
      {"mode 2 to the high port", 0x01, 0x0600, {{0, 0x02, 0x19, 0x7E7000, 6}}},
      {"mode 4 leaves the VRAM ports", 0x80, 0x0700, {{0, 0x04, 0x18, 0x7E8000, 9}}},
      {"VRAM, CGRAM, VRAM in channel order",
       0x80,
       0x0900,
       {{0, 0x01, 0x18, 0x7E9000, 5}, {2, 0x02, 0x22, 0x7E9100, 8}, {5, 0x01, 0x18, 0x7E9200, 6}}},
      {"SuperFX RAM, ROM and the RAM window below $8000",
       0x80,
       0x0A00,
       {{0, 0x01, 0x18, 0x707F00, 0x301}, {1, 0x01, 0x18, 0x018000, 0x21}, {2, 0x01, 0x18, 0x005FF0, 0x20}},
       0x13},
      {"128 KiB of SuperFX RAM: the first bank wraps to its start, the second reads its own", 0x80, 0x0B00,
       {{0, 0x01, 0x18, 0x70FF90, 0x1A1}, {1, 0x01, 0x18, 0x717FF0, 0x45}}, 0x13, 0x07},
  };
  for (const VramDmaCase &c : cases) {
    SCOPED_TRACE(c.name);
    VramDmaOutcome block = run_vram_dma(c, false);
    VramDmaOutcome bus = run_vram_dma(c, true);
    // If no hook were called, the comparison of calls would pass trivially, so the bus run must
    // record some calls.
    EXPECT_FALSE(bus.calls.empty());
    EXPECT_TRUE(block.vram == bus.vram);
    EXPECT_TRUE(block.cgram == bus.cgram);
    EXPECT_EQ(block.dma_regs, bus.dma_regs);
    EXPECT_EQ(block.off_index, bus.off_index);
    EXPECT_EQ(block.vram_address, bus.vram_address);
    EXPECT_EQ(block.change_count, bus.change_count);
    EXPECT_EQ(block.timer, bus.timer);
    EXPECT_EQ(block.busy, bus.busy);
    EXPECT_EQ(block.source, bus.source);
    // Comparing the sizes first keeps the loop's indexing of block.calls in range; a mismatch then
    // reports the first call that differs.
    ASSERT_EQ(block.calls.size(), bus.calls.size());
    for (size_t i = 0; i < bus.calls.size(); i++) {
      ASSERT_TRUE(block.calls[i] == bus.calls[i]) << "call " << i << " of " << bus.calls.size();
    }
  }
}


// HDMA reads its tables from WRAM and plain ROM without the system bus's
// decode. Every kind of source (WRAM banks and mirror, LoROM and HiROM ROM,
// battery RAM and I/O, which must still take the bus) must give the same
// frame as the system bus's own functions installed as a foreign bus.
struct HdmaSourceCase {
  // One HDMA scenario: the board's mapping and the channels, where list entry n programs channel
  // n.
  const char *name;
  bool hirom;
  struct Ch {
    uint8_t ctrl, b_adr;
    uint32_t table;     // A bank and address
    uint8_t ind_bank;   // indirect channels
  };
  std::vector<Ch> channels;
};

// What one frame leaves behind. The moved flag guards against a case where neither run changed
// anything.
struct HdmaOutcome {
  std::vector<uint16_t> cgram, vram;
  std::vector<uint8_t> wram, regs, channels;
  std::vector<PpuWlogEntry> wlog;
  bool moved = false;  // the frame changed something the comparison sees
};

// Random table bytes, none of them $20-$5F: an indirect address made of them
// never points at the I/O registers between $2000 and $5FFF, whose reads
// (the audio ports among them) would make the two runs differ by more than
// the path under test.
static void fill_tables(uint8_t *bytes, size_t size, uint32_t seed) {
  // For example, $25 becomes $65 and $5F becomes $9F; bytes below $20 and from $60 up stay as they
  // are.
  std::mt19937 rng(seed);
  for (size_t i = 0; i < size; i++) {
    uint8_t v = (uint8_t)rng();
    bytes[i] = v >= 0x20 && v < 0x60 ? (uint8_t)(v + 0x40) : v;
  }
}

// Runs one HDMA frame, a frame start and 224 line steps, on a fresh machine. The 256 KiB image,
// WRAM and the 8 KiB battery RAM are filled from seeds 11, 23 and 29. through_bus installs the
// system bus as a foreign bus after the channels are enabled but before the frame start, so the
// frame start's table loads take the same route as the line steps.
HdmaOutcome run_hdma_frame(const HdmaSourceCase &c, bool through_bus) {
  static const DmaBus kForward = {snes_read, snes_write, snes_readBBus, snes_writeBBus};
  Machine m;
  core_test::Header h;
  h.cart_type = 0x02;  // ROM, RAM and battery
  h.sram_byte = 0x03;  // 8 KiB
  if (c.hirom) h.map_mode = 0x21;
  const uint32_t pos = c.hirom ? 0xFFC0 : 0x7FC0;
  std::vector<uint8_t> img(0x40000);
  fill_tables(img.data(), img.size(), 11);
  // Clears 16 bytes below and 64 above both header positions, so the loader finds only the header
  // written next.
  for (uint32_t other : {0x7FC0u, 0xFFC0u}) memset(img.data() + other - 16, 0, 80);
  core_test::put_header(img, pos, h);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(c.hirom ? kCartHiRom : kCartLoRom, m.snes->cart->type);
  EXPECT_EQ(0x2000u, m.snes->cart->sram_size);
  snes_reset(m.snes, true);
  fill_tables(g_ram, sizeof g_ram, 23);
  // Kept to tell whether the frame wrote into WRAM.
  const std::vector<uint8_t> ram_before(g_ram, g_ram + sizeof g_ram);
  fill_tables(m.snes->cart->sram, m.snes->cart->sram_size, 29);
  ppu_wlog_clear();

  auto w = [&](uint32_t a24, uint8_t v) { snes_write(m.snes, a24, v); };
  w(0x2115, 0x80);
  w(0x2121, 0x00);
  w(0x2181, 0x00);
  w(0x2182, 0x40);
  // Setting bit 0 of $2183 puts the WRAM port at offset $14000 ($7F:4000), the target of channels
  // writing to $80.
  w(0x2183, 0x01);
  uint8_t mask = 0;
  for (size_t n = 0; n < c.channels.size(); n++) {
    const HdmaSourceCase::Ch &ch = c.channels[n];
    uint32_t base = 0x4300 + (uint32_t)n * 0x10;
    w(base + 0, ch.ctrl);
    w(base + 1, ch.b_adr);
    w(base + 2, ch.table & 0xFF);
    w(base + 3, (ch.table >> 8) & 0xFF);
    w(base + 4, (ch.table >> 16) & 0xFF);
    // $43x7 is written for every channel; the direct channels in the cases pass 0.
    w(base + 7, ch.ind_bank);
    mask |= (uint8_t)(1u << n);
  }
  dma_startDma(m.snes->dma, mask, true);
  if (through_bus) dma_set_bus(&kForward);
  dma_initHdma(m.snes->dma);
  for (int line = 0; line < 224; line++) dma_doHdma(m.snes->dma);
  dma_set_bus(nullptr);

  HdmaOutcome out;
  out.cgram.assign(g_ppu->cgram, g_ppu->cgram + 256);
  out.vram.assign(g_ppu->vram, g_ppu->vram + 0x8000);
  out.wram.assign(g_ram, g_ram + sizeof g_ram);
  // The first 64 bytes of the PPU register struct and the raw channel structs are compared byte
  // for byte.
  const uint8_t *regs = reinterpret_cast<const uint8_t *>(&g_ppu->reg);
  out.regs.assign(regs, regs + 64);
  const uint8_t *chs = reinterpret_cast<const uint8_t *>(m.snes->dma->channels);
  out.channels.assign(chs, chs + sizeof m.snes->dma->channels);
  out.wlog.resize(4096);
  // Collects up to 4096 write-log entries of the current frame, then cuts the buffer to the count
  // returned.
  int n = ppu_wlog_collect(ppu_machine_frame_counter(), out.wlog.data(), (int)out.wlog.size(), nullptr);
  out.wlog.resize((size_t)n);
  // A frame counts as moved if WRAM differs from before, the log has entries, or CGRAM or VRAM
  // holds anything nonzero.
  out.moved = out.wram != ram_before || !out.wlog.empty() || out.cgram != std::vector<uint16_t>(256) ||
              out.vram != std::vector<uint16_t>(0x8000);
  return out;
}

// Each case runs directly and through the bus, each on a fresh machine. The bus run must have
// moved something, and every compared part must match.
TEST(HdmaSources, WramRomSramAndIoTablesSendTheSameUnitsAsTheSystemBus) {
  const std::vector<HdmaSourceCase> cases = {
      {"WRAM banks, direct, to CGRAM, a scroll register and WMDATA", false,
       {{0x03, 0x21, 0x7E2000, 0}, {0x02, 0x0D, 0x7FF000, 0}, {0x00, 0x80, 0x7EFFF0, 0}}},
      {"tables wrap at the end of a WRAM bank; indirect data in WRAM", false,
       {{0x04, 0x21, 0x7FFFFC, 0}, {0x43, 0x21, 0x7EFFF8, 0x7F}}},
      {"low WRAM mirror running into I/O", false, {{0x01, 0x18, 0x001F00, 0}, {0x04, 0x0D, 0x801FF8, 0}}},
      {"LoROM ROM in every half, across 4 KiB pages", false,
       {{0x03, 0x21, 0x008FF0, 0}, {0x04, 0x0D, 0x80BFFC, 0}, {0x00, 0x80, 0x41FFF0, 0}, {0x02, 0x1B, 0xC08000, 0}}},
      {"indirect: ROM tables, data in the mirror, ROM and unmapped space", false,
       {{0x43, 0x21, 0x009000, 0x00}, {0x41, 0x0D, 0x00A000, 0x80}, {0x40, 0x80, 0x00B000, 0xC1}}},
      {"LoROM battery RAM and the ROM around it", false,
       {{0x03, 0x21, 0x707FF0, 0}, {0x41, 0x0D, 0x718000, 0x70}, {0x00, 0x80, 0xF00100, 0}}},
      {"HiROM ROM and its battery RAM window", true,
       {{0x03, 0x21, 0xC1FFF0, 0}, {0x04, 0x0D, 0x40F000, 0}, {0x41, 0x80, 0x00C000, 0x20}, {0x02, 0x22, 0x006100, 0}}},
      {"HiROM: the DMA registers as a table", true, {{0x00, 0x80, 0x804310, 0}, {0x01, 0x18, 0x008000, 0}}},
  };
  for (const HdmaSourceCase &c : cases) {
    SCOPED_TRACE(c.name);
    HdmaOutcome direct = run_hdma_frame(c, false);
    HdmaOutcome bus = run_hdma_frame(c, true);
    EXPECT_TRUE(bus.moved);
    EXPECT_TRUE(direct.cgram == bus.cgram);
    EXPECT_TRUE(direct.vram == bus.vram);
    EXPECT_TRUE(direct.wram == bus.wram);
    EXPECT_EQ(direct.regs, bus.regs);
    EXPECT_EQ(direct.channels, bus.channels);
    ASSERT_EQ(direct.wlog.size(), bus.wlog.size());
    for (size_t i = 0; i < bus.wlog.size(); i++) {
      const PpuWlogEntry &a = direct.wlog[i], &b = bus.wlog[i];
      // Entries are compared by their address, value, source tag and line fields.
      ASSERT_TRUE(a.address == b.address && a.value == b.value && a.source == b.source && a.line == b.line)
          << "entry " << i;
    }
  }
}

}  // namespace
