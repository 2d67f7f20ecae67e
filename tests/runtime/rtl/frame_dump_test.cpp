// Picture and state dump files: sizes and layouts of the BMP and raw
// crops, file naming, and a state dump of a machine-less process.
#include "runtime/rtl/frame_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "runtime/rtl/headless_session.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

using testsupport::read_file;

uint32_t Le32(const std::string &s, size_t o) {
  return (uint8_t)s[o] | (uint8_t)s[o + 1] << 8 | (uint8_t)s[o + 2] << 16 | (uint32_t)(uint8_t)s[o + 3] << 24;
}

using Dir = testsupport::TempDir;

TEST(FrameDump, CropFilesAndBmpLayouts) {
  Dir d;
  // A 300-pixel-wide source; the crop starts 10 pixels in.
  const int pitch_px = 300, rows = 224;
  std::vector<uint32_t> px((size_t)pitch_px * rows);
  for (int y = 0; y < rows; y++)
    for (int x = 0; x < pitch_px; x++) px[(size_t)y * pitch_px + x] = (uint32_t)(y << 16 | x);
  ASSERT_EQ(write_fb_named(d.path.c_str(), "snap", "fb", px.data(), pitch_px * 4, 10, 256, rows), 0);
  std::string raw = read_file(d.path + "/snap.fb.bgrx");
  std::string bmp = read_file(d.path + "/snap.fb.bmp");
  ASSERT_EQ(raw.size(), 229376u);
  ASSERT_EQ(bmp.size(), 172086u);
  EXPECT_EQ(Le32(raw, 0), 10u);                  // first row, crop column 0
  EXPECT_EQ(Le32(bmp, 22), 224u);                 // positive height: bottom-up
  EXPECT_EQ((uint8_t)bmp[28], 24);
  // The bottom-up file starts with the last row: pixel (x=10, y=223).
  EXPECT_EQ((uint8_t)bmp[54], 10);
  EXPECT_EQ((uint8_t)bmp[56], 223);

  std::string path32 = d.path + "/top.bmp";
  ASSERT_TRUE(write_bmp32(path32.c_str(), px.data(), pitch_px * 4, 256, rows));
  std::string b32 = read_file(path32);
  ASSERT_EQ(b32.size(), 54u + 256 * 224 * 4);
  EXPECT_EQ((int32_t)Le32(b32, 22), -224);  // top-down
  EXPECT_EQ(Le32(b32, 34), 256u * 224 * 4);
  EXPECT_EQ(Le32(b32, 54 + 4 * 255), 255u);
}

TEST(FrameDump, NamesAndUnwritableFiles) {
  Dir d;
  std::string cwd(4096, '\0');
  ASSERT_NE(getcwd(&cwd[0], cwd.size()), nullptr);
  ASSERT_EQ(chdir(d.path.c_str()), 0);
  EXPECT_EQ(write_blob("", "plain", ".bin", "ab", 2), 0);  // no leading "/"
  EXPECT_EQ(read_file("plain.bin"), "ab");
  ASSERT_EQ(chdir(cwd.c_str()), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(write_blob((d.path + "/missing/dir").c_str(), "x", ".bin", "a", 1), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("state_dump: cannot open '"), std::string::npos);
  // Without a console: WRAM is still written, the rest is skipped cleanly.
  testing::internal::CaptureStderr();
  EXPECT_EQ(snes_state_dump(d.path.c_str(), "st", nullptr, 0, 0, 0, 7), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(read_file(d.path + "/st.wram.bin").size(), 131072u);
  EXPECT_TRUE(read_file(d.path + "/st.regs.json").empty());
  EXPECT_NE(read_file(d.path + "/st.info.json").find("\"frame\": 7"), std::string::npos);
  EXPECT_EQ(read_file(d.path + "/st.apu.tsv").substr(0, 7), "# frame");
}

TEST(FrameDump, SuperFxJobLogFile) {
  std::vector<uint8_t> image = read_test_cart("gsu_plot.sfc");
  if (image.empty()) PREREQUISITE_MISSING("gsu_plot.sfc not assembled");
  std::string error;
  std::unique_ptr<HeadlessSession> s = open_quiet_session(image, &error);
  ASSERT_TRUE(s) << error;
  for (int f = 0; f < 4; f++) headless_session_frame(s.get(), 0);
  Dir d;
  testing::internal::CaptureStderr();
  snes_state_dump(d.path.c_str(), "st", nullptr, 0, 0, 0, 4);
  testing::internal::GetCapturedStderr();
  headless_session_close(s.get());
  std::string tsv = read_file(d.path + "/st.gsu.tsv");
  ASSERT_EQ(tsv.substr(0, 39), "# start_master\tstop_master\tclocks\tpc24\n");
  // The cartridge's one job, started at $00:C000 and finished.
  size_t line = tsv.find('\n') + 1;
  unsigned long long start = 0, stop = 0;
  long long clocks = 0;
  char pc[8] = "";
  ASSERT_EQ(sscanf(tsv.c_str() + line, "%llu\t%llu\t%lld\t%7s", &start, &stop, &clocks, pc), 4) << tsv;
  EXPECT_STREQ(pc, "00C000");
  EXPECT_GT(stop, start);
  EXPECT_EQ(clocks, (long long)(stop - start));
}

}  // namespace
