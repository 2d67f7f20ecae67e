// The runtime's service tables: what a program installs is what the runtime
// calls, a missing table falls back to a safe default, and a test swaps a
// service by installing its own table.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../snes/core_machine.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu.h"
#include "runtime/snes/apu_sync.h"
#include "runtime/rtl/headless_session.h"
#include "runtime/snes/rtl_services.h"
#include "runtime/snes/snes_bus.h"

using core_test::Machine;

namespace {

// Puts back the tables the test program installed at start-up.
struct SavedTables {
  RtlHostServices host = g_rtl_host;
  RtlTitleHooks title = g_rtl_title;
  RtlContentServices content = g_rtl_content;
  ~SavedTables() {
    RtlInstallHostServices(&host);
    RtlInstallTitleHooks(&title);
    RtlInstallContentServices(&content);
  }
};

void exit_seven(const char *message) {
  fprintf(stderr, "host stop: %s\n", message);
  exit(7);
}
void returns_anyway(const char *) {}

TEST(RtlServicesDeathTest, DieGoesThroughTheInstalledHost) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  SavedTables saved;
  RtlHostServices host = {exit_seven, nullptr};
  RtlInstallHostServices(&host);
  EXPECT_EXIT(Die("disk full"), testing::ExitedWithCode(7), "host stop: disk full");
  // Nothing installed: the default line and exit code 1.
  RtlInstallHostServices(nullptr);
  EXPECT_EXIT(Die("disk full"), testing::ExitedWithCode(1), "Error: disk full");
  // A handler that returns never lets Die return.
  host.die = returns_anyway;
  RtlInstallHostServices(&host);
  EXPECT_EXIT(Die("again"), testing::ExitedWithCode(1), "Error: again");
}

struct Store {
  uint32_t offset;
  uint32_t old_value, new_value;
  int width;
};
std::vector<Store> s_stores;
void note_byte(uint32_t offset, uint8_t old_byte, uint8_t new_byte) {
  s_stores.push_back({offset, old_byte, new_byte, 1});
}
void note_word(uint32_t offset, uint16_t old_word, uint16_t new_word) {
  s_stores.push_back({offset, old_word, new_word, 2});
}

TEST(RtlServices, TitleHooksSeeEveryWramStoreOfBothBuses) {
  SavedTables saved;
  Machine m;
  RtlTitleHooks hooks = {note_byte, note_word, nullptr, nullptr};
  RtlInstallTitleHooks(&hooks);
  s_stores.clear();
  g_ram[0x0123] = 0x11;
  cpu_write8(&g_cpu, 0x7E, 0x0123, 0x22);          // guest bus, byte
  cpu_write16(&g_cpu, 0x00, 0x0040, 0xBEEF);       // guest bus, whole word (low mirror)
  snes_write(m.snes, 0x7F0010, 0x33);               // system bus, bank $7F
  ASSERT_EQ(s_stores.size(), 3u);
  EXPECT_EQ(s_stores[0].offset, 0x0123u);
  EXPECT_EQ(s_stores[0].old_value, 0x11u);
  EXPECT_EQ(s_stores[0].new_value, 0x22u);
  EXPECT_EQ(s_stores[0].width, 1);
  EXPECT_EQ(s_stores[1].offset, 0x0040u);
  EXPECT_EQ(s_stores[1].new_value, 0xBEEFu);
  EXPECT_EQ(s_stores[1].width, 2);
  EXPECT_EQ(s_stores[2].offset, 0x10010u);
  EXPECT_EQ(s_stores[2].new_value, 0x33u);

  // Without hooks the stores still land and nothing is called; the fields
  // hold the runtime's own no-op hooks, never null.
  RtlInstallTitleHooks(nullptr);
  EXPECT_NE(g_rtl_title.on_wram_write_byte, nullptr);
  EXPECT_NE(g_rtl_title.on_wram_write_word, nullptr);
  EXPECT_NE(g_rtl_title.on_block_enter, nullptr);
  // No block hook of the title's own: the bridge leaves out its per-instruction
  // register write-back.
  EXPECT_FALSE(g_rtl_title_block_hook);
  EXPECT_FALSE(g_rtl_title_wram_hooks);
  s_stores.clear();
  cpu_write8(&g_cpu, 0x7E, 0x0124, 0x44);
  EXPECT_EQ(g_ram[0x0124], 0x44);
  EXPECT_TRUE(s_stores.empty());

  // The installed table copied out and put back (as a caller that edits one
  // hook or restores a saved table does) still has no hooks of its own:
  // its gaps were filled with the no-op hooks, which are not the title's.
  RtlTitleHooks copy = g_rtl_title;
  RtlInstallTitleHooks(&copy);
  EXPECT_FALSE(g_rtl_title_block_hook);
  EXPECT_FALSE(g_rtl_title_wram_hooks);
  copy.on_wram_write_word = note_word;
  RtlInstallTitleHooks(&copy);
  EXPECT_FALSE(g_rtl_title_block_hook);
  EXPECT_TRUE(g_rtl_title_wram_hooks);
}

int s_claimed;
int claim_every_write(uint16_t, uint8_t) { return ++s_claimed, 1; }
int s_port_writes;
int count_port_write(uint32_t, uint8_t) { return ++s_port_writes, 0; }
std::vector<uint32_t> s_vram_words;
void note_vram(uint32_t word) { s_vram_words.push_back(word); }

TEST(RtlServices, ContentServicesFilterApuWritesAndFollowVram) {
  SavedTables saved;
  Machine m;
  ASSERT_TRUE(RtlAddApuPortObserver(count_port_write));
  RtlContentServices content = {};
  content.filter_apu_write = claim_every_write;
  content.text_xlate_on_vram_write = note_vram;
  RtlInstallContentServices(&content);
  s_claimed = s_port_writes = 0;
  s_vram_words.clear();
  cpu_write8(&g_cpu, 0x00, 0x2140, 0x5A);
  EXPECT_EQ(s_claimed, 1);
  EXPECT_EQ(s_port_writes, 0);  // claimed: never reached the audio unit
  g_ppu->vram_address = 0x0123;
  cpu_write8(&g_cpu, 0x00, 0x2118, 0x01);
  ASSERT_EQ(s_vram_words.size(), 1u);
  EXPECT_EQ(s_vram_words[0], 0x0123u);

  // No content services: the write goes through, VRAM writes call nothing.
  // A partly filled table got the defaults in its empty fields.
  EXPECT_NE(g_rtl_content.frame_tick, nullptr);
  EXPECT_EQ(g_rtl_content.synthetic_sram_size(), 0u);
  RtlInstallContentServices(nullptr);
  cpu_write8(&g_cpu, 0x00, 0x2140, 0x5B);
  cpu_write8(&g_cpu, 0x00, 0x2118, 0x02);
  EXPECT_EQ(s_claimed, 1);
  EXPECT_EQ(s_port_writes, 1);
  EXPECT_EQ(s_vram_words.size(), 1u);
  RtlRemoveApuPortObserver(count_port_write);
}

TEST(RtlServices, HeadlessSessionRefusesWithoutATitle) {
  SavedTables saved;
  RtlInstallTitleHooks(nullptr);
  static HeadlessSession s;
  uint8_t rom[0x8000] = {};
  char error[64] = "";
  EXPECT_FALSE(headless_session_open(&s, rom, (int)sizeof rom, 0, error, (int)sizeof error));
  EXPECT_STREQ(error, "no title installed");
}

}  // namespace
