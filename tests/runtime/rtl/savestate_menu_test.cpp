/*
 * Exercises the save-state menu end to end: SELECT+R opening, held-direction repeat, keyboard slot
 * jumps, the 512x448 panel it draws, the thumbnail file format, and saving and loading a running
 * cartridge. The fixture resets the menu, drops any compose hook, gives the OSD a fake clock that
 * reads g_ms, and points the save root at a temporary folder; TearDown undoes each of these.
 * Panels are read back through snes_savestate_menu_overlay_image and checked pixel by pixel, or
 * glyph by glyph with shows_text. The picture test also compares the whole panel with a golden
 * PNG.
 */
#include "runtime/rtl/savestate_menu.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "../ppu/png_image.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/overlay.h"
#include "runtime/rtl/savestate.h"
#include "session_fixture.h"

namespace {

// Pad bit masks. kSelectR is 0x800 combined with 0x004, and the first test sends each half alone:
// 0x800 as "only R" and 0x004 to release R.
enum : uint16_t { kB = 0x001, kUp = 0x010, kDown = 0x020, kA = 0x100, kX = 0x200, kSelectR = 0x804 };

// The fake clock's time. The shown tests never change it, so OSD timing stays at 5000 ms, and
// open_menu passes it as the navigation time.
uint64_t g_ms = 5000;
uint64_t fake_ms(void) { return g_ms; }

// A borrowed view of the overlay's pixels, stored row-major with w pixels per row. at() does no
// bounds check, so callers must stay inside w by h.
struct Panel {
  const uint32_t *px = nullptr;
  int w = 0, h = 0;
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
};

// Fails the test if the menu is closed, but still returns the Panel, then holding null and 0.
Panel panel() {
  Panel p;
  EXPECT_TRUE(snes_savestate_menu_overlay_image(&p.px, &p.w, &p.h));
  return p;
}

// The text drawn with FONT8 at (x, y): every ink pixel has the colour and
// every other pixel of its cells does not.
bool shows_text(const Panel &p, int x, int y, const char *text, uint32_t colour) {
  // Character i fills the 8x8 cell starting at x + 8*i. Bit c of glyph row r is column c, counted
  // from the left, so a row byte of 0x01 demands the colour only in the cell's leftmost pixel.
  for (int i = 0; text[i]; i++) {
    const uint8_t *g = snes_ovl_font8_glyph((unsigned char)text[i]);
    for (int r = 0; r < 8; r++)
      for (int c = 0; c < 8; c++)
        if ((p.at(x + 8 * i + c, y + r) == colour) != (bool)(g[r] >> c & 1)) return false;
  }
  return true;
}

class SaveStateMenu : public testing::Test {
 protected:
  // The clock is installed before snes_osd_reset. The save root must be set to a non-empty
  // temporary path so slot files never land in a real save folder.
  void SetUp() override {
    snes_savestate_menu_reset();
    snes_savestate_menu_set_compose(nullptr);
    SnesOsdClock clock = {fake_ms, nullptr, nullptr};
    snes_osd_set_clock(&clock);
    snes_osd_reset();
    ASSERT_FALSE(dir_.path.empty());
    RtlSetSaveRoot(dir_.path.c_str());
  }
  // Clears the clock and save root so later tests start from the defaults.
  void TearDown() override {
    snes_savestate_menu_reset();
    snes_savestate_menu_set_compose(nullptr);
    snes_osd_reset();
    snes_osd_set_clock(nullptr);
    RtlSetSaveRoot(nullptr);
  }
  // poll_open(0) first clears any previous hold; opening needs a fresh SELECT+R edge, and a held
  // combination is refused. The combination is then shown to poll_nav held and then released. As
  // the first test shows, a fresh SELECT+R seen by poll_nav closes the menu again.
  void open_menu() {
    snes_savestate_menu_poll_open(0);
    ASSERT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
    snes_savestate_menu_poll_nav(kSelectR, g_ms);
    snes_savestate_menu_poll_nav(0, g_ms);
  }
  // Slot indices are zero-based: index 5 is the card labelled SLOT 06.
  std::string slot_path(int slot) {
    char buf[256];
    RtlSaveSlotPath(slot, buf, sizeof(buf));
    return buf;
  }
  TempFolder dir_;
};

// SELECT+R still held does not close the menu. Releasing SELECT while R stays down, then pressing
// SELECT again, does close it.
TEST_F(SaveStateMenu, SelectROpensOncePerPressAndClosesOnTheNext) {
  EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
  EXPECT_TRUE(snes_savestate_menu_is_open());
  EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 0);  // still held
  snes_savestate_menu_poll_nav(kSelectR, 0);              // still held: stays open
  EXPECT_TRUE(snes_savestate_menu_is_open());
  snes_savestate_menu_poll_nav(0x800, 10);  // only R
  snes_savestate_menu_poll_nav(kSelectR, 20);
  EXPECT_FALSE(snes_savestate_menu_is_open());
  // A held SELECT+R does not open it again.
  EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(0x004), 0);
  EXPECT_EQ(snes_savestate_menu_poll_open(kSelectR), 1);
  Panel p;
  EXPECT_TRUE(snes_savestate_menu_overlay_image(&p.px, &p.w, &p.h));
  EXPECT_EQ(p.w, 512);
  EXPECT_EQ(p.h, 448);
  snes_savestate_menu_close();
  EXPECT_FALSE(snes_savestate_menu_overlay_image(&p.px, &p.w, &p.h));
  EXPECT_EQ(p.px, nullptr);
  EXPECT_EQ(p.w, 0);
}

// Selection starts at index 0. Up at 1000 steps at once and wraps to 11; the first repeat comes
// 350 ms later, at 1350, then one every 90 ms (1440, 1530). After the release at 1600, Down steps
// at once (8 to 9). Down plus Up at 1700 counts as the same held Down, so it neither steps nor
// restarts the delay; the next step comes at 1601+350=1951.
TEST_F(SaveStateMenu, HeldDirectionRepeatsAfterDelay) {
  open_menu();
  struct Step {
    uint16_t pad;
    uint64_t t;
    int selected;
  } steps[] = {
      {kUp, 1000, 11},  // at once, wrapping from 01 to 12
      {kUp, 1100, 11}, {kUp, 1349, 11}, {kUp, 1350, 10},  // 350 ms later
      {kUp, 1439, 10}, {kUp, 1440, 9},  {kUp, 1530, 8},   // then every 90 ms
      {0, 1600, 8},    {kDown, 1601, 9},                  // a new press steps at once
      {kDown | kUp, 1700, 9},                             // Down wins, same direction
      {kDown, 1951, 10},
  };
  for (const Step &s : steps) {
    snes_savestate_menu_poll_nav(s.pad, s.t);
    EXPECT_EQ(snes_savestate_menu_selected(), s.selected) << s.t;
  }
  // '=' jumps to index 11, and a fresh Down from there wraps to 0.
  snes_savestate_menu_handle_key('=', false);
  EXPECT_EQ(snes_savestate_menu_selected(), 11);
  snes_savestate_menu_poll_nav(0, 2000);
  snes_savestate_menu_poll_nav(kDown, 2001);
  EXPECT_EQ(snes_savestate_menu_selected(), 0);
}

// '1'..'9' map to 0..8, '0' to 9, '-' to 10 and '=' to 11; other keys leave the selection alone.
// Repeats are ignored, so a repeated Esc (27) does not close the menu but a fresh one does. Key 8
// also closes it.
TEST_F(SaveStateMenu, KeysSelectSlotsAndClose) {
  open_menu();
  struct Case {
    int key;
    int slot;
  } cases[] = {{'1', 0}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}, {'5', 4}, {'q', 4}, {'S', 4}};
  for (const Case &c : cases) {
    snes_savestate_menu_handle_key(c.key, false);
    EXPECT_EQ(snes_savestate_menu_selected(), c.slot) << (char)c.key;
  }
  snes_savestate_menu_handle_key('2', true);  // a repeat
  EXPECT_EQ(snes_savestate_menu_selected(), 4);
  snes_savestate_menu_handle_key(27, true);
  EXPECT_TRUE(snes_savestate_menu_is_open());
  snes_savestate_menu_handle_key(27, false);
  EXPECT_FALSE(snes_savestate_menu_is_open());
  snes_savestate_menu_handle_key('1', false);  // closed: ignored
  EXPECT_EQ(snes_savestate_menu_selected(), 4);
  open_menu();
  snes_savestate_menu_handle_key(8, false);
  EXPECT_FALSE(snes_savestate_menu_is_open());
}

// Cards come in pages of three at a 112-pixel pitch, with the page range in grey and the selected
// card's label in gold. Index 11 shows page 10-12 with the third card gold; '5' (index 4) shows
// 04-06 with the middle card gold.
TEST_F(SaveStateMenu, ListLabelFollowsTheSelection) {
  open_menu();
  Panel p = panel();
  EXPECT_TRUE(shows_text(p, 20, 42, "01-03 / 12", 0xFF7F8796u));
  EXPECT_TRUE(shows_text(p, 32, 66, "SLOT 01", 0xFFFFD24Du));
  EXPECT_TRUE(shows_text(p, 32, 66 + 112, "SLOT 02", 0xFFE2E5EBu));
  EXPECT_TRUE(shows_text(p, 32, 66 + 224, "SLOT 03", 0xFFE2E5EBu));
  snes_savestate_menu_handle_key('=', false);
  p = panel();
  EXPECT_TRUE(shows_text(p, 20, 42, "10-12 / 12", 0xFF7F8796u));
  EXPECT_TRUE(shows_text(p, 32, 66, "SLOT 10", 0xFFE2E5EBu));
  EXPECT_TRUE(shows_text(p, 32, 66 + 224, "SLOT 12", 0xFFFFD24Du));
  // The selected card also carries a gold "SELECT" caption.
  EXPECT_TRUE(shows_text(p, 420, 136 + 224, "SELECT", 0xFFFFD24Du));
  snes_savestate_menu_handle_key('5', false);
  p = panel();
  EXPECT_TRUE(shows_text(p, 20, 42, "04-06 / 12", 0xFF7F8796u));
  EXPECT_TRUE(shows_text(p, 32, 66, "SLOT 04", 0xFFE2E5EBu));
  EXPECT_TRUE(shows_text(p, 32, 66 + 112, "SLOT 05", 0xFFFFD24Du));
}

// The failure text is both returned by snes_savestate_menu_status and drawn in the footer at y
// 436.
TEST_F(SaveStateMenu, LoadingAnEmptySlotSaysSoAndStaysOpen) {
  open_menu();
  snes_savestate_menu_handle_key('5', false);
  snes_savestate_menu_poll_nav(kA, g_ms);
  EXPECT_TRUE(snes_savestate_menu_is_open());
  EXPECT_STREQ(snes_savestate_menu_status(), "SLOT 05 IS EMPTY");
  EXPECT_TRUE(shows_text(panel(), 20, 436, "SLOT 05 IS EMPTY", 0xFFFFD24Du));
  // An empty file counts as empty too.
  ASSERT_TRUE(write_bytes(slot_path(5), {}));
  // Changing the selection clears the status. The release before A makes the next A a fresh press.
  snes_savestate_menu_handle_key('6', false);
  EXPECT_STREQ(snes_savestate_menu_status(), "");
  snes_savestate_menu_poll_nav(0, g_ms);
  snes_savestate_menu_poll_nav(kA, g_ms);
  EXPECT_STREQ(snes_savestate_menu_status(), "SLOT 06 IS EMPTY");
  EXPECT_TRUE(snes_osd_needs_present());  // the "Slot 6 empty" toast
}

// A loads the empty index 0 and the menu stays open; B then closes it.
TEST_F(SaveStateMenu, ButtonsHeldAtCloseStayFromTheGameUntilReleased) {
  open_menu();
  snes_savestate_menu_poll_nav(kA, g_ms);  // loads the empty slot: stays open
  snes_savestate_menu_poll_nav(kA | kB, g_ms);
  EXPECT_FALSE(snes_savestate_menu_is_open());
  // Buttons down when the menu closed are hidden from the game until each is released. Up passes
  // at once. A is held throughout and stays masked until the 0 frame. B was absent from the second
  // call, so it passes in the third.
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA | kB | kUp), kUp);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), 0);  // B released, A still held
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB), kB);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(0), 0);
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), kA);
}

// A thumbnail file is "STHB", width 128 at byte 4, height 112 at byte 8, then 32-bit little-endian
// pixels from byte 12. Each bad case changes one thing: the height, the length, or the magic's
// case.
TEST_F(SaveStateMenu, ThumbnailFilesAreCheckedWhole) {
  struct Case {
    const char *name;
    bool ok;
  } cases[] = {{"good", true}, {"height 111", false}, {"one byte short", false}, {"magic", false}};
  for (size_t i = 0; i < std::size(cases); i++) {
    std::vector<uint8_t> f(kSnesThumbFileSize, 0);
    memcpy(f.data(), "STHB", 4);
    f[4] = 128;
    f[8] = 112;
    for (size_t k = 12; k < f.size(); k++) f[k] = (uint8_t)k;
    if (i == 1) f[8] = 111;
    if (i == 2) f.pop_back();
    if (i == 3) f[0] = 's';
    std::string path = dir_ / ("t" + std::to_string(i));
    ASSERT_TRUE(write_bytes(path, f));
    std::vector<uint32_t> px(kSnesThumbW * kSnesThumbH, 0);
    EXPECT_EQ(snes_savestate_thumb_read(path.c_str(), px.data()), cases[i].ok) << cases[i].name;
    if (cases[i].ok) {
      // Bytes 12..15 hold 0x0C..0x0F, which read little-endian give 0x0F0E0D0C.
      EXPECT_EQ(px[0], 0x0F0E0D0Cu);
    }
  }
  std::vector<uint32_t> px(kSnesThumbW * kSnesThumbH);
  EXPECT_FALSE(snes_savestate_thumb_read((dir_ / "missing").c_str(), px.data()));
}

// [SECTION] On a running cartridge

// A frame of four colour quadrants, as the host would compose it.
bool compose_quadrants(uint32_t *dst, int capacity, int *w, int *h) {
  // Refuses a buffer smaller than 256x224. The quadrants carry no alpha; the thumbnail writer
  // forces it to 0xFF.
  if (capacity < 256 * 224) return false;
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 256; x++)
      dst[y * 256 + x] = y < 112 ? (x < 128 ? 0x00FF0000u : 0x0000FF00u) : (x < 128 ? 0x000000FFu : 0x00FFFFFFu);
  *w = 256;
  *h = 224;
  return true;
}

TEST_F(SaveStateMenu, SavesAndLoadsARunningCartridge) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(20);
  HeadlessSession *hs = s.session();
  // Hands the menu the last presented frame, the source of the thumbnail while no compose hook is
  // set.
  snes_savestate_menu_note_frame(hs->pixels, 256, 224);
  const uint32_t saved = machine_hash();
  open_menu();
  snes_savestate_menu_handle_key('3', false);
  snes_savestate_menu_poll_nav(kX, g_ms);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVED SLOT 03");
  EXPECT_TRUE(snes_savestate_menu_is_open());

  // Slot 03 is index 2. The file is 12 header bytes plus 128*112*4 pixel bytes, 57356 in all: the
  // frame halved in each direction.
  std::vector<uint8_t> thumb = read_bytes(slot_path(2) + ".thumb");
  ASSERT_EQ(thumb.size(), 57356u);
  EXPECT_EQ(memcmp(thumb.data(), "STHB", 4), 0);
  EXPECT_EQ(thumb[4] | thumb[5] << 8, 128);
  EXPECT_EQ(thumb[8] | thumb[9] << 8, 112);
  // Pixel (0, 0) is the frame's, with alpha forced.
  uint32_t p0 = thumb[12] | thumb[13] << 8 | thumb[14] << 16 | (uint32_t)thumb[15] << 24;
  EXPECT_EQ(p0, hs->pixels[0] | 0xFF000000u);

  // The card shows the thumbnail, scaled into its 116 x 100 box.
  Panel p = panel();
  const int c = 112;  // slot 03 is the middle card
  // Box pixel (50, 50) samples thumbnail (50*128/116, 50*112/100) = (55, 56), which is frame pixel
  // (110, 112).
  EXPECT_EQ(p.at(108 + 50, c + 55 + 50), hs->pixels[(50 * 112 / 100) * 2 * 256 + (50 * 128 / 116) * 2] | 0xFF000000u);

  s.run(30);
  ASSERT_NE(machine_hash(), saved);
  // Releases X so A is a fresh press. The load restores the saved machine and closes the menu. A,
  // held at close, is then masked from the game.
  snes_savestate_menu_poll_nav(0, g_ms);
  snes_savestate_menu_poll_nav(kA, g_ms);
  EXPECT_FALSE(snes_savestate_menu_is_open());
  EXPECT_EQ(machine_hash(), saved);
  EXPECT_TRUE(snes_osd_needs_present());  // "Slot 3 loaded"
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kA), 0);

  // A composed frame wins over the last presented one.
  snes_savestate_menu_set_compose(compose_quadrants);
  // With the hook set, the quadrants are used: thumbnail corner (127, 0) comes from frame (254,
  // 0), the green quadrant. Indices outside 0..11 write nothing and return 0.
  ASSERT_EQ(snes_savestate_menu_netplay_write_slot(0), 1);
  thumb = read_bytes(slot_path(0) + ".thumb");
  ASSERT_EQ(thumb.size(), 57356u);
  auto thumb_px = [&](int x, int y) {
    const uint8_t *q = thumb.data() + 12 + 4 * (y * 128 + x);
    return q[0] | q[1] << 8 | q[2] << 16 | (uint32_t)q[3] << 24;
  };
  EXPECT_EQ(thumb_px(0, 0), 0xFFFF0000u);
  EXPECT_EQ(thumb_px(127, 0), 0xFF00FF00u);
  EXPECT_EQ(thumb_px(0, 111), 0xFF0000FFu);
  EXPECT_EQ(thumb_px(127, 111), 0xFFFFFFFFu);
  EXPECT_EQ(snes_savestate_menu_netplay_write_slot(12), 0);
  EXPECT_EQ(snes_savestate_menu_netplay_write_slot(-1), 0);

  // A broken thumbnail shows the slot as saved without one.
  thumb[8] = 111;
  ASSERT_TRUE(write_bytes(slot_path(0) + ".thumb", thumb));
  open_menu();
  snes_savestate_menu_handle_key('1', false);
  // The slot argument is zero-based and printed one higher, so 0 shows as "NOTE 01".
  snes_savestate_menu_netplay_status("NOTE %02d", 0);  // forces a rescan
  p = panel();
  // With the thumbnail refused, index 0's box shows only its empty fill while the card still reads
  // "SAVED".
  EXPECT_EQ(p.at(108 + 50, 55 + 20), 0xFF242A35u);
  EXPECT_TRUE(shows_text(p, 142, 98, "SAVED", 0xFF9AA3B2u));
  EXPECT_TRUE(shows_text(p, 142, 98 + 112, "NEW", 0xFF707887u));
  EXPECT_TRUE(shows_text(p, 20, 436, "NOTE 01", 0xFFFFD24Du));
}

TEST_F(SaveStateMenu, FailedLoadAndSaveAreStatusTexts) {
  CartSession s;
  ASSERT_TRUE(s.open("sys_bench"));
  s.run(5);
  // A four-byte file is not empty, so the load is tried, fails, and keeps the menu open.
  ASSERT_TRUE(write_bytes(slot_path(1), {'j', 'u', 'n', 'k'}));
  open_menu();
  snes_savestate_menu_handle_key('2', false);
  snes_savestate_menu_poll_nav(kA, g_ms);
  EXPECT_STREQ(snes_savestate_menu_status(), "LOAD FAILED: SLOT 02");
  EXPECT_TRUE(snes_savestate_menu_is_open());
  // The save root is a file: the save fails.
  std::string blocker = dir_ / "blocker";
  ASSERT_TRUE(write_bytes(blocker, {1}));
  RtlSetSaveRoot(blocker.c_str());
  snes_savestate_menu_poll_nav(0, g_ms);
  snes_savestate_menu_poll_nav(kX, g_ms);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVE FAILED: SLOT 02");
}

// [SECTION] The picture

TEST_F(SaveStateMenu, PictureStructure) {
  // Fixes the zone so the card's date text is the same on every host.
  setenv("TZ", "UTC", 1);
  tzset();
  // Index 0 gets a three-byte save file with a fixed modification time. Index 1 gets only a
  // thumbnail, built to the format described above.
  ASSERT_TRUE(write_bytes(slot_path(0), {1, 2, 3}));
  struct utimbuf when = {1700000000, 1700000000};  // 2023-11-14 22:13 UTC
  ASSERT_EQ(utime(slot_path(0).c_str(), &when), 0);
  std::vector<uint32_t> thumb(kSnesThumbW * kSnesThumbH);
  for (int y = 0; y < kSnesThumbH; y++)
    for (int x = 0; x < kSnesThumbW; x++) thumb[y * kSnesThumbW + x] = 0xFF000000u | (uint32_t)(x * 2) << 16 | (uint32_t)(y * 2) << 8 | 0x40;
  // Write slot 02's thumbnail through the file format.
  {
    std::vector<uint8_t> f(kSnesThumbFileSize);
    memcpy(f.data(), "STHB", 4);
    f[4] = 128;
    f[8] = 112;
    for (size_t i = 0; i < thumb.size(); i++)
      for (int b = 0; b < 4; b++) f[12 + 4 * i + b] = (uint8_t)(thumb[i] >> (8 * b));
    ASSERT_TRUE(write_bytes(slot_path(1) + ".thumb", f));
  }
  open_menu();
  snes_savestate_menu_handle_key('2', false);
  Panel p = panel();
  EXPECT_EQ(p.at(0, 0), 0xFF171B25u);     // header bar
  EXPECT_EQ(p.at(511, 39), 0xFF171B25u);
  EXPECT_EQ(p.at(5, 45), 0xFF0F1118u);    // background
  EXPECT_EQ(p.at(0, 388), 0xFF171B25u);   // footer bar
  EXPECT_EQ(p.at(511, 447), 0xFF171B25u);
  // Cards: the selected one (middle) is outlined in gold on its own fill.
  EXPECT_EQ(p.at(20, 52), 0xFF303746u);
  EXPECT_EQ(p.at(30, 60), 0xFF191D27u);
  EXPECT_EQ(p.at(20, 52 + 112), 0xFFFFD24Du);
  EXPECT_EQ(p.at(491, 52 + 112 + 105), 0xFFFFD24Du);
  EXPECT_EQ(p.at(30, 60 + 112), 0xFF2B2830u);
  // Thumbnail boxes: outlined; slot 02 shows its picture.
  EXPECT_EQ(p.at(108, 55), 0xFF3A4352u);
  EXPECT_EQ(p.at(108 + 115, 55 + 112 + 99), 0xFF3A4352u);
  // Box pixel (10, 20) maps to thumbnail (10*128/116, 20*112/100) = (11, 22).
  EXPECT_EQ(p.at(108 + 10, 55 + 112 + 20), thumb[(20 * 112 / 100) * 128 + 10 * 128 / 116]);
  EXPECT_EQ(p.at(108 + 10, 55 + 20), 0xFF242A35u);
  EXPECT_TRUE(shows_text(p, 142, 98, "SAVED", 0xFF9AA3B2u));
  EXPECT_TRUE(shows_text(p, 242, 94, "2023-11-14 22:13", 0xFFB2B8C2u));
  EXPECT_TRUE(shows_text(p, 242, 94 + 112, "NEW SLOT", 0xFFFFFFFFu));
  EXPECT_TRUE(shows_text(p, 142, 98 + 224, "NEW", 0xFF707887u));
  EXPECT_TRUE(shows_text(p, 384, 16, "SELECT+R MENU", 0xFFB8BDC8u));
  EXPECT_TRUE(shows_text(p, 20, 422, "KEYS: ARROWS SLOT  X LOAD  S SAVE  ESC BACK  1-9 JUMP", 0xFFB8BDC8u));
  EXPECT_EQ(p.at(20 + 9, 398), 0xFF6BE06Bu);   // A badge rim
  EXPECT_EQ(p.at(116 + 9, 398), 0xFF5FA8FFu);  // X badge rim
  EXPECT_EQ(p.at(212 + 9, 398), 0xFFFF6B6Bu);  // B badge rim

  // Alpha is cleared before comparing, because the golden PNG holds RGB only.
  std::vector<uint32_t> rgb(p.px, p.px + 512 * 448);
  for (uint32_t &v : rgb) v &= 0xFFFFFFu;
  const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/rtl/golden/savestate_menu.png";
  std::vector<uint32_t> want;
  int gw = 0, gh = 0;
  if (!png_image::read(golden, &want, &gw, &gh)) {
    // A candidate for a person to look at before it becomes the golden one.
    png_image::write(dir_.path + "/../savestate_menu_candidate.png", rgb, 512, 448);
    FAIL() << "no golden picture " << golden;
  }
  ASSERT_EQ(gw, 512);
  ASSERT_EQ(gh, 448);
  EXPECT_TRUE(want == rgb);

  // The netplay mirror's help line.
  snes_savestate_menu_netplay_show();
  EXPECT_TRUE(shows_text(panel(), 20, 422, "NETPLAY: THE HOST CONTROLS THIS MENU", 0xFFB8BDC8u));
  unsetenv("TZ");
  tzset();
}

// [SECTION] Netplay-facing operations

TEST_F(SaveStateMenu, NetplayOperationsDriveTheMenu) {
  // Netplay calls drive the menu directly. Cursor positions outside 0..11 are ignored.
  snes_savestate_menu_netplay_show();
  EXPECT_TRUE(snes_savestate_menu_is_open());
  snes_savestate_menu_netplay_cursor(7);
  EXPECT_EQ(snes_savestate_menu_selected(), 7);
  snes_savestate_menu_netplay_cursor(12);
  snes_savestate_menu_netplay_cursor(-1);
  EXPECT_EQ(snes_savestate_menu_selected(), 7);
  // As in the menu itself, the zero-based index prints one higher, so 7 shows as 08. A later
  // cursor move clears the status.
  snes_savestate_menu_netplay_status("SAVING SLOT %02d ON EVERY PEER", 7);
  EXPECT_STREQ(snes_savestate_menu_status(), "SAVING SLOT 08 ON EVERY PEER");
  snes_savestate_menu_netplay_cursor(3);
  EXPECT_STREQ(snes_savestate_menu_status(), "");
  // B is pressed while the menu is open, so it is still held when netplay_hide closes it and is
  // masked from the game.
  snes_savestate_menu_poll_nav(0, 0);
  snes_savestate_menu_poll_nav(kB, 0);
  snes_savestate_menu_netplay_hide();
  EXPECT_FALSE(snes_savestate_menu_is_open());
  EXPECT_EQ(snes_savestate_menu_filter_guest_input(kB), 0);
  snes_savestate_menu_netplay_hide();  // already closed: nothing
  EXPECT_FALSE(snes_savestate_menu_is_open());
}

}  // namespace
