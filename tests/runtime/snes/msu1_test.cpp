// The MSU-1: switch values, base resolution, registers, the data file,
// track playback with and without the loop header, and what init and
// shutdown each clear.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "runtime/snes/apu_sync.h"
#include "runtime/snes/msu1.h"
#include "support/test_support.h"

namespace {

using testsupport::TempDir;

void write_file(const std::string &path, const std::vector<uint8_t> &bytes) {
  ASSERT_TRUE(testsupport::write_file(path, bytes.data(), bytes.size()));
}

// A track whose frame k holds (k + 1, -(k + 1)); optional "MSU1" loop header.
void write_track(const std::string &path, int frames, int loop_point = -1) {
  std::vector<uint8_t> b;
  if (loop_point >= 0) {
    b = {'M', 'S', 'U', '1'};
    for (int k = 0; k < 4; k++) b.push_back((uint8_t)(loop_point >> (8 * k)));
  }
  for (int k = 0; k < frames; k++) {
    int16_t l = (int16_t)(k + 1), r = (int16_t)-(k + 1);
    b.push_back(l & 0xff);
    b.push_back((uint16_t)l >> 8);
    b.push_back(r & 0xff);
    b.push_back((uint16_t)r >> 8);
  }
  write_file(path, b);
}

struct MsuFixture : ::testing::Test {
  TempDir dir;
  void SetUp() override { RtlSetAudioOutputRate(44100); }  // one source frame per host frame
  void TearDown() override {
    msu1_shutdown();
    unsetenv("CORVANE_MSU1");
    RtlSetAudioOutputRate(32040);
  }
  void enable(const std::string &value) {
    setenv("CORVANE_MSU1", value.c_str(), 1);
    msu1_init();
  }
  void select(uint16_t track) {
    msu1_write(0x2004, track & 0xff);
    msu1_write(0x2005, track >> 8);
  }
  // A resolver that gives track 7 the file at `path` and refuses the rest.
  static void resolve_track_7_to(const std::string &path) {
    static std::string s_target;
    s_target = path;
    msu1_set_track_resolver(
        [](void *, const char *, uint16_t track, char *out, unsigned size) {
          if (track != 7) return false;
          snprintf(out, size, "%s", s_target.c_str());
          return true;
        },
        nullptr);
  }
  std::vector<int> mix_left(int n) {
    std::vector<int16_t> buf(2 * n, 0);
    msu1_mix(buf.data(), n);
    std::vector<int> left;
    for (int i = 0; i < n; i++) left.push_back(buf[2 * i]);
    return left;
  }
};

TEST_F(MsuFixture, SwitchValuesAndBase) {
  struct Case {
    const char *value;
    bool enabled, ready;
    const char *base;
  } cases[] = {
      {"", false, false, ""},
      {"AUTO", true, false, ""},
      {"On", true, false, ""},
      {"1", true, false, ""},
      {"tRuE", true, false, ""},
      {"onward/pack", true, true, "onward/pack"},
  };
  for (const Case &c : cases) {
    enable(c.value);
    EXPECT_EQ(msu1_enabled(), c.ready) << c.value;
    EXPECT_STREQ(msu1_base(), c.base) << c.value;
    EXPECT_EQ(msu1_read(0x2002), c.ready ? 'S' : 0) << c.value;
  }
  unsetenv("CORVANE_MSU1");
  EXPECT_FALSE(msu1_init());

  struct RomCase {
    const char *rom, *base;
  } roms[] = {
      {"/games/title.sfc", "/games/title"},
      {"/games/v1.2/title", "/games/v1.2/title"},  // the dot is in a folder name
      {"C:\\roms\\game.smc", "C:\\roms\\game"},
      {"plain", "plain"},
  };
  for (const RomCase &r : roms) {
    enable("auto");
    msu1_set_rom_path(r.rom);
    EXPECT_TRUE(msu1_enabled());
    EXPECT_STREQ(msu1_base(), r.base) << r.rom;
    msu1_set_rom_path("/other/later.sfc");  // the first path wins
    EXPECT_STREQ(msu1_base(), r.base) << r.rom;
  }
}

TEST_F(MsuFixture, FolderScanPicksTheStemWithMostTracks) {
  write_track(dir.path + "/b-1.pcm", 4);
  write_track(dir.path + "/a-1.pcm", 4);
  write_track(dir.path + "/a-12.pcm", 4);
  write_track(dir.path + "/-3.pcm", 4);    // no stem
  write_track(dir.path + "/x.pcm", 4);     // no number
  write_file(dir.path + "/a-2.txt", {1});
  enable(dir.path + "//");
  EXPECT_STREQ(msu1_base(), (dir.path + "/a").c_str());

  TempDir empty;
  enable(empty.path);
  EXPECT_STREQ(msu1_base(), empty.path.c_str());
}

TEST_F(MsuFixture, RegistersAndDataFile) {
  std::vector<uint8_t> data;
  for (int k = 0; k < 300; k++) data.push_back((uint8_t)(k * 7));
  write_file(dir.path + "/game.msu", data);
  enable(dir.path + "/game");
  const char id[] = "S-MSU1";
  for (int k = 0; k < 6; k++) EXPECT_EQ(msu1_read(0x2002 + k), (uint8_t)id[k]);
  EXPECT_EQ(msu1_read(0x2000), 0x01);
  EXPECT_EQ(msu1_read(0x2001), data[0]);
  EXPECT_EQ(msu1_read(0x2001), data[1]);
  msu1_write(0x2000, 0x2a);  // seek to 298
  msu1_write(0x2001, 0x01);
  msu1_write(0x2002, 0x00);
  msu1_write(0x2003, 0x00);
  EXPECT_EQ(msu1_read(0x2001), data[298]);
  EXPECT_EQ(msu1_read(0x2001), data[299]);
  EXPECT_EQ(msu1_read(0x2001), 0);  // past the end
}

TEST_F(MsuFixture, MissingTrackSetsStatusAndDoesNotPlay) {
  enable(dir.path + "/game");
  select(9);
  EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x08);
  msu1_write(0x2007, 0x03);
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
  EXPECT_EQ(msu1_read(0x2000) & 0x20, 0x20);  // repeat is kept
  std::vector<int> out = mix_left(8);
  for (int v : out) EXPECT_EQ(v, 0);
}

TEST_F(MsuFixture, TrackWithoutHeaderLoopsToFrameZero) {
  write_track(dir.path + "/game-3.pcm", 10);
  enable(dir.path + "/game");
  select(3);
  EXPECT_EQ(msu1_read(0x2000), 0x01);
  msu1_write(0x2007, 0x03);  // play, repeat
  EXPECT_EQ(msu1_read(0x2000), 0x01 | 0x10 | 0x20);
  std::vector<int> out = mix_left(6);
  std::vector<int> more = mix_left(9);
  out.insert(out.end(), more.begin(), more.end());
  std::vector<int> want = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2, 3, 4, 5};
  EXPECT_EQ(out, want);
}

TEST_F(MsuFixture, TrackWithHeaderLoopsToItsLoopPoint) {
  write_track(dir.path + "/game-1.pcm", 6, 4);
  enable(dir.path + "/game");
  select(1);
  msu1_write(0x2007, 0x03);
  std::vector<int> out = mix_left(12);
  std::vector<int> want = {1, 2, 3, 4, 5, 6, 5, 6, 5, 6, 5, 6};
  EXPECT_EQ(out, want);  // a loop shorter than one request keeps playing
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0x10);
}

TEST_F(MsuFixture, LoopPointPastTheEndStopsPlayback) {
  write_track(dir.path + "/game-5.pcm", 4, 100);
  enable(dir.path + "/game");
  select(5);
  msu1_write(0x2007, 0x03);
  EXPECT_EQ(mix_left(8), (std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}));
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
}

TEST_F(MsuFixture, WithoutRepeatPlaybackStopsAtTheEnd) {
  write_track(dir.path + "/game-2.pcm", 5);
  enable(dir.path + "/game");
  select(2);
  msu1_write(0x2007, 0x01);
  std::vector<int> out = mix_left(8);
  std::vector<int> want = {1, 2, 3, 4, 5, 0, 0, 0};
  EXPECT_EQ(out, want);
  EXPECT_EQ(msu1_read(0x2000) & 0x10, 0);
}

TEST_F(MsuFixture, VolumeZeroStillAdvancesAndVolumeScales) {
  write_track(dir.path + "/game-4.pcm", 40);
  enable(dir.path + "/game");
  select(4);
  msu1_write(0x2007, 0x01);
  msu1_write(0x2006, 0);
  for (int v : mix_left(10)) EXPECT_EQ(v, 0);
  msu1_write(0x2006, 255);
  EXPECT_EQ(mix_left(3), (std::vector<int>{11, 12, 13}));
  msu1_write(0x2006, 128);
  EXPECT_EQ(mix_left(2), (std::vector<int>{14 * 128 / 255, 15 * 128 / 255}));
}

TEST_F(MsuFixture, ResolverSuppliesTrackPaths) {
  write_track(dir.path + "/elsewhere.pcm", 3);
  enable(dir.path + "/game");
  resolve_track_7_to(dir.path + "/elsewhere.pcm");
  select(7);
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0);
  select(8);  // the resolver refuses
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0x08);
}

// Init starts the ports afresh but keeps the track resolver; shutdown drops
// the resolver too.
TEST_F(MsuFixture, InitClearsThePortsAndKeepsTheResolverShutdownDropsIt) {
  std::vector<uint8_t> data = {10, 11, 12, 13};
  write_file(dir.path + "/game.msu", data);
  write_track(dir.path + "/elsewhere.pcm", 8);
  write_track(dir.path + "/game-2.pcm", 8);
  enable(dir.path + "/game");
  resolve_track_7_to(dir.path + "/elsewhere.pcm");
  select(7);
  msu1_write(0x2006, 0);     // silent
  msu1_write(0x2007, 0x03);  // play, repeat
  EXPECT_EQ(msu1_read(0x2001), 10);
  EXPECT_EQ(msu1_read(0x2001), 11);

  enable(dir.path + "/game");
  EXPECT_EQ(msu1_read(0x2000), 0x01);     // stopped, no repeat, no missing track
  EXPECT_EQ(msu1_read(0x2001), 10);       // the data file read from its start again
  EXPECT_EQ(mix_left(2), (std::vector<int>{0, 0}));
  select(7);                              // the resolver is still installed
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0);
  msu1_write(0x2007, 0x01);
  EXPECT_EQ(mix_left(3), (std::vector<int>{1, 2, 3}));  // volume back to full
  select(2);                              // the resolver refuses track 2
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0x08);

  msu1_shutdown();
  EXPECT_FALSE(msu1_enabled());
  EXPECT_STREQ(msu1_base(), "");
  enable(dir.path + "/game");
  select(2);                              // the plain "<base>-<n>.pcm" name again
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0);
  select(7);
  EXPECT_EQ(msu1_read(0x2000) & 0x08, 0x08);
}

// A handed-over pack outlives init and shutdown and keeps the user's
// variable out from then on. Nothing clears it, so this runs in a child.
TEST_F(MsuFixture, HandedOverPackSurvivesInitAndShutdown) {
  const std::string pack = dir.path + "/pack";
  EXPECT_EXIT(
      {
        std::string handed;
        bool ok = !msu1_pack_handed_over(&handed);
        msu1_set_pack(pack.c_str());
        setenv("CORVANE_MSU1", (dir.path + "/other").c_str(), 1);
        ok = ok && msu1_init() && msu1_base() == pack;
        msu1_shutdown();
        ok = ok && msu1_pack_handed_over(&handed) && handed == pack;
        ok = ok && msu1_init() && msu1_base() == pack;
        msu1_set_pack(nullptr);  // none: the MSU-1 stays off despite the variable
        ok = ok && !msu1_init() && msu1_pack_handed_over(&handed) && handed.empty();
        msu1_shutdown();
        exit(ok ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
  std::string handed;
  EXPECT_FALSE(msu1_pack_handed_over(&handed));  // the child's hand-over stayed there
}

}  // namespace
