// The headless runner as a program: every project cartridge runs whole and
// leaves "PASS" in WRAM; two runs agree byte for byte; bad arguments and
// unusable images end with exit code 2 and a message, never a crash.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "support/outside_data.h"
#include "support/test_support.h"

namespace {

std::string Runner() { return std::string(CORVANE_BIN_DIR) + "/corvane-headless"; }

struct Result {
  int exit_code;  // -1 when the program died from a signal
  std::string out;
};

// Runs the runner with the arguments (single-quoted for the shell).
Result RunRunner(const std::vector<std::string> &args) {
  std::string cmd = "'" + Runner() + "'";
  for (const std::string &a : args) cmd += " '" + a + "'";
  cmd += " 2>&1";
  FILE *p = popen(cmd.c_str(), "r");
  Result r{-1, ""};
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) r.out.append(buf, n);
  int status = pclose(p);
  r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

using testsupport::TempDir;

std::string ReadFile(const std::string &path) { return testsupport::read_file(path); }
void WriteFile(const std::string &path, const std::string &bytes) { ASSERT_TRUE(testsupport::write_file(path, bytes)); }

std::vector<std::string> Cartridges() {
  std::vector<std::string> carts;
  DIR *d = opendir(CORVANE_CARTS_DIR);
  if (!d) return carts;
  while (dirent *e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() <= 4 || n.substr(n.size() - 4) != ".sfc") continue;
    // Driver cartridges whose tests compare two runs of them write no verdict.
    if (n == "cpu_dispatch.sfc") continue;
    // The cartridge folder also holds raw SPC700 program images; a console
    // cartridge is at least one 32 KiB bank.
    if (ReadFile(std::string(CORVANE_CARTS_DIR) + "/" + n).size() >= 0x8000) carts.push_back(n);
  }
  closedir(d);
  std::sort(carts.begin(), carts.end());
  return carts;
}

bool RunnerPresent() { return access(Runner().c_str(), X_OK) == 0; }

TEST(HeadlessRunner, EveryProjectCartridgePasses) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built at " << Runner());
  std::vector<std::string> carts = Cartridges();
  if (carts.empty()) PREREQUISITE_MISSING("no assembled cartridges in " << CORVANE_CARTS_DIR);
  TempDir tmp;
  // The runs are independent processes: four at a time run side by side,
  // then each verdict is read in order.
  struct Job {
    std::string name, cmd, wram;
    FILE *pipe;
  };
  std::vector<Job> jobs;
  for (size_t i = 0; i < carts.size(); i++) {
    std::string wram = tmp.file(("wram" + std::to_string(i) + ".bin").c_str());
    // Every cartridge finishes its checks within its first 80 frames.
    std::string cmd = "'" + Runner() + "' '" + std::string(CORVANE_CARTS_DIR) + "/" + carts[i] +
                      "' --frames 90 --wram '" + wram + "' 2>&1";
    jobs.push_back({carts[i], cmd, wram, nullptr});
  }
  const size_t kParallel = 4;
  for (size_t i = 0; i < jobs.size() && i < kParallel; i++) jobs[i].pipe = popen(jobs[i].cmd.c_str(), "r");
  for (size_t k = 0; k < jobs.size(); k++) {
    if (k + kParallel < jobs.size()) jobs[k + kParallel].pipe = popen(jobs[k + kParallel].cmd.c_str(), "r");
    Job &j = jobs[k];
    SCOPED_TRACE(j.name);
    if (!j.pipe) {
      ADD_FAILURE() << "cannot start " << j.cmd;
      continue;
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof(buf), j.pipe)) > 0) out.append(buf, n);
    int status = pclose(j.pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    std::string mem = ReadFile(j.wram);
    if (mem.size() != 131072u) {
      ADD_FAILURE() << "no WRAM dump\n" << out;
      continue;
    }
    int check = (uint8_t)mem[4] | (uint8_t)mem[5] << 8;
    EXPECT_EQ(mem.substr(0, 4), "PASS") << "failing check " << check << "\n" << out;
  }
}

TEST(HeadlessRunner, TwoRunsAgreeOnEveryFrameThePictureAndTheSound) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  // A CPU-only cartridge, one that reads the pads, and a picture with raster
  // effects and sound.
  std::vector<std::string> carts;
  for (const char *name : {"smoke.sfc", "core_joypad.sfc", "ppu_windows.sfc"})
    if (access((std::string(CORVANE_CARTS_DIR) + "/" + name).c_str(), R_OK) == 0) carts.push_back(name);
  if (carts.empty()) PREREQUISITE_MISSING("no assembled cartridges");
  TempDir tmp;
  for (const std::string &cart : carts) {
    SCOPED_TRACE(cart);
    std::string outs[2], pngs[2], wavs[2];
    for (int i = 0; i < 2; i++) {
      std::string png = tmp.file(i ? "b.png" : "a.png"), wav = tmp.file(i ? "b.wav" : "a.wav");
      Result r = RunRunner({std::string(CORVANE_CARTS_DIR) + "/" + cart, "--frames", "40", "--frame-crc", "--png", png,
                      "--wav", wav, "--press", "A+Start@10-20"});
      ASSERT_EQ(r.exit_code, 0) << r.out;
      // Everything but the timing figures of the last line must agree.
      outs[i] = std::regex_replace(r.out, std::regex("wall_s=[0-9.]+ fps=[0-9.]+ realtime_x=[0-9.]+ "), "");
      pngs[i] = ReadFile(png);
      wavs[i] = ReadFile(wav);
    }
    EXPECT_EQ(outs[0], outs[1]);
    EXPECT_FALSE(pngs[0].empty());
    EXPECT_EQ(pngs[0], pngs[1]);
    EXPECT_GE(wavs[0].size(), 44u);
    EXPECT_EQ(wavs[0], wavs[1]);
    EXPECT_GE(std::count(outs[0].begin(), outs[0].end(), '\n'), 40);
  }
}

TEST(HeadlessRunner, HeldButtonsReachTheAutomaticJoypadRead) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  std::string cart = std::string(CORVANE_CARTS_DIR) + "/sys_joypad.sfc";
  if (access(cart.c_str(), R_OK) != 0) PREREQUISITE_MISSING("sys_joypad.sfc not assembled");
  TempDir tmp;
  // The cartridge expects exactly these two presses, in this order.
  Result r = RunRunner({cart, "--frames", "90", "--press", "B+Up+A@4-6", "--press", "Start+X+R@10-11", "--wram",
                        tmp.file("w.bin")});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string mem = ReadFile(tmp.file("w.bin"));
  ASSERT_EQ(mem.size(), 131072u);
  EXPECT_EQ(mem.substr(0, 4), "PASS") << "failing check " << ((uint8_t)mem[4] | (uint8_t)mem[5] << 8);
  EXPECT_EQ((uint8_t)mem[0x15], 3);  // all three stages seen
}

TEST(HeadlessRunner, OutputFilesAndLastLine) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  std::string smoke = std::string(CORVANE_CARTS_DIR) + "/smoke.sfc";
  if (access(smoke.c_str(), R_OK) != 0) PREREQUISITE_MISSING("smoke.sfc not assembled");
  TempDir tmp;
  Result r = RunRunner({smoke, "--frames", "30", "--png", tmp.file("p.png"), "--vram", tmp.file("v.bin"), "--cgram",
                  tmp.file("c.bin"), "--sram", tmp.file("s.bin"), "--wav", tmp.file("a.wav"), "--apu-ports"});
  ASSERT_EQ(r.exit_code, 0) << r.out;
  std::string last = r.out.substr(r.out.rfind("frames="));
  EXPECT_TRUE(std::regex_search(
      last, std::regex(R"(^frames=30 wall_s=[0-9.]+ fps=[0-9.]+ realtime_x=[0-9.]+ wram_crc32=[0-9a-f]{8}\n$)")))
      << last;
  EXPECT_TRUE(std::regex_search(r.out, std::regex(R"(apu_ports=[0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2} [0-9a-f]{2}\n)")));
  std::string png = ReadFile(tmp.file("p.png"));
  ASSERT_GE(png.size(), 24u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // Width and height from the IHDR chunk: 256 x 224.
  auto be32 = [&](size_t o) {
    return (uint32_t)(uint8_t)png[o] << 24 | (uint32_t)(uint8_t)png[o + 1] << 16 | (uint32_t)(uint8_t)png[o + 2] << 8 |
           (uint8_t)png[o + 3];
  };
  EXPECT_EQ(be32(16), 256u);
  EXPECT_EQ(be32(20), 224u);
  EXPECT_EQ(ReadFile(tmp.file("v.bin")).size(), 65536u);
  EXPECT_EQ(ReadFile(tmp.file("c.bin")).size(), 512u);
  EXPECT_EQ(ReadFile(tmp.file("s.bin")).size(), 0u);  // no battery RAM on this board
  std::string wav = ReadFile(tmp.file("a.wav"));
  ASSERT_GE(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
  uint32_t data_len = (uint8_t)wav[40] | (uint8_t)wav[41] << 8 | (uint8_t)wav[42] << 16 | (uint32_t)(uint8_t)wav[43] << 24;
  EXPECT_EQ(data_len, wav.size() - 44);
}

TEST(HeadlessRunner, FrameDumpsPerFrameInRange) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  std::string smoke = std::string(CORVANE_CARTS_DIR) + "/smoke.sfc";
  if (access(smoke.c_str(), R_OK) != 0) PREREQUISITE_MISSING("smoke.sfc not assembled");
  TempDir tmp;
  std::string dir = tmp.file("dump");
  setenv("CORVANE_FRAMEDUMP_PIXELS", "1", 1);
  setenv("CORVANE_FRAMEDUMP_START", "0x2", 1);  // automatic base: frame 2
  setenv("CORVANE_FRAMEDUMP_END", "3", 1);
  setenv("CORVANE_FRAMEDUMP_VIDEO", "1", 1);
  Result r = RunRunner({smoke, "--frames", "6", "--framedump", dir});
  unsetenv("CORVANE_FRAMEDUMP_PIXELS");
  unsetenv("CORVANE_FRAMEDUMP_START");
  unsetenv("CORVANE_FRAMEDUMP_END");
  unsetenv("CORVANE_FRAMEDUMP_VIDEO");
  ASSERT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(r.out.find("framedump: writing to '" + dir + "' frames 2..3"), std::string::npos) << r.out;
  for (const char *frame : {"000002", "000003"}) {
    std::string base = dir + "/frame_" + frame;
    EXPECT_EQ(ReadFile(base + "_wram.bin").size(), 131072u) << frame;
    EXPECT_EQ(ReadFile(base + ".bmp").size(), 54u + 256 * 224 * 4) << frame;
    EXPECT_EQ(ReadFile(base + "_vram.bin").size(), 65536u) << frame;
    EXPECT_EQ(ReadFile(base + "_cgram.bin").size(), 512u) << frame;
    EXPECT_TRUE(std::regex_search(ReadFile(base + ".json"), std::regex("\"crc32_wram\": \"0x[0-9A-F]{8}\"")));
    EXPECT_EQ(ReadFile(base + "_ppu.json").substr(0, 9), "{\"frame\":");
  }
  EXPECT_TRUE(ReadFile(dir + "/frame_000001.json").empty());
  EXPECT_TRUE(ReadFile(dir + "/frame_000004.json").empty());
}

// A dump file that cannot be written (the disk is full) fails the run: the
// exit status and a line name it, instead of a success with empty files.
TEST(HeadlessRunner, AFrameDumpOnAFullDiskFailsTheRun) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built at " << Runner());
  std::string smoke = std::string(CORVANE_CARTS_DIR) + "/smoke.sfc";
  if (access(smoke.c_str(), R_OK) != 0) PREREQUISITE_MISSING("smoke.sfc not assembled");
  TempDir tmp;
  std::string dir = tmp.file("dump");
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_EQ(symlink("/dev/full", (dir + "/frame_000001_wram.bin").c_str()), 0);
  Result r = RunRunner({smoke, "--frames", "3", "--framedump", dir});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("1 frame dump file could not be written, the first '" + dir +
                       "/frame_000001_wram.bin': No space left on device"),
            std::string::npos)
      << r.out;
}

// The usage is the program's own answer to --help; every option it names
// must be one the parser takes, and every option the other tests give the
// runner must be named in it.
TEST(HeadlessRunner, HelpPrintsAUsageThatNamesEveryOption) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  for (const char *flag : {"--help", "-h"}) {
    Result r = RunRunner({flag});
    EXPECT_EQ(r.exit_code, 0) << flag;
    EXPECT_EQ(r.out.rfind("usage: ", 0), 0u) << r.out;
  }
  const std::string usage = RunRunner({"--help"}).out;
  std::vector<std::string> named;
  std::regex option_re("--[a-z][a-z-]*");
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option_re); it != std::sregex_iterator(); ++it)
    named.push_back(it->str());
  for (const char *used : {"--frames", "--map", "--press", "--png", "--wram", "--sram", "--vram", "--cgram", "--wav",
                           "--apu-ports", "--frame-crc", "--framedump", "--help"})
    EXPECT_NE(std::find(named.begin(), named.end(), used), named.end()) << used << " missing from the usage";
  // Each named option is known to the parser: given without its value it may
  // complain about the value, never that the option is unknown.
  std::string smoke = std::string(CORVANE_CARTS_DIR) + "/smoke.sfc";
  for (const std::string &option : named) {
    if (option == "--help") continue;
    Result r = RunRunner({smoke, "--frames", "0", option});
    EXPECT_EQ(r.out.find("unknown option"), std::string::npos) << option << "\n" << r.out;
  }
  EXPECT_NE(RunRunner({smoke, "--no-such-option"}).out.find("unknown option"), std::string::npos);
}

TEST(HeadlessRunner, BadArgumentsAndUnusableImagesExitTwo) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  TempDir tmp;
  std::string smoke = std::string(CORVANE_CARTS_DIR) + "/smoke.sfc";
  std::mt19937 rng(1234);
  std::string random_bytes(65536, '\0');
  for (char &c : random_bytes) c = (char)(rng() & 0xFF);
  WriteFile(tmp.file("random.sfc"), random_bytes);
  WriteFile(tmp.file("empty.sfc"), "");
  std::string cart = ReadFile(smoke);
  WriteFile(tmp.file("truncated.sfc"), cart.substr(0, cart.size() > 100 ? 100 : cart.size()));
  WriteFile(tmp.file("half.sfc"), cart.substr(0, cart.size() / 2));
  { std::ofstream touch(tmp.file("big.sfc")); }
  std::filesystem::resize_file(tmp.file("big.sfc"), 64ull << 20);
  struct Case {
    std::vector<std::string> args;
    const char *message;  // part of what the runner prints
  };
  const Case cases[] = {
      {{}, "no cartridge"},
      {{smoke, "--frames", "ten"}, "--frames"},
      {{smoke, "--frames"}, "--frames"},
      {{smoke, "--frames", "-5"}, "--frames"},
      {{smoke, "--map", "exhirom"}, "--map"},
      {{smoke, "--press", "Q@1"}, "--press"},
      {{smoke, "--press", "A@9-3"}, "--press"},
      {{smoke, "--press", "A"}, "--press"},
      {{smoke, "--bogus"}, "unknown option"},
      {{smoke, smoke}, "more than one"},
      {{tmp.file("missing.sfc")}, "cannot be opened: No such file or directory"},
      {{tmp.file("empty.sfc")}, "is empty (0 bytes)"},
      {{tmp.path}, "is a folder"},
      // A dump folder that cannot be made must stop the run before it starts.
      {{smoke, "--frames", "2", "--framedump", tmp.file("empty.sfc") + "/dump"}, "cannot create folder"},
      {{smoke, "--frames", "2", "--framedump", tmp.file("no/such/parent")}, "cannot create folder"},
      // The sound goes through a buffer; a full disk still has to be told.
      {{smoke, "--frames", "2", "--wav", "/dev/full"}, "writing '/dev/full' failed"},
      {{tmp.file("truncated.sfc"), "--frames", "5"}, "is too small to be a cartridge image: 100 bytes"},
      // The game's limit and sentence: the largest image a board addresses.
      {{tmp.file("big.sfc")}, "is too large to be a cartridge image: 67108864 bytes, where the largest cartridge "
                              "has 16777216 (16 MiB), plus a 512-byte copier header."},
  };
  for (const Case &c : cases) {
    std::string shown;
    for (const std::string &a : c.args) shown += a + " ";
    Result r = RunRunner(c.args);
    EXPECT_EQ(r.exit_code, 2) << shown << "\n" << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << shown << "\n" << r.out;
  }
  // Half the fixture is smaller than any board takes, whatever the map.
  // Random bytes hold no header: the check refuses them, unless a map is
  // forced, which is what a map is for; then they load and run as code.
  const std::string half_says = "is too small to be a cartridge image: " + std::to_string(cart.size() / 2) + " bytes";
  for (const char *map : {"auto", "lorom", "hirom"}) {
    Result r = RunRunner({tmp.file("half.sfc"), "--frames", "20", "--map", map});
    EXPECT_EQ(r.exit_code, 2) << map << "\n" << r.out;
    EXPECT_NE(r.out.find(half_says), std::string::npos) << map << "\n" << r.out;
    Result rr = RunRunner({tmp.file("random.sfc"), "--frames", "20", "--map", map});
    if (!strcmp(map, "auto")) {
      EXPECT_EQ(rr.exit_code, 2) << rr.out;
      EXPECT_NE(rr.out.find("has no valid cartridge header"), std::string::npos) << rr.out;
    } else {
      EXPECT_EQ(rr.exit_code, 0) << map << "\n" << rr.out;
      EXPECT_NE(rr.out.find("frames=20 "), std::string::npos) << map << "\n" << rr.out;
    }
  }
}

// The forced map exists for images whose header is blank: 64 KiB of zeros
// with SEI at the start loads with either map and runs its frames, and is
// refused without one.
TEST(HeadlessRunner, AForcedMapLoadsABlankHeaderImage) {
  if (!RunnerPresent()) PREREQUISITE_MISSING("corvane-headless not built");
  TempDir tmp;
  std::string blank(0x10000, '\0');
  blank[0] = 0x78;  // SEI
  WriteFile(tmp.file("blank.sfc"), blank);
  for (const char *map : {"lorom", "hirom"}) {
    Result r = RunRunner({tmp.file("blank.sfc"), "--map", map, "--frames", "20"});
    EXPECT_EQ(r.exit_code, 0) << map << "\n" << r.out;
    EXPECT_NE(r.out.find("frames=20 "), std::string::npos) << map << "\n" << r.out;
  }
  Result r = RunRunner({tmp.file("blank.sfc"), "--frames", "20"});
  EXPECT_EQ(r.exit_code, 2) << r.out;
  EXPECT_NE(r.out.find("has no valid cartridge header"), std::string::npos) << r.out;
}

}  // namespace
