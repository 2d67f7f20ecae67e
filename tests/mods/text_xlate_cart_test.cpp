// The translation engine on a running console: a project cartridge writes a
// row of glyph words into a BG1 tile map through the VRAM data port, so the
// picture processor's real hook marks VRAM changed, and the frame step
// writes the translated row, the ROM run and the work RAM run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "mods/text_xlate.h"
#include "runtime/ppu/png_image.h"
#include "runtime/ppu/ppu.h"
#include "runtime/rtl/session_fixture.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"

namespace {

constexpr uint32_t kRowByte = 0x0B14;  // map word $0400 + 12 * 32 + 10, in bytes
constexpr uint32_t kMarkerByte = 0x0800;

// The cartridge's tile words for a text: tile = ASCII code, attributes 0.
std::string row_hex(const char *text) {
  std::string out;
  char buf[8];
  for (const char *p = text; *p; p++) {
    snprintf(buf, sizeof buf, "%02X00", (unsigned char)*p);
    out += buf;
  }
  return out;
}

std::string vram_text(uint32_t byte_addr, size_t chars) {
  std::string out;
  for (size_t i = 0; i < chars; i++) {
    uint16_t w = g_ppu->vram[(byte_addr >> 1) + i];
    out += w >> 8 ? '?' : (char)(w & 0xFF);
  }
  return out;
}

std::vector<uint32_t> picture(CartSession &cart) {
  const uint32_t *px = cart.session()->pixels;
  return std::vector<uint32_t>(px, px + 256 * 224);
}

struct Variant {
  const char *name;
  const char *language;
  std::string vram_keys;  // the VRAM patch's keys besides address and source
  const char *want_row;   // tile codes ('!' is the opening mark)
  int want_vram_applies;
};

TEST(TextXlateCart, TranslatesTheRowRomAndRam) {
  const Variant variants[] = {
      {"es", "es", "es = \"\xC2\xA1HOLA MUNDO\"\n", "!HOLA MUNDO", 1},
      {"guarded", "es", "es = \"\xC2\xA1HOLA MUNDO\"\nguard_address = 0x0800\nguard_hex = \"4700\"\n",
       "!HOLA MUNDO", 1},
      {"guard missing", "es", "es = \"\xC2\xA1HOLA MUNDO\"\nguard_address = 0x0800\nguard_hex = \"4800\"\n",
       "HELLO WORLD", 0},
      {"fallback chain", "de", "fr = \"SALUT MONDE\"\nen = \"HELLO WORLD\"\n", "SALUT MONDE", 1},
  };
  testsupport::TempDir dir;
  for (const Variant &v : variants) {
    SCOPED_TRACE(v.name);
    CartSession cart;
    ASSERT_TRUE(cart.open("mod_text_row"));
    Cart *c = g_snes->cart;
    const uint8_t *found = (const uint8_t *)memmem(c->rom, c->rom_size, "HELLO WORLD", 11);
    ASSERT_NE(found, nullptr);
    const uint32_t rom_offset = (uint32_t)(found - c->rom);

    std::string table = "default_lang = \"en\"\nde_fallback = \"fr\"\nfr_fallback = \"en\"\n";
    for (const char *ch : {"H", "E", "L", "O", "W", "R", "D", "A", "M", "U", "N", "S", "T", " "})
      table += std::string("[[glyph]]\nchar = \"") + ch + "\"\nhex = \"" + row_hex(ch) + "\"\n";
    table += "[[glyph]]\nchar = \"\xC2\xA1\"\nhex = \"2100\"\n";
    table += "[[vram_patch]]\naddr = " + std::to_string(kRowByte) + "\nsrc_hex = \"" + row_hex("HELLO WORLD") +
             "\"\n" + v.vram_keys;
    table += "[[rom_patch]]\naddr = " + std::to_string(rom_offset) +
             "\nsrc_hex = \"48454C4C4F20574F524C44\"\nes_hex = \"484F4C41204D554E444F21\"\n"
             "fr_hex = \"53414C5554204D4F4E4445\"\n";
    table += "[[ram_patch]]\naddr = 0x7F0010\nsrc_hex = \"48454C4C4F\"\nes_hex = \"484F4C4121\"\n"
             "fr_hex = \"53414C5554\"\n";
    const std::string path = dir.file("table.toml");
    ASSERT_TRUE(testsupport::write_file(path, table));
    ASSERT_EQ(snes_text_xlate_init_c(path.c_str(), v.language), 1) << snes_text_xlate_last_error_c();

    // Before the cartridge ran: the ROM run is translated, VRAM holds nothing known.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(std::string((const char *)found, 11), v.language[0] == 'e' ? "HOLA MUNDO!" : "SALUT MONDE");
    cart.run(3);
    EXPECT_EQ(vram_text(kRowByte, 11), "HELLO WORLD");
    EXPECT_EQ(vram_text(kMarkerByte, 1), "G");
    std::vector<uint32_t> before = picture(cart);

    // The cartridge's VRAM writes went through the hook: the row is looked at again.
    snes_text_xlate_on_frame_c();
    EXPECT_EQ(vram_text(kRowByte, 11), v.want_row);
    EXPECT_EQ(std::string((const char *)g_ram + 0x10010, 5), v.language[0] == 'e' ? "HOLA!" : "SALUT");
    char stats[512];
    snes_text_xlate_debug_json_c("stats", stats, sizeof stats);
    EXPECT_NE(strstr(stats, ("\"vram_applies\":" + std::to_string(v.want_vram_applies) + "}").c_str()), nullptr)
        << stats;
    EXPECT_NE(strstr(stats, "\"rom_applies\":1,\"ram_applies\":1,"), nullptr) << stats;
    cart.run(1);
    std::vector<uint32_t> after = picture(cart);

    // Only the row's 11 x 8 pixels may change (picture row 0 is line 1).
    int changed = 0, outside = 0;
    for (int y = 0; y < 224; y++)
      for (int x = 0; x < 256; x++) {
        if (before[y * 256 + x] == after[y * 256 + x]) continue;
        changed++;
        outside += !(y >= 95 && y < 103 && x >= 80 && x < 168);
      }
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(changed > 0, v.want_vram_applies > 0);

    if (std::string(v.name) == "es") {
      const std::string out = std::string(CORVANE_CARTS_DIR) + "/mod_text_row";
      png_image::write(out + ".before.png", before, 256, 224);
      png_image::write(out + ".after.png", after, 256, 224);
      const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/mods/golden/mod_text_row_es.png";
      const char *update = getenv("CORVANE_UPDATE_GOLDEN");
      if (update && *update && *update != '0') {
        ASSERT_TRUE(png_image::write(golden, after, 256, 224)) << golden;
      } else {
        std::vector<uint32_t> want;
        int w = 0, h = 0;
        ASSERT_TRUE(png_image::read(golden, &want, &w, &h)) << "cannot read " << golden;
        EXPECT_EQ(want, after) << "compare " << out << ".after.png with " << golden;
      }

      // Off: the ROM run goes back; VRAM and RAM are left as they are.
      snes_text_xlate_set_language_c("off");
      snes_text_xlate_on_frame_c();
      EXPECT_EQ(std::string((const char *)found, 11), "HELLO WORLD");
      EXPECT_EQ(vram_text(kRowByte, 11), "!HOLA MUNDO");
      EXPECT_EQ(std::string((const char *)g_ram + 0x10010, 5), "HOLA!");
    }
    snes_text_xlate_shutdown_c();
  }
}

}  // namespace
