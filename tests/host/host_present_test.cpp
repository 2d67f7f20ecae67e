// Presentation helpers, captures and commands without a window: the frame
// size rule, the picture fit, BMP and PPM files, recording folders and the
// command table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <vector>

#include "host/config.h"
#include "host/host_api.h"
#include "host/host_capture.h"
#include "host/host_commands.h"
#include "host/host_present.h"
#include "host/key_map.h"
#include "host/renderer.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/osd.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/savestate_menu.h"
#include "runtime/rtl/session_fixture.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;
using testsupport::TempDir;

// PresentValidateFrameSize rewrites width and height in place. Each row gives the request and what
// comes back: a width or height outside the allowed range returns as 256 x 224 rather than being
// clamped to the nearest limit. For example, 900 wide gives 256, not 800, and 241 tall gives 224,
// not 240. Heights up to 240 pass. Widths above 256 pass only when widescreen is set, up to 800.
TEST(PresentFrameSize, TitleRequestsAreValidated) {
  const struct {
    const char *what;
    bool widescreen;
    int w, h, want_w, want_h;
  } kCases[] = {
      {"plain frame", false, 256, 224, 256, 224},
      {"taller frame", false, 256, 239, 256, 239},
      // The 1024-byte pitch of a title without widescreen holds 256 columns.
      {"wide frame without widescreen", false, 300, 224, 256, 224},
      {"widescreen frame", true, 432, 224, 432, 224},
      {"widest frame", true, 800, 240, 800, 240},
      {"too wide for the buffer", true, 900, 224, 256, 224},
      {"zero width", true, 0, 224, 256, 224},
      {"too tall", false, 256, 241, 256, 224},
      {"zero height", true, 256, 0, 256, 224},
  };
  for (const auto &c : kCases) {
    int w = c.w, h = c.h;
    PresentValidateFrameSize(c.widescreen, &w, &h);
    EXPECT_EQ(w, c.want_w) << c.what;
    EXPECT_EQ(h, c.want_h) << c.what;
  }
}

// SdlRenderer_FitRect reads the aspect settings from g_config. With 4:3 in 800 x 480, the height
// limits the picture to 640 x 480, centred at x = (800 - 640) / 2 = 80. In 640 x 960 the width
// limits it to 640 x 480, at y = (960 - 480) / 2 = 240. Aspect 1 keeps the frame's own 256:224
// shape, aspect 2 is square, and aspect 3 falls back to 4:3.
TEST(SdlRendererFit, PictureIsFittedByTheDisplayAspectAndCentred) {
  // The whole Config is copied and restored at the end so the changed aspect fields do not leak
  // into later tests.
  Config saved = g_config;
  const struct {
    const char *what;
    int aspect, ignore, w, h, out_w, out_h;
    int rect[4];
  } kCases[] = {
      {"4:3 in a wide window: bars left and right", 0, 0, 256, 224, 800, 480, {80, 0, 640, 480}},
      {"4:3 in a tall window: bars above and below", 0, 0, 256, 224, 640, 960, {0, 240, 640, 480}},
      {"one column short is stretched to the edge", 0, 0, 256, 224, 641, 480, {0, 0, 641, 480}},
      {"8:7 is square pixels", 1, 0, 256, 224, 512, 448, {0, 0, 512, 448}},
      {"1:1 frame", 2, 0, 256, 224, 448, 448, {0, 0, 448, 448}},
      {"aspect 3 acts as 4:3", 3, 0, 256, 224, 800, 480, {80, 0, 640, 480}},
      {"ignoring the aspect fills the output", 0, 1, 256, 224, 800, 480, {0, 0, 800, 480}},
      {"no output: a 1 x 1 rectangle", 0, 0, 256, 224, 0, 0, {0, 0, 1, 1}},
  };
  for (const auto &c : kCases) {
    g_config.display_aspect = (uint8_t)c.aspect;
    g_config.ignore_aspect_ratio = (uint8_t)c.ignore;
    int rect[4];
    // rect receives x, y, width and height, in that order.
    SdlRenderer_FitRect(c.w, c.h, c.out_w, c.out_h, rect);
    for (int i = 0; i < 4; i++) EXPECT_EQ(rect[i], c.rect[i]) << c.what << " [" << i << "]";
  }
  g_config = saved;
}

// Vsync 0 gives interval 0, vsync 2 gives -1, and any other nonzero value gives 1.
// disable_frame_delay forces 0 whatever vsync says. VSyncInterval must agree with
// SdlRenderer_VsyncValue in every case.
TEST(SdlRendererVsync, SwapIntervalFollowsTheSettings) {
  Config saved = g_config;
  const struct {
    int vsync, no_delay, want;
  } kCases[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, -1}, {7, 0, 1}, {1, 1, 0}, {2, 1, 0}};
  for (const auto &c : kCases) {
    g_config.vsync = (uint8_t)c.vsync;
    g_config.disable_frame_delay = (uint8_t)c.no_delay;
    EXPECT_EQ(SdlRenderer_VsyncValue(), c.want) << c.vsync << "," << c.no_delay;
    EXPECT_EQ(VSyncInterval(), c.want) << c.vsync << "," << c.no_delay;
  }
  g_config = saved;
}

// Each BMP row is 3 bytes per pixel, rounded up to a multiple of 4. So 257 pixels is 771 bytes,
// padded to 772, and 1 pixel is 3 bytes, padded to 4.
TEST(RecordingBmp, RowsArePaddedBgrTopDown) {
  EXPECT_EQ(RecBmpStride(256), 768u);
  EXPECT_EQ(RecBmpStride(257), 772u);
  EXPECT_EQ(RecBmpStride(258), 776u);
  EXPECT_EQ(RecBmpStride(1), 4u);
  TempDir dir;
  // Every pixel gets the same fill, so only the two corner pixels set below can tell whether rows
  // were flipped or channels swapped.
  std::vector<uint32_t> px(256 * 224, 0x00102030);
  px[0] = 0x00AABBCC;             // top-left
  px[223 * 256 + 255] = 0x00010203;  // bottom-right
  ASSERT_TRUE(RecWriteBmp((dir / "f.bmp").c_str(), px.data(), 256, 224));
  std::string b = read_file(dir / "f.bmp");
  ASSERT_EQ(b.size(), 54u + 768u * 224u);
  auto u32 = [&](size_t at) {
    return (uint32_t)(uint8_t)b[at] | (uint32_t)(uint8_t)b[at + 1] << 8 | (uint32_t)(uint8_t)b[at + 2] << 16 |
           (uint32_t)(uint8_t)b[at + 3] << 24;
  };
  EXPECT_EQ(b.substr(0, 2), "BM");
  // The header is 54 bytes: a 14-byte file header followed by a 40-byte info header. The fields
  // checked here are file size, pixel-data offset, info size and width.
  EXPECT_EQ(u32(2), 54u + 768u * 224u);
  EXPECT_EQ(u32(10), 54u);
  EXPECT_EQ(u32(14), 40u);
  EXPECT_EQ(u32(18), 256u);
  // A negative height marks a top-down image, so the first row after the header is the frame's top
  // row.
  EXPECT_EQ((int32_t)u32(22), -224);
  EXPECT_EQ((uint8_t)b[26], 1);
  EXPECT_EQ((uint8_t)b[28], 24);
  // Planes 1, 24 bits per pixel, no compression, then the byte size of the pixel data including
  // row padding.
  EXPECT_EQ(u32(30), 0u);
  EXPECT_EQ(u32(34), 768u * 224u);
  // The pixel 0x00AABBCC is stored as CC BB AA, blue first, and its top byte is dropped.
  EXPECT_EQ((uint8_t)b[54], 0xCC);
  EXPECT_EQ((uint8_t)b[55], 0xBB);
  EXPECT_EQ((uint8_t)b[56], 0xAA);
  // The bottom-right pixel starts at 54 + 223 rows of 768 bytes + 255 pixels of 3 bytes.
  size_t last = 54 + 223 * 768 + 255 * 3;
  EXPECT_EQ((uint8_t)b[last], 0x03);
  EXPECT_EQ((uint8_t)b[last + 2], 0x01);
  // A row 257 pixels wide carries one padding byte.
  std::vector<uint32_t> odd(257 * 2, 0x00FFFFFF);
  ASSERT_TRUE(RecWriteBmp((dir / "odd.bmp").c_str(), odd.data(), 257, 2));
  std::string o = read_file(dir / "odd.bmp");
  ASSERT_EQ(o.size(), 54u + 772u * 2);
  // Byte 771 of the first row is its padding byte, and it is written as zero.
  EXPECT_EQ((uint8_t)o[54 + 771], 0);
  // A folder that does not exist is not created; the write fails and returns false.
  EXPECT_FALSE(RecWriteBmp((dir / "missing/x.bmp").c_str(), odd.data(), 257, 2));
}

// Rows are read at a 12-byte pitch, which is three pixels, so the third value of each row (0xDEAD)
// is never written. The output is a P6 header followed by R, G, B bytes taken from the low three
// bytes of each pixel.
TEST(Screenshots, PpmHoldsRgbRowsAtThePitch) {
  TempDir dir;
  uint32_t px[2 * 3] = {0x00112233, 0x00445566, 0xDEAD, 0x00778899, 0x00AABBCC, 0xDEAD};
  WritePpm((dir / "a.ppm").c_str(), px, 12, 2, 2, 5, 0);
  std::string p = read_file(dir / "a.ppm");
  EXPECT_EQ(p, std::string("P6\n2 2\n255\n") + "\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC");
  // A zero width still writes the header, with no pixel bytes after it.
  WritePpm((dir / "empty.ppm").c_str(), px, 12, 0, 2, 5, 0);
  EXPECT_EQ(read_file(dir / "empty.ppm"), "P6\n0 2\n255\n");
}

// tm_year counts from 1900 and tm_mon from 0, so month 2 prints as 03. When the folder already
// exists, _2 and then _3 are appended. The name never reuses an existing folder.
TEST(Recording, FolderIsNamedByTheSecondAndNeverShared) {
  TempDir dir;
  struct tm t = {};
  t.tm_year = 2031 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 2;
  t.tm_hour = 14;
  t.tm_min = 5;
  t.tm_sec = 9;
  char name[512];
  ASSERT_TRUE(RecFolderName(dir.path.c_str(), &t, name, sizeof(name)));
  EXPECT_EQ(std::string(name), dir / "rec_20310302_140509");
  std::filesystem::create_directory(name);
  ASSERT_TRUE(RecFolderName(dir.path.c_str(), &t, name, sizeof(name)));
  EXPECT_EQ(std::string(name), dir / "rec_20310302_140509_2");
  std::filesystem::create_directory(name);
  ASSERT_TRUE(RecFolderName(dir.path.c_str(), &t, name, sizeof(name)));
  EXPECT_EQ(std::string(name), dir / "rec_20310302_140509_3");
  // Sixteen bytes cannot hold the folder path plus the name, so RecFolderName reports failure
  // instead of writing a cut-off name.
  char tiny[16];
  EXPECT_FALSE(RecFolderName(dir.path.c_str(), &t, tiny, sizeof(tiny)));
}

// Two recordings within one second: the second gets its own folder, so the
// first's log and frames survive.
TEST(Recording, TwoRecordingsInOneSecondKeepTheirOwnFiles) {
  TempDir dir;
  // Recordings are placed relative to the working folder, so the test moves into the temporary
  // folder. CaptureResetForTests clears any recording state left by other tests.
  testsupport::ScopedWorkingDir cwd(dir.path);
  CaptureResetForTests();
  uint32_t px[4 * 2] = {};
  std::string dirs[2];
  for (int k = 0; k < 2; k++) {
    // The first toggle starts a recording and the second stops it. The frame count is still
    // readable after the stop.
    RecToggle();
    ASSERT_TRUE(HostRecordActive());
    dirs[k] = HostRecordDir();
    // The first recording captures 3 frames and the second 4. Each frame logs its input word,
    // which rises by one per frame.
    for (int f = 0; f < 3 + k; f++) RecCaptureFrame(px, 4, 2, 0x1234567u + f);
    RecToggle();
    EXPECT_FALSE(HostRecordActive());
    EXPECT_EQ(HostRecordFrames(), 3 + k);
  }
  // Only when both names share their leading 24 characters does the numeric suffix have to tell
  // them apart. Recordings that cross a second boundary differ anyway.
  if (dirs[0].substr(0, 24) == dirs[1].substr(0, 24)) {
    EXPECT_NE(dirs[0], dirs[1]);
  }
  std::string log = read_file(dir / (dirs[0] + "/input_log.jsonl"));
  // Frames are numbered from 0. The logged inputs keep only the low 24 bits: 0x1234567 is logged
  // as 0x234567 = 2311527.
  EXPECT_EQ(log, "{\"frame\":0,\"inputs\":2311527}\n{\"frame\":1,\"inputs\":2311528}\n{\"frame\":2,\"inputs\":2311529}\n");
  // Frame files use six-digit numbers from zero. Each recording's last frame survives in its own
  // folder.
  EXPECT_TRUE(std::filesystem::exists(dir / (dirs[0] + "/frames/frame_000002.bmp")));
  EXPECT_TRUE(std::filesystem::exists(dir / (dirs[1] + "/frames/frame_000003.bmp")));
  CaptureResetForTests();
}

// The volume bar (60 x 160) lies at the right edge, centred vertically:
// on a 512 x 448 target at scale 1 from x = 448 (512 - 4 - 60), y = 144.
TEST(OnScreenDisplay, VolumeBarIsPlacedAtTheRightEdgeCentred) {
  snes_osd_reset();
  // Noting a volume change is what makes the volume image available to snes_osd_volume_image.
  snes_osd_note_volume(50);
  const uint32_t *img;
  int w = 0, h = 0;
  ASSERT_TRUE(snes_osd_volume_image(&img, &w, &h));
  ASSERT_EQ(w, 60);
  ASSERT_EQ(h, 160);
  std::vector<uint32_t> target(512 * 448, 0);
  // The pitch argument is in bytes, and the last argument is the scale.
  ComposeOsd(target.data(), 512 * 4, 512, 448, 1);
  int min_x = 512, max_x = -1, min_y = 448, max_y = -1;
  // Only columns from x = 300 are scanned, so only the bar at the right edge is measured.
  for (int y = 0; y < 448; y++)
    for (int x = 300; x < 512; x++)
      if (target[(size_t)y * 512 + x]) {
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
  EXPECT_GE(min_x, 448);
  EXPECT_LE(max_x, 507);
  EXPECT_GE(min_y, 144);
  EXPECT_LE(max_y, 303);
  // Without this check, an empty target would pass every bound above, because the sentinel
  // starting values already satisfy them.
  EXPECT_GT(max_x, min_x) << "something was drawn";
  snes_osd_reset();
}

namespace {
// s_shots counts how many requests reach the OpenGL screenshot hook.
int s_shots;
void count_shot(void) { s_shots++; }
}  // namespace

// Screenshots go through the OpenGL back end; requests closer than half a
// second to the last one that passed are dropped, and without OpenGL a
// request only prints why.
TEST(Screenshots, RequestsAreLimitedToTwoPerSecondAndNeedOpenGL) {
  Config saved = g_config;
  CaptureResetForTests();
  g_opengl_request_screenshot = count_shot;
  s_shots = 0;
  // Output method 2 takes the OpenGL path. The second request comes at once, inside the
  // half-second window, so it is dropped.
  g_config.output_method = 2;
  RequestScreenshot();
  RequestScreenshot();
  EXPECT_EQ(s_shots, 1);
  // Resetting clears the time of the last passed request. The next request can then only be
  // refused because OpenGL is not the output method.
  CaptureResetForTests();
  g_config.output_method = 0;
  testing::internal::CaptureStderr();
  RequestScreenshot();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(s_shots, 1);
  EXPECT_NE(err.find("Screenshots require OutputMethod = OpenGL"), std::string::npos);
  // The hook is cleared so that later tests never call this file's counter.
  g_opengl_request_screenshot = nullptr;
  g_config = saved;
  CaptureResetForTests();
}

// Each row gives the whole input_state after one event. A press sets one bit and a release clears
// only that bit, leaving the other held buttons in place; player 2's buttons use their own bits.
TEST(Commands, PadBitsHotkeysAndIgnoredIds) {
  CommandsResetForTests();
  Config saved = g_config;
  const struct {
    int cmd;
    bool pressed;
    uint32_t input;
  } kPad[] = {
      {kKeys_Controls + 0, true, 1u << 4},                   // Up
      {kKeys_Controls + 7, true, (1u << 4) | 1u},            // B
      {kKeys_Controls + 0, false, 1u},                       // Up released
      {kKeys_ControlsP2 + 11, true, 1u | (1u << (11 + 12))}, // player 2 R
      {kKeys_Controls + 7, false, 1u << (11 + 12)},
      {kKeys_ControlsP2 + 11, false, 0},
  };
  for (const auto &p : kPad) {
    HandleCommand(p.cmd, p.pressed);
    EXPECT_EQ(g_cmd.input_state, p.input) << p.cmd << (p.pressed ? " down" : " up");
  }
  // Turbo follows the key while it is held. Pause flips only on a press.
  HandleCommand(kKeys_Turbo, true);
  EXPECT_TRUE(g_cmd.turbo);
  HandleCommand(kKeys_Turbo, false);
  EXPECT_FALSE(g_cmd.turbo);
  HandleCommand(kKeys_Pause, true);
  HandleCommand(kKeys_Pause, false);
  EXPECT_TRUE(g_cmd.paused) << "releases do nothing";
  HandleCommand(kKeys_Pause, true);
  EXPECT_FALSE(g_cmd.paused);
  // These three keys only raise flags; other code picks them up later.
  HandleCommand(kKeys_Record, true);
  HandleCommand(kKeys_SaveStateMenu, true);
  HandleCommand(kKeys_Rewind, true);
  EXPECT_TRUE(g_cmd.record_hotkey && g_cmd.savestate_menu_hotkey && g_cmd.rewind_hotkey);
  HandleCommand(kKeys_OpenLauncher, true);
  EXPECT_FALSE(host_take_open_launcher_request()) << "this descriptor has no in-game launcher";
  HostCommandState before = g_cmd;
  // Ids 0 and negative ids are ignored, as are kKeys_Total and anything above it. The command
  // state stays byte-for-byte the same.
  for (int id : {0, (int)kKeys_Total, (int)kKeys_Total + 5, -1}) HandleCommand(id, true);
  EXPECT_EQ(memcmp(&before, &g_cmd, sizeof(g_cmd)), 0);

  // Volume: steps of 5 within 0..100; at 0 it stays but is marked changed.
  g_config.volume = 5;
  HandleCommand(kKeys_VolumeDown, true);
  EXPECT_EQ(g_config.volume, 0);
  // The flag is cleared first so the check below shows that the press at volume 0 set it again.
  g_cmd.volume_changed = false;
  HandleCommand(kKeys_VolumeDown, true);
  EXPECT_EQ(g_config.volume, 0);
  EXPECT_TRUE(g_cmd.volume_changed);
  EXPECT_EQ(g_cmd.mixer_volume, 0);
  // 98 + 5 is clamped to 100. The mixer volume scales 0..100 onto 0..128, so 50 gives 64, and 1
  // gives 1, so the lowest step is never silent.
  g_config.volume = 98;
  HandleCommand(kKeys_VolumeUp, true);
  EXPECT_EQ(g_config.volume, 100);
  EXPECT_EQ(g_cmd.mixer_volume, 128);
  EXPECT_EQ(MixerVolumeFor(50), 64);
  EXPECT_EQ(MixerVolumeFor(1), 1);
  g_config = saved;
  CommandsResetForTests();
}

// A save from the save keys gets the thumbnail the save-state browser shows,
// like a save made in the browser; a slot saved again with no picture to
// hand loses the thumbnail of its earlier save instead of showing it.
TEST(Commands, SaveKeysWriteTheSlotThumbnail) {
  TempDir dir;
  // Save files and thumbnails go under the temporary folder. Running three frames of the cartridge
  // gives a real picture to pass to the save-state menu as its latest frame.
  RtlSetSaveRoot(dir.path.c_str());
  CartSession s;
  ASSERT_TRUE(s.open("ppu_mode1"));
  s.run(3);
  snes_savestate_menu_reset();
  snes_savestate_menu_set_compose(nullptr);
  snes_savestate_menu_note_frame(s.session()->pixels, 256, 224);
  // Slots 0, 2 and 15 are each saved through the save key. Every save must write both the state
  // file and a thumbnail of kSnesThumbFileSize bytes next to it.
  for (int slot : {0, 2, 15}) {
    SCOPED_TRACE(slot);
    char path[256];
    RtlSaveSlotPath(slot, path, sizeof(path));
    // Stdout is captured only to keep the save messages out of the test output.
    testing::internal::CaptureStdout();
    HandleCommand(kKeys_Save + slot, true);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(read_bytes(path).empty());
    std::vector<uint8_t> thumb = read_bytes(std::string(path) + ".thumb");
    ASSERT_EQ(thumb.size(), (size_t)kSnesThumbFileSize);
    uint32_t pixels[kSnesThumbW * kSnesThumbH];
    ASSERT_TRUE(snes_savestate_thumb_read((std::string(path) + ".thumb").c_str(), pixels));
    // Thumbnail pixel (x, y) is frame pixel (2x, 2y) with alpha forced.
    for (auto [x, y] : {std::pair{0, 0}, {64, 56}, {127, 111}})
      EXPECT_EQ(pixels[y * kSnesThumbW + x], s.session()->pixels[2 * y * 256 + 2 * x] | 0xFF000000u);
  }
  // Once the menu has no frame, saving slot 2 again leaves no thumbnail bytes at its path.
  snes_savestate_menu_reset();  // no picture any more
  char path[256];
  RtlSaveSlotPath(2, path, sizeof(path));
  testing::internal::CaptureStdout();
  HandleCommand(kKeys_Save + 2, true);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(read_bytes(std::string(path) + ".thumb").empty());
  // Passing nullptr restores the default save root for later tests.
  RtlSetSaveRoot(nullptr);
}

}  // namespace
