/*
 * Tests the text translation engine on a bare core machine. A table lists RAM and VRAM runs,
 * glyphs and language fallbacks, and init loads it for one language. Each frame step writes the
 * chosen language's bytes over every run whose current bytes still match its source bytes. Errors
 * from encoding a text show up only after a frame step. Counters and settings are read back as
 * JSON through the "stats" command. The fixture writes each table to the same temporary file and
 * shuts the engine down after each test.
 */
#include "mods/text_xlate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/cpu/cpu_state.h"
#include "runtime/snes/core_machine.h"
#include "support/test_support.h"

namespace {

class TextXlate : public ::testing::Test {
 protected:
  // Shutdown here means the next test starts with no table loaded.
  void TearDown() override { snes_text_xlate_shutdown_c(); }

  // Writes the table and loads it with the language.
  int load(const std::string &table, const char *language) {
    // Every load overwrites the same file, so a later load replaces the earlier table.
    path_ = dir_.file("table.toml");
    EXPECT_TRUE(testsupport::write_file(path_, table));
    return snes_text_xlate_init_c(path_.c_str(), language);
  }
  static std::string stats() {
    char buf[512];
    snes_text_xlate_debug_json_c("stats", buf, sizeof buf);
    return buf;
  }
  static std::string identity() {
    char buf[32];
    snes_text_xlate_identity_c(buf, sizeof buf);
    return buf;
  }
  static std::string ram(uint32_t offset, size_t n) { return std::string((char *)g_ram + offset, n); }

  testsupport::TempDir dir_;
  std::string path_;
};

// Every reader case runs against work RAM offset $100 holding "ABCD".
const char *const kHead = "[[ram_patch]]\naddr = 0x100\nsrc_hex = \"41 42 43 44\"\n";

TEST_F(TextXlate, TableReader) {
  struct Case {
    const char *name;
    std::string table;
    const char *language;
    bool loads;
    const char *error;       // last error after init, or after the frame step when loaded
    const char *want_ram;    // 4 bytes at $100 after one frame step
    const char *want_stats;  // a part of the stats answer
  };
  // Among the cases: 8257792 is 0x7E0100, which lands on work RAM offset $100 like the plain
  // 0x100. A value above 32 bits leaves the earlier addr in place. es_hex wins over es even when
  // es comes later. A 3-byte text over a 4-byte source is not written. An unclosed quote and an
  // unknown escape both leave "ABCD" untouched.
  const Case cases[] = {
      {"hash inside quotes", std::string(kHead) + "es = \"A#CD\" # comment\n", "es", true, "", "A#CD", ""},
      {"header with blanks", "[[  ram_patch  ]]\naddr=0x100\nsrc_hex=\"41424344\"\nes=\"WXYZ\"\n", "es", true, "",
       "WXYZ", "\"ram_patches\":1,"},
      {"single brackets", "[ram_patch]\naddr = 0x100\n", "es", false, "invalid translation line 1", "ABCD", ""},
      {"third line a word", "# a table\n\nword\n", "es", false, "invalid translation line 3", "ABCD", ""},
      {"unknown key before a header", "colour = \"red\"\n" + std::string(kHead) + "es = \"QRST\"\n", "es", true, "",
       "QRST", "\"language_fallbacks\":0,"},
      {"both fallback forms", "fallback_pt = \"es\"\npt_fallback = \"es\"\n" + std::string(kHead) + "es = \"QRST\"\n",
       "pt", true, "", "QRST", "\"effective_language\":\"es\""},
      {"glyph bytes with separators",
       "[[glyph]]\nchar = \"\xC3\xA9\"\nbytes_hex = \"12 34-ab:CD\"\n" + std::string(kHead) + "es = \"\xC3\xA9\"\n",
       "es", true, "", "\x12\x34\xAB\xCD", "\"glyphs\":1,"},
      {"odd hex drops the glyph",
       "[[glyph]]\nchar = \"\xC3\xA9\"\nhex = \"123\"\n" + std::string(kHead) + "es = \"\xC3\xA9\"\n", "es", true,
       "missing glyph mapping for '\xC3\xA9'", "ABCD", "\"glyphs\":0,"},
      {"decimal address",
       "[[ram_patch]]\naddress = 8257792\nsrc_hex = \"41424344\"\nes = \"QRST\"\n", "es", true, "", "QRST", ""},
      {"bank address", "[[entry]]\naddress = 0x7E0100\nsrc_hex = \"41424344\"\nes = \"QRST\"\n", "es", true, "",
       "QRST", ""},
      {"backslash before the closing quote", std::string(kHead) + "es = \"ABC\\\"\n", "es", true, "", "ABCD", ""},
      {"escapes", std::string(kHead) + "es = \"\\t\\n\\\\\\\"\"\n", "es", true, "", "\t\n\\\"", ""},
      {"unknown escape", std::string(kHead) + "es = \"\\qBCD\"\n", "es", true, "", "ABCD", ""},
      {"later key replaces", std::string(kHead) + "es = \"QRST\"\nes = \"WXYZ\"\n", "es", true, "", "WXYZ", ""},
      {"number too large keeps the address", std::string(kHead) + "addr = 0x100000000\nes = \"QRST\"\n", "es",
       true, "", "QRST", ""},
      {"ready-made bytes", std::string(kHead) + "es_hex = \"51 52 53 54\"\nes = \"WXYZ\"\n", "es", true, "", "QRST",
       ""},
      {"unknown section ignored", "[[notes]]\nes = \"x\"\n" + std::string(kHead) + "es = \"QRST\"\n", "es", true,
       "", "QRST", "\"ram_patches\":1,"},
      {"language off", std::string(kHead) + "es = \"QRST\"\n", nullptr, true, "", "ABCD", "\"language\":\"off\""},
      {"length differs", std::string(kHead) + "es = \"QRS\"\n", "es", true, "", "ABCD", ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh machine for each case, with "ABCD" placed again, so no case sees an earlier case's
    // writes.
    core_test::Machine m;
    memcpy(g_ram + 0x100, "ABCD", 4);
    EXPECT_EQ(load(c.table, c.language), c.loads ? 1 : 0);
    // The frame step comes before the error check, because a missing glyph is reported only when
    // the text is encoded.
    snes_text_xlate_on_frame_c();
    EXPECT_STREQ(snes_text_xlate_last_error_c(), c.error);
    EXPECT_EQ(ram(0x100, 4), std::string(c.want_ram, 4));
    EXPECT_NE(stats().find(c.want_stats), std::string::npos) << stats();
  }
}

TEST_F(TextXlate, MissingTables) {
  EXPECT_EQ(identity(), "off");
  snes_text_xlate_on_frame_c();  // nothing loaded, no machine: nothing happens
  // A null path and an empty path give the same error, and the engine stays off.
  EXPECT_EQ(snes_text_xlate_init_c(nullptr, "es"), 0);
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "missing translation table path");
  EXPECT_EQ(identity(), "off");
  EXPECT_EQ(snes_text_xlate_init_c("", "es"), 0);
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "missing translation table path");
  std::string missing = dir_.file("none.toml");
  EXPECT_EQ(snes_text_xlate_init_c(missing.c_str(), "es"), 0);
  EXPECT_EQ(snes_text_xlate_last_error_c(), "cannot open translation table: " + missing);
  EXPECT_EQ(identity(), "off");
}

TEST_F(TextXlate, LanguageChains) {
  struct Case {
    const char *fallbacks;
    const char *language;
    const char *effective;
  };
  // The a to b to a loop stops at b. The l1 to l10 chain stops at l8. A fallback to "off" is not
  // followed, so x stays effective.
  const Case cases[] = {
      {"de_fallback = \"fr\"\nfr_fallback = \"en\"\n", "de", "en"},
      {"a_fallback = \"b\"\nb_fallback = \"a\"\n", "a", "b"},  // a loop ends after b
      {"l1_fallback=\"l2\"\nl2_fallback=\"l3\"\nl3_fallback=\"l4\"\nl4_fallback=\"l5\"\nl5_fallback=\"l6\"\n"
       "l6_fallback=\"l7\"\nl7_fallback=\"l8\"\nl8_fallback=\"l9\"\nl9_fallback=\"l10\"\n",
       "l1", "l8"},  // eight at most
      {"x_fallback = \"off\"\n", "x", "x"},
      {"", "off", "off"},
  };
  for (const Case &c : cases) {
    ASSERT_EQ(load(std::string(c.fallbacks), c.language), 1);
    EXPECT_NE(stats().find(std::string("\"effective_language\":\"") + c.effective + "\""), std::string::npos)
        << c.language << ": " << stats();
  }
  // Selecting de with only an en text writes the en text.
  core_test::Machine m;
  memcpy(g_ram + 0x100, "ABCD", 4);
  // identity reports the selected "de", while the text written comes from en, reached through fr.
  ASSERT_EQ(load(std::string(cases[0].fallbacks) + kHead + "en = \"EFGH\"\n", "de"), 1);
  EXPECT_EQ(identity(), "de");
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x100, 4), "EFGH");
}

TEST_F(TextXlate, RamRunsStayInsideWorkRam) {
  core_test::Machine m;
  // Offset $10010 is where bank $7F address 0x7F0010 lands. The second run at $1FFF0 is 32 bytes
  // long and would pass offset $20000, the end of the 128 KiB work RAM, so only one run applies.
  memcpy(g_ram + 0x10010, "ABCD", 4);
  memset(g_ram + 0x1FFF0, 'D', 16);
  std::string src32(64, '4');  // 32 bytes of "D"
  ASSERT_EQ(load("[[ram_patch]]\naddr = 0x7F0010\nsrc_hex = \"41424344\"\nes = \"QRST\"\n"
                 "[[ram_patch]]\naddr = 0x01FFF0\nsrc_hex = \"" + src32 + "\"\nes = \"" + std::string(32, 'x') + "\"\n"
                 // 0xFFFFFFF0 + 32 wraps to 16 in 32-bit arithmetic.
                 "[[ram_patch]]\naddr = 0xFFFFFFF0\nsrc_hex = \"" + src32 + "\"\nes = \"" + std::string(32, 'x') + "\"\n",
                 "es"),
            1);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x10010, 4), "QRST");
  EXPECT_EQ(ram(0x1FFF0, 16), std::string(16, 'D'));
  EXPECT_NE(stats().find("\"ram_applies\":1,"), std::string::npos) << stats();
  // RAM runs are written every frame: the game putting the text back is undone.
  memcpy(g_ram + 0x10010, "ABCD", 4);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x10010, 4), "QRST");
  // Memory holding something unrecognised is left alone.
  memcpy(g_ram + 0x10010, "LIFE", 4);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x10010, 4), "LIFE");
}

TEST_F(TextXlate, VramRunsGuardsAndDirtyFlag) {
  core_test::Machine m;
  // VRAM is 16-bit words: an even byte address is a word's low byte and an odd one its high byte,
  // and the other byte of the word is kept.
  auto put = [&](uint32_t byte_addr, const char *s) {
    for (size_t i = 0; s[i]; i++) {
      uint16_t &w = g_ppu->vram[(byte_addr + i) >> 1];
      w = (byte_addr + i) & 1 ? (uint16_t)((w & 0xFF) | (uint8_t)s[i] << 8) : (uint16_t)((w & 0xFF00) | (uint8_t)s[i]);
    }
  };
  auto get = [&](uint32_t byte_addr, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; i++) {
      uint16_t w = g_ppu->vram[(byte_addr + i) >> 1];
      out += (char)((byte_addr + i) & 1 ? w >> 8 : w);
    }
    return out;
  };
  // Bytes $101 to $104 span the high byte of word $80, both bytes of word $81 and the low byte of
  // word $82.
  put(0x101, "ABCD");  // odd start: high byte of one word, then low
  put(0x200, "????");
  put(0x300, "GG");
  // Only 2 bytes fit before the 64 KiB end of VRAM, while the patch below expects 4.
  put(0xFFFE, "AB");
  // Five runs: a plain one; a guarded one whose guard "GG" at $300 is present; one passing the end
  // of VRAM; one at 0xFFFFFFFF; and one whose guard address is 0xFFFFFFFF. Only the first two
  // apply, hence vram_applies 2.
  ASSERT_EQ(load("[[vram_patch]]\naddr = 0x101\nsrc_hex = \"41424344\"\nes = \"QRST\"\n"
                 "[[vram_patch]]\naddr = 0x200\nsrc_hex = \"41424344\"\nes = \"WXYZ\"\n"
                 "guard_address = 0x300\nguard_hex = \"4747\"\n"
                 "[[vram_patch]]\naddr = 0xFFFE\nsrc_hex = \"41424344\"\nes = \"QRST\"\n"
                 "[[vram_patch]]\naddr = 0xFFFFFFFF\nsrc_hex = \"4142\"\nes = \"QR\"\n"
                 "[[vram_patch]]\naddr = 0x400\nsrc_hex = \"4142\"\nes = \"QR\"\n"
                 "guard_address = 0xFFFFFFFF\nguard_hex = \"4747\"\n",
                 "es"),
            1);
  snes_text_xlate_on_frame_c();
  // The zero bytes at $100 and $105 share words with the run but stay untouched.
  EXPECT_EQ(get(0x100, 6), std::string("\0QRST\0", 6));
  EXPECT_EQ(get(0x200, 4), "WXYZ");  // unrecognised, but the guard is there
  EXPECT_EQ(get(0xFFFE, 2), "AB");   // runs past the end of VRAM
  EXPECT_NE(stats().find("\"vram_applies\":2}"), std::string::npos) << stats();

  // Without a VRAM write the pass does not run again; the hook brings it back.
  put(0x101, "ABCD");
  put(0x200, "????");
  put(0x300, "HH");
  // These puts write VRAM directly, not through the hook, so VRAM is not marked changed and the
  // step writes nothing.
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(get(0x101, 4), "ABCD");
  EXPECT_EQ(snes_text_xlate_follows_vram_c(), 1);  // runs of VRAM writes call the hook
  // 0x80 is the word holding byte $101; after this call the next step runs the VRAM pass again.
  snes_text_xlate_on_vram_write_c(0x80);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(get(0x101, 4), "QRST");
  // The guard now reads "HH", so the guarded run is skipped even though its source bytes match.
  EXPECT_EQ(get(0x200, 4), "????");  // guard gone
  // Off: VRAM runs are no longer written.
  put(0x101, "ABCD");
  // A null language switches translation off.
  snes_text_xlate_set_language_c(nullptr);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(get(0x101, 4), "ABCD");
  EXPECT_EQ(identity(), "off");
  // Without a table the hook marks nothing: runs of VRAM writes leave it out.
  snes_text_xlate_shutdown_c();
  EXPECT_EQ(snes_text_xlate_follows_vram_c(), 0);
}

TEST_F(TextXlate, Encoding) {
  core_test::Machine m;
  memcpy(g_ram + 0x100, "ABCD", 4);
  // Without a glyph an ASCII character encodes as itself; a non-ASCII one fails.
  ASSERT_EQ(load(std::string(kHead) + "es = \"\xC3\xB1XY\"\nfr = \"WXYZ\"\n", "es"), 1);
  snes_text_xlate_on_frame_c();
  EXPECT_STREQ(snes_text_xlate_last_error_c(), "missing glyph mapping for '\xC3\xB1'");
  EXPECT_EQ(ram(0x100, 4), "ABCD");
  // Changing the language needs no reload; the next step writes fr's text.
  snes_text_xlate_set_language_c("fr");
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x100, 4), "WXYZ");
  // The first glyph of a character wins; a glyph may stand for several bytes.
  ASSERT_EQ(load("[[glyph]]\nutf8 = \"\xC3\xB1\"\nhex = \"4E7E\"\n[[glyph]]\nchar = \"\xC3\xB1\"\nhex = \"00\"\n"
                 "[[glyph]]\nchar = \"W\"\nhex = \"77\"\n" +
                     std::string(kHead) + "es = \"\xC3\xB1W!\"\n",
                 "es"),
            1);
  snes_text_xlate_on_frame_c();  // memory holds fr's "WXYZ": not recognised by this table
  EXPECT_EQ(ram(0x100, 4), "WXYZ");
  memcpy(g_ram + 0x100, "ABCD", 4);
  snes_text_xlate_on_frame_c();
  EXPECT_EQ(ram(0x100, 4), "N~w!");
}

TEST_F(TextXlate, DebugAnswer) {
  // The language contains a quote so that the JSON answer shows it escaped as \".
  ASSERT_EQ(load("de_fallback = \"en\"\n[[glyph]]\nchar=\"a\"\nhex=\"01\"\n", "d\"e"), 1);
  std::string full = "{\"ok\":true,\"language\":\"d\\\"e\",\"effective_language\":\"d\\\"e\",\"table\":\"" + path_ +
                     "\",\"rom_patches\":0,\"ram_patches\":0,\"vram_patches\":0,\"glyphs\":1,"
                     "\"language_fallbacks\":1,\"rom_applies\":0,\"ram_applies\":0,\"vram_applies\":0}";
  EXPECT_EQ(stats(), full);
  char small[10];
  memset(small, 'z', sizeof small);
  // A null command answers like "stats". The return is the full length even when the 10-byte
  // buffer keeps only 9 characters and a terminator.
  EXPECT_EQ(snes_text_xlate_debug_json_c(nullptr, small, sizeof small), (int)full.size());
  EXPECT_EQ(std::string(small), full.substr(0, 9));
  // A null buffer or a size of zero returns 0.
  EXPECT_EQ(snes_text_xlate_debug_json_c("stats", nullptr, 10), 0);
  EXPECT_EQ(snes_text_xlate_debug_json_c("stats", small, 0), 0);
  char buf[128];
  snes_text_xlate_debug_json_c("dump", buf, sizeof buf);
  EXPECT_STREQ(buf, "{\"ok\":false,\"error\":\"unsupported xlate command\"}");
  char id[3];
  // identity copies the raw language, not the escaped one, cut to 2 characters in a 3-byte buffer.
  snes_text_xlate_identity_c(id, sizeof id);
  EXPECT_STREQ(id, "d\"");
}

}  // namespace
