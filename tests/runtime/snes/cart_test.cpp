// Cartridge loading: header scoring and board choice on synthetic images,
// padding, SRAM sizing, refusals, and the board maps seen from the CPU and
// from the system bus that DMA uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core_machine.h"
#include "mods/mod_runtime_api.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes_bus.h"

using core_test::Header;
using core_test::Machine;
using core_test::make_image;
using core_test::put_header;

namespace {

// Starts from the default Header, which chooses a plain LoROM board at $7FC0, and changes only the
// cartridge type byte and the SRAM size byte. Helpers below build on it.
Header lorom_with(uint8_t cart_type, uint8_t sram_byte = 0) {
  Header h;
  h.cart_type = cart_type;
  h.sram_byte = sram_byte;
  return h;
}

// Sets title, map mode and type byte together, because some boards are told apart by title: DSP-1
// HiROM and S-DD1 are chosen this way, and the NEC refusals check title combinations.
Header titled(const char *title, uint8_t map, uint8_t cart_type) {
  Header h;
  h.title = title;
  h.map_mode = map;
  h.cart_type = cart_type;
  return h;
}

// Type byte $F5 is reported as coproc=15 chips=5. The sub-type decides the board: $10 becomes CX4,
// and $02 stays plain LoROM with a warning.
Header cx4_header(int subtype) {
  Header h = lorom_with(0xF5);
  h.title_byte_21_zero = true;  // the sub-type byte is only read for such headers
  h.chipset_subtype = subtype;
  return h;
}

// Type $15 is the SuperFX board. The expansion RAM byte is only written with developer id $33, the
// extended header. A negative argument leaves the header in its non-extended form.
Header superfx(uint8_t sram_byte, int exp_ram_byte = -1) {
  Header h = lorom_with(0x15, sram_byte);
  if (exp_ram_byte >= 0) {
    h.developer_id = 0x33;
    h.exp_ram_byte = exp_ram_byte;
  }
  return h;
}

// The eight terms sum to 47. ScoreTermsAndFields subtracts each single loss from that base.
TEST(CartHeader, PerfectHeaderScoresEveryPoint) {
  std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, Header{});
  CartHeader h;
  readHeader(img.data(), img.size(), 0x7FC0, &h);
  // 5+5+5+5+5+8+8+6 = 47.
  EXPECT_EQ(h.score, 5 + 5 + 5 + 5 + 5 + 8 + 8 + 6);
  EXPECT_STREQ(h.title, "CORE TEST CART       ");
  EXPECT_EQ(h.kind, 1);
  EXPECT_EQ(h.board, 1);
  EXPECT_EQ(h.sram_size, 1024u);
  EXPECT_FALSE(h.pal);
}

TEST(CartHeader, ScoreTermsAndFields) {
  struct Case {
    const char *what;
    Header h;
    int expect;
  };
  // Each Header changes one field from the default, so each expected score is 47 minus what that
  // one term loses. For example, a wrong map group turns +5 into -4, a loss of 9.
  Header bad_map;
  bad_map.map_mode = 0x01;  // map group wrong, low nibble fine
  Header bad_nibble;
  bad_nibble.map_mode = 0x26;
  Header bad_type;
  bad_type.cart_type = 0x60;  // + $20 is negative as a signed byte
  Header bad_chips;
  bad_chips.cart_type = 0x07;
  Header bad_region;
  bad_region.region = 21;
  Header bad_sum;
  bad_sum.checksum_ok = false;
  Header low_reset;
  low_reset.reset = 0x7000;  // bit 15 clear; the same file byte is still examined
  Header jump;
  jump.first_opcode = 0x5C;
  Header brk;
  brk.first_opcode = 0x00;
  // The reset rows show the reset term going from +8 to -20. The opcode rows show $5C scoring +3
  // and $00 scoring -6, in place of the default +6.
  const Case cases[] = {
      {"map group", bad_map, 47 - 9},    {"map nibble", bad_nibble, 47 - 7}, {"type byte", bad_type, 47 - 7},
      {"chips", bad_chips, 47 - 7},      {"region", bad_region, 47 - 7},     {"checksum", bad_sum, 47 - 14},
      {"reset bit 15", low_reset, 47 - 28}, {"long jump", jump, 47 - 6 + 3}, {"zero opcode", brk, 47 - 6 - 6},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, c.h);
    CartHeader h;
    readHeader(img.data(), img.size(), 0x7FC0, &h);
    EXPECT_EQ(h.score, c.expect) << c.what;
  }

  // A reset target outside the image costs 14 and counts as $FF.
  Header far;
  // With a length of $7FF0 the image is cut before the target, so the first-opcode term is scored
  // as if the byte were $FF.
  far.reset = 0xFFF0;
  std::vector<uint8_t> img2 = make_image(0x8000, 0x7FC0, far);
  CartHeader out;
  readHeader(img2.data(), 0x7FF0, 0x7FC0, &out);  // the target $7FF0 lies past the given length
  // The opcode term falls from +6 to -6, a loss of 12, and the reset term loses 14: 47 - 14 - 12 =
  // 21.
  EXPECT_EQ(out.score, 47 - 6 - 14 - 6);

  // Developer id $33 marks the extended header, which makes kind 3 and brings in the expansion
  // RAM, sub-type and maker/game fields.
  Header ext;
  ext.developer_id = 0x33;
  ext.exp_ram_byte = 5;
  ext.chipset_subtype = 0x10;
  ext.region = 2;
  std::vector<uint8_t> img3 = make_image(0x8000, 0x7FC0, ext);
  // Writes the 16 bytes just before the header: maker code "01", then game code "ABC" followed by
  // the byte $01.
  memcpy(img3.data() + 0x7FC0 - 16, "01ABC\x01", 6);
  CartHeader e;
  readHeader(img3.data(), img3.size(), 0x7FC0, &e);
  EXPECT_EQ(e.kind, 3);
  EXPECT_STREQ(e.maker_code, "01");
  // The non-printable $01 in the game code comes back as '.'.
  EXPECT_STREQ(e.game_code, "ABC.");
  // Expansion RAM size byte 5 gives 1024 << 5 = 32768.
  EXPECT_EQ(e.exp_ram_size, 32768u);
  EXPECT_EQ(e.chipset_subtype, 0x10);
  EXPECT_TRUE(e.pal);
}

// One row per image: where the header is found and what board it becomes.
TEST(CartChoose, HeaderPositionBoardAndSizes) {
  struct Case {
    const char *what;
    size_t size;
    uint32_t pos;
    Header h;
    uint32_t expect_pos;
    uint8_t expect_type;
    uint32_t expect_sram;
    uint32_t expect_rom;
  };
  Header hirom;
  hirom.map_mode = 0x21;
  // A 512-byte copier header moves the header by $200 ($7FC0 to $81C0) and is left out of
  // rom_size. 48 KiB rounds up to the next power of two. SuperFX sizes: byte 0 gives 64 KiB;
  // expansion byte 8 gives 256 KiB; expansion byte 9 is over the limit, so the header byte 5 (32
  // KiB) is used instead.
  const Case cases[] = {
      {"32 KiB LoROM", 0x8000, 0x7FC0, Header{}, 0x7FC0, kCartLoRom, 0, 0x8000},
      {"LoROM with battery RAM", 0x8000, 0x7FC0, lorom_with(0x02, 3), 0x7FC0, kCartLoRom, 8192, 0x8000},
      {"ROM+RAM with a 1 KiB header size", 0x8000, 0x7FC0, lorom_with(0x01, 0), 0x7FC0, kCartLoRom, 1024, 0x8000},
      {"HiROM", 0x10000, 0xFFC0, hirom, 0xFFC0, kCartHiRom, 0, 0x10000},
      {"LoROM behind a copier header", 0x8200, 0x81C0, Header{}, 0x81C0, kCartLoRom, 0, 0x8000},
      {"HiROM behind a copier header", 0x10200, 0x101C0, hirom, 0x101C0, kCartHiRom, 0, 0x10000},
      {"48 KiB pads to 64 KiB", 0xC000, 0x7FC0, Header{}, 0x7FC0, kCartLoRom, 0, 0x10000},
      {"SuperFX, small header size", 0x8000, 0x7FC0, superfx(0), 0x7FC0, kCartSuperFx, 65536, 0x8000},
      {"SuperFX, header size", 0x8000, 0x7FC0, superfx(5), 0x7FC0, kCartSuperFx, 32768, 0x8000},
      {"SuperFX, expansion RAM", 0x8000, 0x7FC0, superfx(0, 8), 0x7FC0, kCartSuperFx, 262144, 0x8000},
      {"SuperFX, expansion RAM too big", 0x8000, 0x7FC0, superfx(5, 9), 0x7FC0, kCartSuperFx, 32768, 0x8000},
      {"SA-1", 0x8000, 0x7FC0, lorom_with(0x35, 3), 0x7FC0, kCartSa1, 8192, 0x8000},
      {"CX4", 0x8000, 0x7FC0, cx4_header(0x10), 0x7FC0, kCartCx4, 0, 0x8000},
      {"unmodelled custom chip stays plain", 0x8000, 0x7FC0, cx4_header(0x02), 0x7FC0, kCartLoRom, 1024, 0x8000},
      {"DSP-1 LoROM", 0x8000, 0x7FC0, lorom_with(0x03, 1), 0x7FC0, kCartDsp1LoRom, 2048, 0x8000},
      {"DSP-1 HiROM by title", 0x10000, 0xFFC0, titled("SUPER MARIO KART", 0x31, 0x05), 0xFFC0, kCartDsp1HiRom, 0, 0x10000},
      {"S-DD1 by title", 0x8000, 0x7FC0, titled("STAR OCEAN", 0x20, 0x02), 0x7FC0, kCartSdd1, 0, 0x8000},
      {"S-DD1 by second title", 0x8000, 0x7FC0, titled("STREET FIGHTER ZERO2", 0x20, 0x00), 0x7FC0, kCartSdd1, 0, 0x8000},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> img = make_image(c.size, c.pos, c.h);
    CartChoice choice;
    ASSERT_TRUE(cart_choose(img.data(), img.size(), &choice)) << c.what;
    EXPECT_EQ(choice.header_pos, c.expect_pos) << c.what;
    EXPECT_EQ(choice.type, c.expect_type) << c.what;
    EXPECT_EQ(choice.sram_size, c.expect_sram) << c.what;
    EXPECT_EQ(choice.rom_size, c.expect_rom) << c.what;
    // Only the copier rows expect $81C0 or $101C0, so the flag is derived from the expected
    // position.
    EXPECT_EQ(choice.copier_header, c.expect_pos == 0x81C0 || c.expect_pos == 0x101C0) << c.what;
  }
}

TEST(CartChoose, ExtendedHeaderSdd1AndScoreTies) {
  // Extended header with an S-DD1 chip code.
  Header sdd1 = lorom_with(0x43, 1);
  // Type $43 with developer id $33 picks S-DD1. SRAM byte 1 gives 1024 << 1 = 2048.
  sdd1.developer_id = 0x33;
  std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, sdd1);
  CartChoice c;
  ASSERT_TRUE(cart_choose(img.data(), img.size(), &c));
  EXPECT_EQ(c.type, kCartSdd1);
  EXPECT_EQ(c.sram_size, 2048u);

  // Equal scores at $7FC0 and $81C0: the position without copier header wins.
  std::vector<uint8_t> both = make_image(0x10000, 0x7FC0, Header{});
  // The same default header also goes at $81C0, so both a plain and a copier-offset candidate
  // exist in one image.
  put_header(both, 0x81C0, Header{});
  // Puts the same byte at offset 0 and at $200, where ROM data starts without and with a copier
  // header, so the two candidates score alike.
  both[0] = 0x78;
  both[0x200] = 0x78;
  ASSERT_TRUE(cart_choose(both.data(), both.size(), &c));
  EXPECT_EQ(c.header_pos, 0x7FC0u);
  EXPECT_FALSE(c.copier_header);

  // LoROM scores negative, HiROM exactly 0: the LoROM score counts as 0 and
  // the tie keeps LoROM. One more point and HiROM wins.
  Header zero;
  // HiROM score: 47 - 9 (map) - 7 (region) - 28 (reset) - 3 (opcode $4C) = 0. The $7FC0 position
  // holds no header and scores below zero.
  zero.map_mode = 0x01;       // -4 instead of +5
  zero.region = 30;           // -2 instead of +5
  zero.reset = 0x0000;        // -20
  zero.first_opcode = 0x4C;   // +3
  std::vector<uint8_t> tie = make_image(0x10000, 0xFFC0, zero);
  CartHeader hh, lh;
  readHeader(tie.data(), tie.size(), 0xFFC0, &hh);
  readHeader(tie.data(), tie.size(), 0x7FC0, &lh);
  // Both scores are checked first so that the tie being tested really happens.
  ASSERT_EQ(hh.score, 0);
  ASSERT_LT(lh.score, 0);
  ASSERT_TRUE(cart_choose(tie.data(), tie.size(), &c));
  EXPECT_EQ(c.header_pos, 0x7FC0u);
  EXPECT_EQ(c.type, kCartLoRom);
  // The opcode term is now +6, so HiROM scores 3. That beats the LoROM score, which counts as 0,
  // and HiROM is chosen.
  zero.first_opcode = 0x18;  // +6 instead of +3
  tie = make_image(0x10000, 0xFFC0, zero);
  ASSERT_TRUE(cart_choose(tie.data(), tie.size(), &c));
  EXPECT_EQ(c.header_pos, 0xFFC0u);
  EXPECT_EQ(c.type, kCartHiRom);
}

TEST(CartChoose, RefusedImagesSayWhy) {
  struct Case {
    const char *what;
    size_t size;
    uint32_t pos;
    Header h;
    const char *message;
  };
  // Each row is an NEC DSP board whose map and type combination is refused. With map $31, "SUPER
  // MARIO KART" is accepted as DSP-1 HiROM with type 5 but refused with type 3.
  const Case cases[] = {
      {"NEC board with the wrong map", 0x8000, 0x7FC0, titled("SOME DSP GAME", 0x30, 0x03),
       "Failed to load rom: unsupported NEC DSP board (map=30, cartridge type=03)\n"},
      {"NEC board with chips 5", 0x8000, 0x7FC0, titled("SOME DSP GAME", 0x20, 0x05),
       "Failed to load rom: unsupported NEC DSP board (map=20, cartridge type=05)\n"},
      {"the special title with chips 3", 0x10000, 0xFFC0, titled("SUPER MARIO KART", 0x31, 0x03),
       "Failed to load rom: unsupported NEC DSP board (map=31, cartridge type=03)\n"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> img = make_image(c.size, c.pos, c.h);
    CartChoice choice;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(cart_choose(img.data(), img.size(), &choice)) << c.what;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(c.message), std::string::npos) << c.what << ": " << out;
  }

  // One byte short of 32 KiB, the smallest size accepted.
  std::vector<uint8_t> small(32767, 0);
  CartChoice choice;
  testing::internal::CaptureStdout();
  EXPECT_FALSE(cart_choose(small.data(), small.size(), &choice));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failed to load rom: rom too small (32767 bytes)\n");
  // The stored error text is the printed message without its "Failed to load rom: " prefix and
  // newline.
  EXPECT_STREQ(cart_load_error(), "rom too small (32767 bytes)");  // the host shows it to the player
}

TEST(CartChoose, UnmodelledCustomChipWarns) {
  std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, cx4_header(0x02));
  CartChoice c;
  testing::internal::CaptureStdout();
  ASSERT_TRUE(cart_choose(img.data(), img.size(), &c));
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Warning! Unmodelled custom coprocessor ($FFBF sub-type 02) \xE2\x80\x94 its register window is "
                     "unbacked; expect off-rails reads.\n"),
            std::string::npos);
  // The title's 21st byte is zero and is printed as '.'. Type $F5 prints as coproc=15 chips=5, and
  // the board stays plain LoROM.
  EXPECT_NE(out.find("[snes_load] name=CORE TEST CART      . coproc=15 chips=5 maker=00 -> cartType=1\n"),
            std::string::npos)
      << out;
}

TEST(CartChoose, SramSizeFromOneByteIsCapped) {
  struct Case {
    Header h;
    uint32_t expect;
  };
  // SRAM size is 1024 << byte, capped at 128 KiB for plain and DSP-1 boards and 256 KiB for SA-1
  // and SuperFX. In 32 bits, 1024 << 22 is 2^32 and would wrap to 0, so large bytes must reach the
  // cap instead.
  const Case cases[] = {
      {lorom_with(0x02, 7), 131072},          // the largest documented size
      {lorom_with(0x02, 8), 131072},          // 256 KiB asked: no plain board has it
      {lorom_with(0x02, 0x1F), 131072},       // 1024 << 31 must not wrap to 0
      {lorom_with(0x02, 0x16), 131072},       // 1024 << 22 = 4 GiB: not 0 either
      {lorom_with(0x35, 0x1F), 262144},       // SA-1 BW-RAM tops out at 256 KiB
      {superfx(0x1F), 262144},
      {lorom_with(0x03, 0x15), 131072},       // DSP-1
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, c.h);
    CartChoice choice;
    ASSERT_TRUE(cart_choose(img.data(), img.size(), &choice));
    EXPECT_EQ(choice.sram_size, c.expect) << "cart type byte " << (int)c.h.cart_type << " sram byte "
                                          << (int)c.h.sram_byte;
  }
}

TEST(CartChoose, ModRequestSizesBoardsWithoutHeaderRam) {
  // The requested synthetic size persists after the request, so the hooks are cleared before and
  // after the test to keep other tests unaffected.
  mod_runtime_clear_activation_hooks();
  ASSERT_EQ(snes_mod_runtime_synthetic_sram_size_c(), 0u);
  std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, Header{});
  CartChoice c;
  ASSERT_TRUE(cart_choose(img.data(), img.size(), &c));
  EXPECT_EQ(c.sram_size, 0u);
  // After the request, a header that asks for no RAM gets the requested 8 KiB, and so does the CX4
  // board below.
  snes_mod_request_synthetic_sram_c(8192);
  ASSERT_TRUE(cart_choose(img.data(), img.size(), &c));
  EXPECT_EQ(c.sram_size, 8192u);
  std::vector<uint8_t> cx4 = make_image(0x8000, 0x7FC0, cx4_header(0x10));
  ASSERT_TRUE(cart_choose(cx4.data(), cx4.size(), &c));
  EXPECT_EQ(c.sram_size, 8192u);
  mod_runtime_clear_activation_hooks();
}

TEST(CartLoad, PaddingMirrorsTheTail) {
  Machine m;
  ASSERT_NE(m.snes, nullptr);
  // 1.5 MB is padded to 2 MB. The missing 512 KiB is filled with the image's last 512 KiB,
  // $100000-$17FFFF.
  const size_t size = 0x180000;  // 1.5 MB
  std::vector<uint8_t> img = make_image(size, 0x7FC0, Header{});
  testing::internal::CaptureStdout();
  // Stdout is captured only to keep the load log out of the test output.
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  Cart *cart = m.snes->cart;
  EXPECT_EQ(cart->rom_size, 0x200000u);
  EXPECT_EQ(cart->rom_image_size, size);
  EXPECT_EQ(0, memcmp(cart->rom, img.data(), size));
  EXPECT_EQ(0, memcmp(cart->rom + 0x180000, img.data() + 0x100000, 0x80000));
  // The global ROM pointer must follow the newly loaded image.
  EXPECT_EQ(g_rom, cart->rom);
}

TEST(CartLoad, CopierHeaderIsSkipped) {
  Machine m;
  std::vector<uint8_t> img = make_image(0x8200, 0x81C0, Header{});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(m.snes->cart->rom_image_size, 0x8000u);
  // The first 512 bytes, the copier header, are dropped, so ROM starts at file offset 512.
  EXPECT_EQ(0, memcmp(m.snes->cart->rom, img.data() + 512, 0x8000));
}

// A board whose chip cannot be made (its memory ran out) is refused with the
// chip's name, and the cartridge already in place stays whole: ROM, battery
// RAM and the globals that point into them. The next load makes the chip.
TEST(CartLoad, BoardWhoseChipCannotBeMadeIsRefusedAndOldCartStays) {
  // Each row is a chip board. The same machine first gets a plain LoROM cart with 8 KiB of battery
  // RAM, which must survive the failed load.
  struct Case {
    const char *chip;
    Header h;
    uint8_t type;
  } cases[] = {
      {"SuperFX", superfx(5), kCartSuperFx},
      {"SA-1", lorom_with(0x35, 3), kCartSa1},
      {"CX4", cx4_header(0x10), kCartCx4},
      {"DSP-1", lorom_with(0x03, 1), kCartDsp1LoRom},
      {"S-DD1", titled("STAR OCEAN", 0x20, 0x02), kCartSdd1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.chip);
    Machine m;
    std::vector<uint8_t> good = make_image(0x8000, 0x7FC0, lorom_with(0x02, 3));
    testing::internal::CaptureStdout();
    ASSERT_TRUE(snes_loadRom(m.snes, good.data(), (int)good.size()));
    testing::internal::GetCapturedStdout();
    Cart *cart = m.snes->cart;
    uint8_t *rom = cart->rom;
    // Marker byte: if the failed load cleared or replaced battery RAM, this value would be lost.
    cart->sram[5] = 0x5A;

    std::vector<uint8_t> chip = make_image(0x8000, 0x7FC0, c.h);
    // Makes only the next chip creation fail. The second load of the same image is expected to
    // succeed.
    cart_fail_next_coprocessor_for_tests();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    bool loaded = snes_loadRom(m.snes, chip.data(), (int)chip.size());
    std::string out = testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(loaded);
    EXPECT_NE(out.find(std::string("Failed to load rom: the ") + c.chip +
                       " coprocessor of this board could not be created\n"),
              std::string::npos)
        << out;
    // Type, ROM pointer, SRAM size, SRAM contents and the global SRAM pointer all still belong to
    // the earlier cart.
    EXPECT_EQ(cart->type, kCartLoRom);
    EXPECT_EQ(cart->rom, rom);
    EXPECT_EQ(cart->sram_size, 8192u);
    EXPECT_EQ(cart->sram[5], 0x5A);
    EXPECT_EQ(g_sram, cart->sram);

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    loaded = snes_loadRom(m.snes, chip.data(), (int)chip.size());
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << "the failure was for one load only";
    EXPECT_EQ(cart->type, c.type);
  }
}

// The CPU's guest bus and the system bus (the DMA's A side) must reach the
// same battery-RAM byte for every address, in both directions.
void expect_buses_agree(Machine &m, uint8_t bank, uint16_t addr, int32_t expect_offset) {
  // A negative offset means the address is not battery RAM on either bus. Then only the two offset
  // lookups are compared.
  Cart *cart = m.snes->cart;
  uint32_t a24 = (uint32_t)bank << 16 | addr;
  SCOPED_TRACE(testing::Message() << std::hex << "address $" << a24);
  EXPECT_EQ(cpu_sram_offset(bank, addr), expect_offset);
  EXPECT_EQ(cart_sram_offset(cart, bank, addr), expect_offset);
  if (expect_offset < 0) return;
  EXPECT_EQ(cart_getRomPtr(cart, bank, addr), nullptr);
  // Clearing RAM first means a value left over from an earlier case cannot make a write look like
  // it reached the byte.
  memset(cart->sram, 0, cart->sram_size);
  cpu_write8(&g_cpu, bank, addr, 0xA5);
  EXPECT_EQ(cart->sram[expect_offset], 0xA5);
  EXPECT_EQ(snes_read(m.snes, a24), 0xA5);
  snes_write(m.snes, a24, 0x3C);
  EXPECT_EQ(cart->sram[expect_offset], 0x3C);
  EXPECT_EQ(cpu_read8(&g_cpu, bank, addr), 0x3C);
}

TEST(CartMap, LoRomSramIsOneWindowForCpuAndDma) {
  Machine m;
  std::vector<uint8_t> img = make_image(0x8000, 0x7FC0, lorom_with(0x02, 3));  // 8 KiB
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  struct Case {
    uint8_t bank;
    uint16_t addr;
    int32_t offset;
  };
  // 8 KiB is mirrored across $0000-$7FFF of banks $70-$7D and $F0-$FF, including $FE and $FF. For
  // example, $70:2000 and $71:0000 both reach offset 0. $70:8000, bank $6F, bank $7E and the low
  // banks' $6000-$7FFF are not SRAM.
  const Case cases[] = {
      {0x70, 0x0000, 0},      {0x70, 0x2000, 0},      {0x71, 0x0000, 0},      {0x70, 0x1FFF, 0x1FFF},
      {0x7D, 0x7FFF, 0x1FFF}, {0xF0, 0x0000, 0},      {0xF1, 0x0000, 0},      {0xFD, 0x0123, 0x0123},
      {0xFE, 0x0456, 0x0456}, {0xFF, 0x7FFF, 0x1FFF}, {0x70, 0x8000, -1},     {0x6F, 0x0000, -1},
      {0x7E, 0x0000, -1},     {0x00, 0x6000, -1},     {0x3F, 0x7000, -1},
  };
  for (const Case &c : cases) expect_buses_agree(m, c.bank, c.addr, c.offset);

}

TEST(CartMap, HiRomSramWindowAndRom) {
  Machine m;
  Header h = lorom_with(0x02, 5);  // 32 KiB
  h.map_mode = 0x21;
  std::vector<uint8_t> img = make_image(0x20000, 0xFFC0, h);
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(m.snes->cart->type, kCartHiRom);
  ASSERT_EQ(m.snes->cart->sram_size, 32768u);
  // HiROM 32 KiB in the $6000-$7FFF windows: $21:6000 reaches offset $2000. $24:6000 would be at 4
  // × 8 KiB = 32 KiB, which wraps to 0. Bank $40 has no window.
  expect_buses_agree(m, 0x21, 0x6000, 0x2000);
  expect_buses_agree(m, 0x24, 0x6000, 0);
  expect_buses_agree(m, 0xA0, 0x7FFF, 0x1FFF);
  expect_buses_agree(m, 0x40, 0x6000, -1);

  // ROM: upper half of low banks and all of $40-$7D/$C0-$FF; never $7E/$7F.
  Cart *cart = m.snes->cart;
  // HiROM offset is the bank's low six bits times 64 KiB plus the address. $01:8000 gives $18000,
  // and $C1:0010 gives $10010.
  EXPECT_EQ(cart_getRomPtr(cart, 0x01, 0x8000), cart->rom + 0x18000);
  EXPECT_EQ(cart_getRomPtr(cart, 0xC1, 0x0010), cart->rom + 0x10010);
  EXPECT_EQ(cart_getRomPtr(cart, 0x7E, 0x8000), nullptr);
  EXPECT_EQ(cart_getRomPtr(cart, 0x00, 0x7000), nullptr);
  EXPECT_EQ(cpu_read8(&g_cpu, 0xC1, 0x0010), img[0x10010]);
  EXPECT_EQ(snes_read(m.snes, 0xC10010), img[0x10010]);
  // ROM writes are dropped on both buses.
  cpu_write8(&g_cpu, 0xC1, 0x0010, (uint8_t)~img[0x10010]);
  // Writes to ROM through both buses must leave the ROM byte unchanged.
  snes_write(m.snes, 0xC10010, (uint8_t)~img[0x10010]);
  EXPECT_EQ(cart->rom[0x10010], img[0x10010]);
}

TEST(CartMap, LoRomRomMapping) {
  Machine m;
  std::vector<uint8_t> img = make_image(0x20000, 0x7FC0, Header{});
  testing::internal::CaptureStdout();
  ASSERT_TRUE(snes_loadRom(m.snes, img.data(), (int)img.size()));
  testing::internal::GetCapturedStdout();
  Cart *cart = m.snes->cart;
  struct Case {
    uint8_t bank;
    uint16_t addr;
    int64_t offset;  // -1: not ROM
  };
  // LoROM offset is (bank & $7F) × 32 KiB plus (address - $8000) for the upper half, wrapped by
  // the 128 KiB size. $83:FFFF gives $1FFFF, and $04:8000 wraps to 0. In banks $40 and up the low
  // half maps the same way: $41:7FFF gives $FFFF.
  const Case cases[] = {
      {0x00, 0x8000, 0x0000}, {0x01, 0x8000, 0x8000}, {0x83, 0xFFFF, 0x1FFFF}, {0x04, 0x8000, 0x0000},
      {0x40, 0x0000, 0x0000}, {0x41, 0x7FFF, 0xFFFF}, {0x00, 0x7FFF, -1},     {0x7F, 0x8000, -1},
      {0x70, 0x0000, 0x0000},  // no SRAM: the low half of $70 is ROM
  };
  for (const Case &c : cases) {
    uint8_t *p = cart_getRomPtr(cart, c.bank, c.addr);
    if (c.offset < 0) {
      EXPECT_EQ(p, nullptr) << std::hex << (int)c.bank << ":" << c.addr;
    } else {
      EXPECT_EQ(p, cart->rom + c.offset) << std::hex << (int)c.bank << ":" << c.addr;
    }
  }
  // Without SRAM the low half of the low banks' $6000-$7FFF is open bus.
  cpu_read8(&g_cpu, 0x00, 0x8001);
  // The ROM read just before sets the open-bus value. The unmapped reads must return it, in both
  // bytes of the 16-bit read.
  uint8_t bus = g_cpu.open_bus;
  EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x6000), bus);
  EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x7000), bus | bus << 8);
}

}  // namespace
