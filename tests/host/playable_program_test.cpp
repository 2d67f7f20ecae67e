// The real programs of both editions on the project's fixture cartridge:
// start-up to the console, the main loop's exit switches and dumps, and the
// keys of a window under a private X display of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "host/process_test_util.h"
#include "support/outside_data.h"
#include "support/private_display.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

using namespace proctest;

// The fixture the build's expected digests were taken from; without one the
// build accepts any image and the project's own copy serves.
std::string fixture_rom() {
  std::string f = CORVANE_FIXTURE_ROM;
  if (!f.empty()) return f;
  return std::string(CORVANE_CARTS_DIR) + "/sys_bench.sfc";
}

std::string install(const std::string &program, const TempDir &dir, const std::string &config) {
  std::string dst = dir / std::filesystem::path(program).filename().string();
  std::filesystem::copy_file(program, dst, std::filesystem::copy_options::overwrite_existing);
  if (!config.empty()) write_file(dir / "config.ini", config);
  return dst;
}

const char kQuietConfig[] = "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n";
// Frames back to back: what these runs check does not depend on pacing.
const char kUnpacedConfig[] = "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n";

std::vector<std::string> env_with(std::initializer_list<std::pair<const char *, const char *>> vars) {
  std::vector<std::string> env = quiet_environment();
  for (const auto &v : vars) platform_env_set(&env, v.first, v.second);
  return env;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

size_t find_after(const std::string &text, const std::string &what, size_t from) {
  size_t p = text.find(what, from);
  return p == std::string::npos ? std::string::npos : p + what.size();
}

TEST(SetupEdition, StopsAtTheConsoleWithTheSetupMessageAfterTheStartUpBreadcrumbs) {
  TempDir dir;
  std::string exe = install(CORVANE_SETUP_PROGRAM, dir, "");
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path);
  EXPECT_EQ(r.code, 1) << r.err;
  size_t at = 0;
  for (const char *step : {"config parsed: ", "rom resolved: ", "SDL init ok: video=dummy ", "rom loaded: 32768 bytes",
                           "FATAL: This is a setup build", "Error: This is a setup build"}) {
    size_t next = find_after(r.err, step, at);
    ASSERT_NE(next, std::string::npos) << "missing or out of order: " << step << "\n" << r.err;
    at = next;
  }
  std::string report = read_file(dir / "last_run_report.json");
  EXPECT_NE(report.find("rom loaded: 32768 bytes"), std::string::npos);
}

TEST(SetupEdition, WithoutACartridgeTheUsageAsksForOne) {
  TempDir dir;
  std::string exe = install(CORVANE_SETUP_PROGRAM, dir, "");
  RunResult r = run(exe, {"--no-launcher"}, dir.path);
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("usage"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("\nYou must legally own a copy of Thistlemoor.\n"), std::string::npos) << r.err;
}

// A cartridge named on the command line that cannot be opened (missing, a
// folder) is refused on the terminal as before and, where a message box may
// open, in the same box as the other refusals: the program waits in it (it
// is still running while the box is up) and ends with code 1 once Return
// closes it. Where no box may open, the refusal does not wait.
TEST(BadCartridgeFiles, AMissingPathOrAFolderOnTheCommandLineIsRefusedInAMessageBox) {
  if (!testsupport::xvfb_installed()) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool") || !file_exists("/usr/bin/import") || !file_exists("/usr/bin/xwininfo"))
    PREREQUISITE_MISSING("xdotool/imagemagick/x11-utils missing");
  testsupport::PrivateDisplay display(1024, 768);
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kQuietConfig);
  std::filesystem::create_directory(dir / "folder.sfc");
  write_file(dir / "drive.sh",
             "set -u\n"
             "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
             // The box's name is UTF-8 text, which xdotool's name search
             // does not read: xwininfo lists the top-level windows.
             "w=\n"
             "for i in $(seq 300); do\n"
             "  w=$(xwininfo -root -children | sed -n 's/^ *\\(0x[0-9a-f]*\\) \"Thistlemoor\": .*/\\1/p' | head -1)\n"
             "  [ -n \"$w\" ] && break; sleep 0.1\n"
             "done\n"
             "[ -n \"$w\" ] || { kill $pid; wait $pid; exit 7; }\n"
             "kill -0 $pid && echo running > running.txt\n"
             // The box draws into a back buffer: its picture is taken from
             // the screen. Keys go to the window under the pointer.
             "eval $(xwininfo -id $w | awk '/Absolute upper-left X/{print \"x=\"$4} /Absolute upper-left Y/{print \"y=\"$4}"
             " /Width:/{print \"ww=\"$2} /Height:/{print \"hh=\"$2}')\n"
             "sleep 0.5; import -window root -crop ${ww}x${hh}+${x}+${y} -depth 8 \"$3\"\n"
             "xdotool mousemove --window $w 20 20; sleep 0.2; xdotool key Return\n"
             "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
             "kill $pid 2>/dev/null; wait $pid; echo $? > rc.txt\n");
  struct Case {
    std::string path;
    const char *says;
    const char *shot;
  } cases[] = {
      {dir / "absent.sfc", " cannot be opened: No such file or directory.", "box_absent.png"},
      {dir / "folder.sfc", " is a folder, not a file.", "box_folder.png"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::remove((dir / "running.txt").c_str());
    std::remove((dir / "rc.txt").c_str());
    std::vector<std::string> env = quiet_environment();
    platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
    platform_env_set(&env, "CORVANE_NO_MESSAGE_BOX", nullptr);
    RunResult d = run("/bin/bash", {dir / "drive.sh", exe, c.path, c.shot}, dir.path, -1, env);
    std::string err = read_file(dir / "err.txt");
    ASSERT_EQ(d.code, 0) << "no message box came up\n" << d.err << err;
    EXPECT_EQ(read_file(dir / "running.txt"), "running\n") << "the program did not wait in the box";
    EXPECT_EQ(read_file(dir / "rc.txt"), "1\n") << err;
    // The terminal keeps its lines, and shows the box's own text: the cause
    // for this path, never a read error.
    EXPECT_NE(err.find("[Launcher] Cannot open '" + c.path + "'"), std::string::npos) << err;
    EXPECT_NE(err.find("usage: "), std::string::npos) << err;
    EXPECT_NE(err.find("rom refused: " + c.path), std::string::npos) << err;
    EXPECT_NE(err.find("Error: The cartridge file " + c.path + c.says + "\n"), std::string::npos) << err;
    EXPECT_EQ(err.find("read error"), std::string::npos) << err;
    // The box is a window of its own with text in it: more than one colour.
    int w = 0, h = 0, n = 0;
    unsigned char *px = stbi_load((dir / c.shot).c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << c.shot;
    std::set<int> colours;
    for (int i = 0; i < w * h; i++) colours.insert(px[i * 3] << 16 | px[i * 3 + 1] << 8 | px[i * 3 + 2]);
    stbi_image_free(px);
    EXPECT_GT(colours.size(), 2u) << c.shot;
    // Where no box may open the same refusal ends at once.
    RunResult quiet = run(exe, {"--no-launcher", c.path}, dir.path);
    EXPECT_EQ(quiet.code, 1) << quiet.err;
    EXPECT_NE(quiet.err.find("[Launcher] Cannot open '" + c.path + "'"), std::string::npos) << quiet.err;
    EXPECT_NE(quiet.err.find("Error: The cartridge file " + c.path + c.says + "\n"), std::string::npos) << quiet.err;
  }
}

TEST(SetupEdition, UnknownRendererAndBadDebugPortAreReportedAndStartUpGoesOn) {
  TempDir dir;
  std::string exe = install(CORVANE_SETUP_PROGRAM, dir, "[Graphics]\nRenderer = direct3d11\n");
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1, env_with({{"CORVANE_DEBUG_PORT", "70000"}}));
  EXPECT_NE(r.out.find("[video] Renderer 'direct3d11' is not available in this build; using Auto\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[main] Ignoring invalid CORVANE_DEBUG_PORT='70000'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("rom loaded: "), std::string::npos) << r.err;
}

// Files that are not cartridge images stop both editions before the console
// is built, with a sentence that says what is wrong with the file.
TEST(BadCartridgeFiles, TheMessageSaysWhatIsWrongWithTheFile) {
  TempDir dir;
  std::string noise(0x20000, '\0');
  uint32_t x = 12345;
  for (char &c : noise) {
    x = x * 1103515245u + 12345u;
    c = (char)(x >> 16);
  }
  struct Case {
    const char *name;
    std::string bytes;
    const char *says;
  } cases[] = {
      {"empty.sfc", "", "is empty (0 bytes)"},
      {"short.sfc", std::string(1000, 'x'), "is too small to be a cartridge image: 1000 bytes"},
      {"noise.sfc", noise, "has no valid cartridge header"},
  };
  for (const char *program : {CORVANE_PLAYABLE_PROGRAM, CORVANE_SETUP_PROGRAM}) {
    std::string exe = install(program, dir, kQuietConfig);
    for (const Case &c : cases) {
      std::string file = dir / c.name;
      write_file(file, c.bytes);
      // The refused start leaves the remembered cartridge alone.
      write_file(dir / "rom.cfg", fixture_rom() + "\n");
      RunResult r = run(exe, {"--no-launcher", file}, dir.path);
      EXPECT_EQ(r.code, 1) << c.name << "\n" << r.err;
      std::string want = "Error: The cartridge file " + file + " " + c.says;
      EXPECT_NE(r.err.find(want), std::string::npos) << program << " " << c.name << "\n" << r.err;
      EXPECT_EQ(read_file(dir / "rom.cfg"), fixture_rom() + "\n") << program << " " << c.name;
    }
    // Larger than any board addresses (sparse: nothing is written); the
    // headless runner refuses it with the same sentence.
    const std::string big = dir / "big.sfc";
    { std::ofstream touch(big); }
    std::filesystem::resize_file(big, 64ull << 20);
    RunResult r = run(exe, {"--no-launcher", big}, dir.path);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_NE(r.err.find("Error: The cartridge file " + big + " is too large to be a cartridge image: 67108864 bytes, "
                         "where the largest cartridge has 16777216 (16 MiB), plus a 512-byte copier header."),
              std::string::npos)
        << program << "\n" << r.err;
    r = run(exe, {"--no-launcher", dir / "absent.sfc"}, dir.path);
    EXPECT_EQ(r.code, 1) << r.err;
  }
}

// A cartridge named on the command line is taken even when it differs from
// the expected image (the launcher's Play gate refuses it), with a warning
// that shows the digest was checked; the expected image passes silently.
TEST(Verification, TheExpectedDigestIsCheckedAgainstTheCartridge) {
  if (std::string(CORVANE_EXPECTED_SHA256).empty()) GTEST_SKIP() << "this build expects no particular image";
  TempDir dir;
  std::string exe = install(CORVANE_SETUP_PROGRAM, dir, kQuietConfig);
  std::string other = read_file(fixture_rom());
  other[0x100] ^= 1;
  write_file(dir / "other.sfc", other);
  RunResult r = run(exe, {"--no-launcher", dir / "other.sfc"}, dir.path);
  EXPECT_NE(r.err.find("SHA-256 mismatch for '" + (dir / "other.sfc") + "'"), std::string::npos) << r.err;
  r = run(exe, {"--no-launcher", fixture_rom()}, dir.path);
  EXPECT_EQ(r.err.find("mismatch"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("rom resolved: " + fixture_rom()), std::string::npos) << r.err;
}

// One run with every dump switch; the trace and the picture against the
// headless runner with the desktop loop's frame timing.
TEST(PlayableEdition, RunFramesTraceScreenshotAndPresentLogAgreeWithTheHeadlessRunner) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kUnpacedConfig);
  std::filesystem::create_directory(dir / "shots");
  auto env = env_with({{"CORVANE_RUN_FRAMES", "120"},
                       {"CORVANE_STATE_TRACE", "trace.csv"},
                       {"CORVANE_SCREENSHOT", "shot.ppm"},
                       {"CORVANE_SCREENSHOT_FRAME", "60"},
                       {"CORVANE_SCREENSHOT_DIR", "shots"},
                       {"CORVANE_SCREENSHOT_FROM", "10"},
                       {"CORVANE_SCREENSHOT_TO", "12"}});
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("exit: RUN_FRAMES reached after 120 frames\n"), std::string::npos) << r.err;

  std::vector<std::string> trace = lines_of(read_file(dir / "trace.csv"));
  ASSERT_EQ(trace.size(), 120u);
  RunResult h = run(std::string(CORVANE_BIN_DIR) + "/corvane-headless",
                    {fixture_rom(), "--frames", "120", "--frame-crc", "--host-timing"});
  ASSERT_EQ(h.code, 0) << h.err;
  std::vector<std::string> crcs;
  for (const std::string &l : lines_of(h.out))
    if (l.rfind("frame=", 0) == 0) crcs.push_back(l.substr(l.find("wram_crc32=") + 11));
  ASSERT_EQ(crcs.size(), 120u);
  for (size_t i = 0; i < 120; i++) {
    EXPECT_EQ(trace[i].substr(0, trace[i].find(',')), std::to_string(i + 1));
    EXPECT_EQ(trace[i].substr(trace[i].find(',') + 1, 8), crcs[i]) << "frame " << i + 1;
  }

  // The picture after 60 frames, as the runner writes it (both 256 x 224).
  std::string ppm = read_file(dir / "shot.ppm");
  std::string head = "P6\n256 224\n255\n";
  ASSERT_EQ(ppm.substr(0, head.size()), head);
  ASSERT_EQ(ppm.size(), head.size() + 256u * 224 * 3);
  RunResult p = run(std::string(CORVANE_BIN_DIR) + "/corvane-headless",
                    {fixture_rom(), "--frames", "60", "--host-timing", "--png", dir / "runner.png"});
  ASSERT_EQ(p.code, 0) << p.err;
  int pw = 0, ph = 0, pc = 0;
  unsigned char *png = stbi_load((dir / "runner.png").c_str(), &pw, &ph, &pc, 3);
  ASSERT_NE(png, nullptr);
  ASSERT_EQ(pw, 256);
  ASSERT_EQ(ph, 224);
  int mismatches = 0;
  for (int i = 0; i < 256 * 224 * 3; i++)
    if ((unsigned char)ppm[head.size() + i] != png[i]) mismatches++;
  stbi_image_free(png);
  EXPECT_EQ(mismatches, 0);

  std::vector<std::string> log = lines_of(read_file(dir / "shots/presents.csv"));
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "present,frame,alpha,crc32,luma");
  EXPECT_EQ(log[1].substr(0, 9), "9,10,1.00");
  EXPECT_TRUE(file_exists(dir / "shots/present_000009.ppm"));
  EXPECT_TRUE(file_exists(dir / "shots/present_000011.ppm"));
  EXPECT_FALSE(file_exists(dir / "shots/present_000012.ppm"));

  // A second run presents the same pictures.
  std::string first = read_file(dir / "shots/presents.csv");
  r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "shots/presents.csv"), first);
}

TEST(PlayableEdition, FrameTimingAndProfileReportTheStages) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kQuietConfig);
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                    env_with({{"CORVANE_RUN_FRAMES", "30"}, {"CORVANE_FRAME_TIMING", "timing.csv"},
                              {"CORVANE_HOST_PROFILE", "1"}}));
  ASSERT_EQ(r.code, 0) << r.err;
  std::vector<std::string> rows = lines_of(read_file(dir / "timing.csv"));
  ASSERT_EQ(rows.size(), 31u);
  EXPECT_EQ(rows[0],
            "frame,present_seconds,guest_periods,guest_ms,raster_ms,acquire_ms,compose_ms,present_ms,trace_ms,hook_ms,"
            "events_ms,wait_ms");
  EXPECT_EQ(std::count(rows[1].begin(), rows[1].end(), ','), 11);
  EXPECT_EQ(rows[30].substr(0, 3), "30,");
  EXPECT_NE(r.out.find("Renderer: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("video profile window: first=1 last=30"), std::string::npos) << r.err;
  for (const char *stage : {"guest", "raster-capture", "surface-acquire", "compose", "upload-present", "state-trace",
                            "game-hook", "event-pump", "deadline-wait"})
    EXPECT_NE(r.err.find(std::string("video profile: stage=") + stage + " count="), std::string::npos) << stage;
  EXPECT_NE(r.err.find("video profile: stage=guest count=30 "), std::string::npos) << r.err;
}

// Widescreen on, gameplay forced: the picture is as wide as the frame-width
// rule makes 16:9 on a 4:3 display (342 columns, 43 a side, drawn), and the
// policy's diagnostics come at their periods: "[qor-ws]" on the first
// gameplay frame and every 60th after it, "[ws] bg1" once per 600 frames.
TEST(PlayableEdition, WidescreenRunIsWideAndReportsThePolicy) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir,
                            "[Graphics]\nOutputMethod = SDL\nWidescreen = 1\n[Sound]\nEnableAudio = 0\n"
                            "[General]\nDisableFrameDelay = 1\n");
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                    env_with({{"CORVANE_RUN_FRAMES", "600"}, {"CORVANE_WS_GATE", "1"}, {"CORVANE_WS_DEBUG", "1"},
                              {"CORVANE_WS_STATS", "1"}, {"CORVANE_SCREENSHOT", "shot.ppm"},
                              {"CORVANE_SCREENSHOT_FRAME", "60"}}));
  ASSERT_EQ(r.code, 0) << r.err;
  std::string ppm = read_file(dir / "shot.ppm");
  const std::string head = "P6\n342 224\n255\n";
  ASSERT_EQ(ppm.substr(0, head.size()), head);
  ASSERT_EQ(ppm.size(), head.size() + 342u * 224 * 3);
  // Both bands of extra columns hold a drawn picture, not an empty margin.
  int lit[2] = {0, 0};
  for (int y = 0; y < 224; y++)
    for (int x = 0; x < 43; x++)
      for (int side = 0; side < 2; side++) {
        const size_t at = head.size() + (size_t(y) * 342 + (side ? 299 + x : x)) * 3;
        lit[side] += ppm[at] || ppm[at + 1] || ppm[at + 2];
      }
  EXPECT_GT(lit[0], 43 * 224 / 4);
  EXPECT_GT(lit[1], 43 * 224 / 4);

  int debug = 0, stats = 0;
  for (const std::string &l : lines_of(r.err)) {
    if (l.rfind("[qor-ws] mode=", 0) == 0) {
      ++debug;
      EXPECT_NE(l.find(" extra=43 stage=1"), std::string::npos) << l;
    }
    if (l.rfind("[ws] bg1 w=", 0) == 0) ++stats;
  }
  EXPECT_EQ(debug, 10);
  EXPECT_EQ(stats, 1);
}

// The options menu's own file restores the widescreen choice at start: it is
// applied without a word, whichever way it points, and config.ini is
// rewritten only when the choice differs from it (the installed file names
// no Widescreen, so it is off).
TEST(PlayableEdition, TheOptionsFileWidescreenKeyIsAppliedQuietly) {
  struct Case {
    const char *key, *config;  // null: config.ini stays as installed
  } cases[] = {{"off", nullptr}, {"16:9", "Widescreen = 1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.key);
    TempDir dir;
    std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kUnpacedConfig);
    write_file(dir / "kro_options.ini", std::string("Widescreen = ") + c.key + "\n");
    RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1, env_with({{"CORVANE_RUN_FRAMES", "5"}}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err.find("could not be applied"), std::string::npos) << r.err;
    std::string config = read_file(dir / "config.ini");
    if (c.config)
      EXPECT_NE(config.find(c.config), std::string::npos) << config;
    else
      EXPECT_EQ(config, kUnpacedConfig);
  }
}

// Motion at a forced 240 Hz: four presentations per simulated frame. The
// fixture's BG1 scrolls one pixel a frame, so at low latency only the last
// quarter (three quarters ahead, rounding to one pixel) differs from the
// frame as drawn; the earlier quarters present it unchanged.
TEST(PlayableEdition, MotionPresentsInBetweenPicturesInTheDesktopLoop) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kQuietConfig);
  std::filesystem::create_directory(dir / "shots");
  RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                    env_with({{"CORVANE_RUN_FRAMES", "40"}, {"KRO_MOTION", "lowlatency"}, {"KRO_INTERP_HZ", "240"},
                              {"CORVANE_PRESENT_LOG", "presents.csv"}, {"CORVANE_SCREENSHOT_FROM", "10"},
                              {"CORVANE_SCREENSHOT_TO", "39"}}));
  ASSERT_EQ(r.code, 0) << r.err;
  std::map<std::string, std::string> drawn;  // frame -> crc of its unmoved presentations
  std::vector<std::pair<std::string, std::string>> ahead;
  std::vector<std::string> rows = lines_of(read_file(dir / "presents.csv"));
  ASSERT_GT(rows.size(), 30u);
  for (size_t i = 1; i < rows.size(); i++) {
    std::vector<std::string> f;
    std::istringstream in(rows[i]);
    for (std::string c; std::getline(in, c, ',');) f.push_back(c);
    ASSERT_EQ(f.size(), 5u) << rows[i];
    if (std::stod(f[2]) < 0.75) {
      if (!drawn.count(f[1])) drawn[f[1]] = f[3];
      EXPECT_EQ(drawn[f[1]], f[3]) << rows[i];
    } else {
      ahead.push_back({f[1], f[3]});
    }
  }
  int moved = 0;
  for (const auto &a : ahead)
    if (drawn.count(a.first)) {
      EXPECT_NE(drawn[a.first], a.second) << "frame " << a.first;
      ++moved;
    }
  EXPECT_GT(moved, 0);
}

// Run-ahead shows the picture two frames ahead (the runner's after 62
// frames) while the real frames, and so the trace, stay those of a run
// without it.
TEST(PlayableEdition, RunAheadShowsTheSpeculativePictureAndKeepsTheRealFrames) {
  TempDir dir;
  std::string trace[2];
  std::string ppm;
  for (int ra : {0, 2}) {
    std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir,
                              std::string(kUnpacedConfig) + "RunAhead = " +
                                  std::to_string(ra) + "\n");
    RunResult r = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                      env_with({{"CORVANE_RUN_FRAMES", "60"}, {"CORVANE_STATE_TRACE", "t.csv"},
                                {"CORVANE_SCREENSHOT", "s.ppm"}, {"CORVANE_SCREENSHOT_FRAME", "60"}}));
    ASSERT_EQ(r.code, 0) << r.err;
    trace[ra / 2] = read_file(dir / "t.csv");
    ppm = read_file(dir / "s.ppm");
  }
  EXPECT_EQ(trace[0].size(), trace[1].size());
  EXPECT_EQ(trace[0], trace[1]);
  RunResult p = run(std::string(CORVANE_BIN_DIR) + "/corvane-headless",
                    {fixture_rom(), "--frames", "62", "--host-timing", "--png", dir / "ahead.png"});
  ASSERT_EQ(p.code, 0) << p.err;
  int w = 0, h = 0, c = 0;
  unsigned char *png = stbi_load((dir / "ahead.png").c_str(), &w, &h, &c, 3);
  ASSERT_NE(png, nullptr);
  const size_t head = std::string("P6\n256 224\n255\n").size();
  ASSERT_EQ(ppm.size(), head + 256u * 224 * 3);
  EXPECT_EQ(memcmp(ppm.data() + head, png, 256u * 224 * 3), 0);
  stbi_image_free(png);
}

// Input scripts end the loop: "quit" with exit code 0, an "until" that
// times out with exit code 3; a satisfied "until" goes on to the next line;
// "turbo on" holds Turbo.
TEST(PlayableEdition, ScriptsEndTheLoopWithTheirExitCodes) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kUnpacedConfig);
  const struct {
    const char *what, *script;
    int code;
    const char *exit_line;
  } kCases[] = {
      {"quit after a wait", "wait 10\nquit\n", 0, "exit: script quit after 10 frames\n"},
      // The verdict's "P" lands in WRAM $0000 after the first pass.
      {"until satisfied, then quit", "until 0000 == 50 300\nquit\n", 0, "exit: script quit after "},
      {"until timing out", "wait 2\nuntil 0000 == 46 20\nquit\n", 3, "exit: script until timed out after 22 frames\n"},
      // Turbo runs unpaced and draws one frame in 16 (the first frame was
      // drawn before the script turned it on).
      {"turbo", "turbo on\nwait 64\nquit\n", 0, "video totals: simulations=64 presentations=5 "},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.what);
    write_file(dir / "s.txt", c.script);
    RunResult r = run(exe, {"--script", dir / "s.txt", fixture_rom()}, dir.path);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.exit_line), std::string::npos) << r.err;
  }
}

// The autosave at exit is the player's progress: when it cannot be written
// (a full disk, here its temporary file leading to /dev/full) the program
// says so and exits with status 1, and the earlier autosave stays whole.
TEST(PlayableEdition, AFailedAutosaveAtExitGivesExitStatusOne) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, std::string(kUnpacedConfig) + "Autosave = 1\n");
  write_file(dir / "s.txt", "wait 5\nquit\n");
  RunResult ok = run(exe, {"--script", dir / "s.txt", fixture_rom()}, dir.path);
  EXPECT_EQ(ok.code, 0) << ok.err;
  EXPECT_EQ(ok.err.find("could not be saved at exit"), std::string::npos) << ok.err;
  const std::string slot = dir / "saves/save0.sav";
  const std::string before = read_file(slot);
  ASSERT_FALSE(before.empty()) << ok.err;

  ASSERT_EQ(symlink("/dev/full", (slot + ".tmp").c_str()), 0);
  RunResult full = run(exe, {"--script", dir / "s.txt", fixture_rom()}, dir.path);
  EXPECT_EQ(full.code, 1) << full.err;
  EXPECT_NE(full.err.find("corvane: the game could not be saved at exit; the previous save files are kept"),
            std::string::npos)
      << full.err;
  EXPECT_EQ(read_file(slot), before);
}

TEST(PlayableEdition, CrashTestDiesOrFaultsAtTheHundredTwentiethPass) {
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kUnpacedConfig);
  RunResult die = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                      env_with({{"CORVANE_CRASH_TEST", "die"}, {"CORVANE_RUN_FRAMES", "1000"}}));
  EXPECT_EQ(die.code, 1);
  EXPECT_EQ(die.signal, 0);
  EXPECT_EQ(die.err.find("exit: RUN_FRAMES"), std::string::npos);
  EXPECT_FALSE(files_with_prefix(dir.path, "crash_report_").empty()) << die.err;
  RunResult fault = run(exe, {"--no-launcher", fixture_rom()}, dir.path, -1,
                        env_with({{"CORVANE_CRASH_TEST", "segv"}, {"CORVANE_RUN_FRAMES", "1000"}}));
  EXPECT_NE(fault.signal, 0) << fault.err;
  EXPECT_NE(fault.err.find("first frame simulated"), std::string::npos);
}

// Keys through xdotool on a real window: recording, save and load, the
// dimmed pause, fullscreen, volume and Ctrl+wheel, then SIGTERM (SDL's
// quit event) ends the run normally and the changed settings are written.
TEST(PlayableWindow, KeysDriveRecordingSavesPauseFullscreenVolumeAndScale) {
  if (!testsupport::xvfb_installed()) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool") || !file_exists("/usr/bin/import")) PREREQUISITE_MISSING("xdotool/imagemagick missing");
  // Its own server: the window search and the root-window grabs must not
  // meet the windows of tests running beside it.
  testsupport::PrivateDisplay display(1024, 768);
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir,
                            "[Graphics]\nOutputMethod = SDL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 0\nVolume = 50\n");
  std::string script =
      "set -u\n"
      // Each step with its time in drive.log, shown when a check fails.
      "exec 3>drive.log; BASH_XTRACEFD=3; PS4='+ $(date +%T.%N) '; set -x\n"
      "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
      // SDL may put up the window twice (a renderer that needs another kind
      // of window replaces the first): the one to drive is there once the
      // main loop runs (a line written through at once).
      "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
      "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
      "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
      // Each step waits for the program to have done the one before (up
      // to 30 s) rather than for a fixed time a loaded machine may outrun.
      "await() { for i in $(seq 600); do eval \"$1\" && return; sleep 0.05; done; }\n"
      "xdotool windowfocus --sync $w; sleep 0.7\n"
      "xdotool key alt+r; await 'ls captures/rec_*/frames/frame_000000.bmp >/dev/null 2>&1'; sleep 0.3\n"
      "xdotool key alt+r; await \"grep -q ': [0-9]* frames' out.txt\"; sleep 0.2\n"
      "import -window root -depth 8 running.ppm; xdotool getwindowgeometry --shell $w > geom.txt\n"
      "xdotool key shift+F1; await \"grep -q 'savestate save' err.txt\"\n"
      "xdotool key F1; await \"grep -q 'savestate load' err.txt\"\n"
      "xdotool key p; sleep 1; import -window root -depth 8 paused.ppm; xdotool key p\n"
      "xdotool key KP_Add KP_Add KP_Add KP_Subtract; sleep 0.2\n"
      "xdotool getwindowgeometry $w > before.txt\n"
      "xdotool keydown ctrl click 4 keyup ctrl\n"
      "await 'xdotool getwindowgeometry $w > after.txt; ! cmp -s before.txt after.txt'\n"
      "xdotool key alt+Return; sleep 1\n"
      "kill -TERM $pid; wait $pid; echo $? > rc.txt\n";
  write_file(dir / "drive.sh", script);
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, fixture_rom()}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err << read_file(dir / "err.txt");
  std::string err = read_file(dir / "err.txt"), out = read_file(dir / "out.txt");
  EXPECT_EQ(read_file(dir / "rc.txt"), "0\n") << err;
  EXPECT_NE(err.find("exit: SDL_QUIT event after "), std::string::npos) << err;
  SCOPED_TRACE("the keys' script:\n" + read_file(dir / "drive.log") + "\nthe program's output:\n" + out + err);

  // Recording: one folder with the frames and the input log.
  std::vector<std::string> recs = files_with_prefix(dir / "captures", "rec_");
  ASSERT_EQ(recs.size(), 1u) << out;
  struct stat st;
  ASSERT_EQ(stat((recs[0] + "/frames/frame_000000.bmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 54 + 768 * 224);
  std::string log = read_file(recs[0] + "/input_log.jsonl");
  EXPECT_EQ(log.rfind("{\"frame\":0,\"inputs\":0}\n", 0), 0u) << log;
  EXPECT_NE(out.find("[record] " + std::string("captures/") + std::filesystem::path(recs[0]).filename().string() + ": "),
            std::string::npos)
      << out;

  // Save and load of slot 0.
  EXPECT_TRUE(file_exists(dir / "saves/save0.sav"));
  size_t saved = err.find("savestate save: saves/save0.sav"), loaded = err.find("savestate load: saves/save0.sav");
  EXPECT_NE(saved, std::string::npos) << err;
  EXPECT_NE(loaded, std::string::npos) << err;
  EXPECT_LT(saved, loaded);

  // Settings changed by keys are written at exit.
  std::string cfg = read_file(dir / "config.ini");
  EXPECT_NE(cfg.find("Fullscreen = 1"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("Volume = 60"), std::string::npos) << cfg;

  // Ctrl+wheel grew the window by one scale step.
  EXPECT_NE(read_file(dir / "before.txt"), read_file(dir / "after.txt"));

  // The picture in an 800 x 480 window: fitted at 4:3 (7/6 pixels), so
  // 640 x 480 in the middle (80-column bars) with black bars on both sides; paused, darker.
  auto load = [](const std::string &path, int *w, int *h) {
    std::string d = read_file(path);
    std::istringstream in(d);
    std::string magic;
    int maxv;
    in >> magic >> *w >> *h >> maxv;
    in.get();
    return d.substr((size_t)in.tellg());
  };
  int w = 0, h = 0, pw = 0, ph = 0;
  std::string run_px = load(dir / "running.ppm", &w, &h), pause_px = load(dir / "paused.ppm", &pw, &ph);
  ASSERT_EQ(run_px.size(), (size_t)w * h * 3);
  std::string geom = read_file(dir / "geom.txt");
  auto field = [&](const char *name) {
    size_t p = geom.find(name);
    return p == std::string::npos ? -1 : atoi(geom.c_str() + p + strlen(name));
  };
  int x0 = field("X="), y0 = field("Y=");
  ASSERT_EQ(field("WIDTH="), 800) << geom;
  ASSERT_EQ(field("HEIGHT="), 480) << geom;
  auto luma = [&](const std::string &px, int x, int y, int cw, int ch) {
    double s = 0;
    for (int yy = y; yy < y + ch; yy++)
      for (int xx = x; xx < x + cw; xx++)
        for (int c = 0; c < 3; c++) s += (uint8_t)px[((size_t)yy * w + xx) * 3 + c];
    return s / (cw * ch * 3);
  };
  EXPECT_EQ(luma(run_px, x0, y0, 80, 480), 0.0) << "left bar";
  EXPECT_EQ(luma(run_px, x0 + 720, y0, 80, 480), 0.0) << "right bar";
  EXPECT_GT(luma(run_px, x0 + 80, y0, 4, 480), 5.0) << "picture's first columns";
  EXPECT_GT(luma(run_px, x0 + 716, y0, 4, 480), 5.0) << "picture's last columns";
  double lit = luma(run_px, x0 + 80, y0 + 40, 640, 400);
  EXPECT_GT(lit, 20.0);
  double dim = luma(pause_px, x0 + 80, y0 + 40, 640, 400);
  EXPECT_LT(dim, lit * 0.6);
  EXPECT_GT(dim, 0.0);
}

// Shared by the window tests below: a bash driver that starts the program on
// its own X server, waits for its window and gives it the focus ($w), with
// each step timed in drive.log and `await` for the program's progress.
const char kDriveHead[] =
    "set -u\n"
    "exec 3>drive.log; BASH_XTRACEFD=3; PS4='+ $(date +%T.%N) '; set -x\n"
    "\"$1\" --no-launcher \"$2\" >out.txt 2>err.txt & pid=$!\n"
    "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
    "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
    "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
    "await() { for i in $(seq 600); do eval \"$1\" && return; sleep 0.05; done; }\n"
    "xdotool windowfocus --sync $w; sleep 0.7\n";

double mean_luma(const std::string &ppm_path, int *width, int *height) {
  std::string d = read_file(ppm_path);
  std::istringstream in(d);
  std::string magic;
  int maxv = 0;
  in >> magic >> *width >> *height >> maxv;
  in.get();
  std::string px = d.substr((size_t)in.tellg());
  if (px.size() != (size_t)*width * *height * 3) return -1;
  double s = 0;
  for (char c : px) s += (uint8_t)c;
  return s / (double)px.size();
}

// The OpenGL output: the dimmed pause darkens the picture as the SDL output
// does (the window's own pixels, read back from the X server), and the
// in-game launcher's key opens the launcher while the game stays paused.
TEST(PlayableWindow, DimmedPauseOnOpenGLAndTheLauncherKeyWhilePaused) {
  if (!testsupport::xvfb_installed()) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool") || !file_exists("/usr/bin/import")) PREREQUISITE_MISSING("xdotool/imagemagick missing");
  testsupport::PrivateDisplay display(1024, 768);
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir,
                            "[Graphics]\nOutputMethod = OpenGL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 1\n");
  write_file(dir / "drive.sh",
             std::string(kDriveHead) +
                 "import -window $w -depth 8 running.ppm\n"
                 "xdotool key p; sleep 1; import -window $w -depth 8 paused.ppm\n"
                 "xdotool key ctrl+l; await \"grep -q 'launcher CLOSED' err.txt\"\n"
                 "kill -TERM $pid; wait $pid; echo $? > rc.txt\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
  platform_env_set(&env, "LIBGL_ALWAYS_SOFTWARE", "1");
  // The launcher's scripted driver presses Resume once it is open.
  platform_env_set(&env, "VYX_SCRIPT", "wait:3;key:return");
  platform_env_set(&env, "VYX_TEST_HIDDEN", "1");
  platform_env_set(&env, "VYX_NAV_ALWAYS", "1");
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, fixture_rom()}, dir.path, -1, env);
  std::string err = read_file(dir / "err.txt");
  SCOPED_TRACE("the keys' script:\n" + read_file(dir / "drive.log") + "\nthe program's output:\n" + err);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "rc.txt"), "0\n");
  EXPECT_NE(err.find("renderer initialized: opengl"), std::string::npos);

  int w = 0, h = 0, pw = 0, ph = 0;
  double lit = mean_luma(dir / "running.ppm", &w, &h), dim = mean_luma(dir / "paused.ppm", &pw, &ph);
  ASSERT_EQ(w, 800);
  ASSERT_EQ(pw, 800);
  EXPECT_GT(lit, 10.0);
  // Black at alpha 159 leaves 96/255 of each channel.
  EXPECT_NEAR(dim, lit * 96.0 / 255.0, lit * 0.08);

  size_t open = err.find("in-game launcher OPEN"), closed = err.find("in-game launcher CLOSED");
  ASSERT_NE(open, std::string::npos) << "the launcher key waited for the unpause";
  ASSERT_NE(closed, std::string::npos);
  EXPECT_LT(open, closed);
}

// "--paused" skips the launcher even beside "--launcher", and the game does
// not run a frame until P unpauses it: an unpaced run of 30 frames would end
// at once, but it is still there after a second and ends only after the key.
TEST(PlayableWindow, PausedStartWaitsForThePauseKeyWithoutTheLauncher) {
  if (!testsupport::xvfb_installed()) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("xdotool missing");
  testsupport::PrivateDisplay display(1024, 768);
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir, kUnpacedConfig);
  write_file(dir / "drive.sh",
             "set -u\n"
             "exec 3>drive.log; BASH_XTRACEFD=3; PS4='+ $(date +%T.%N) '; set -x\n"
             "\"$1\" --launcher --paused \"$2\" >out.txt 2>err.txt & pid=$!\n"
             "for i in $(seq 600); do grep -q 'entering main loop' err.txt && break; sleep 0.1; done\n"
             "w=$(timeout 60 xdotool search --sync --onlyvisible --name Thistlemoor | head -1)\n"
             "[ -n \"$w\" ] || { kill $pid; exit 7; }\n"
             "xdotool windowfocus --sync $w; sleep 1.2\n"
             "kill -0 $pid && echo waiting > before.txt\n"
             "xdotool key p\n"
             "for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
             "kill -0 $pid 2>/dev/null && kill -TERM $pid\n"
             "wait $pid; echo $? > rc.txt\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  platform_env_set(&env, "CORVANE_NO_LAUNCHER", nullptr);
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "30");
  platform_env_set(&env, "CORVANE_STATE_TRACE", "trace.csv");
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, fixture_rom()}, dir.path, -1, env);
  std::string err = read_file(dir / "err.txt");
  SCOPED_TRACE("the keys' script:\n" + read_file(dir / "drive.log") + "\nthe program's output:\n" + err);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "before.txt"), "waiting\n") << "the game ran while paused";
  EXPECT_EQ(read_file(dir / "rc.txt"), "0\n");
  EXPECT_EQ(err.find("launcher: opening GUI"), std::string::npos);
  EXPECT_NE(err.find("starting paused"), std::string::npos);
  EXPECT_NE(err.find("exit: RUN_FRAMES reached after 30 frames\n"), std::string::npos);
  EXPECT_EQ(lines_of(read_file(dir / "trace.csv")).size(), 30u);
}

// A tap shorter than one pass of the save-state browser still moves and
// saves: F11 opens it, Down and S are pressed and released at once (the
// press and the release reach the program together), and slot 2 is written.
TEST(PlayableWindow, QuickTapsInTheSaveStateBrowserCount) {
  if (!testsupport::xvfb_installed()) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool")) PREREQUISITE_MISSING("xdotool missing");
  testsupport::PrivateDisplay display(1024, 768);
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_PLAYABLE_PROGRAM, dir,
                            "[Graphics]\nOutputMethod = SDL\nWindowSize = 800x480\n[Sound]\nEnableAudio = 0\n");
  write_file(dir / "drive.sh", std::string(kDriveHead) +
                                   "xdotool key F11; await \"grep -q 'save-state browser OPEN' err.txt\"; sleep 0.3\n"
                                   "xdotool keydown --delay 0 Down keyup --delay 0 Down; sleep 0.3\n"
                                   "xdotool keydown --delay 0 s keyup --delay 0 s; await 'ls saves/*1.sav >/dev/null 2>&1'\n"
                                   "xdotool key Escape; await \"grep -q 'save-state browser CLOSED' err.txt\"\n"
                                   "kill -TERM $pid; wait $pid; echo $? > rc.txt\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, fixture_rom()}, dir.path, -1, env);
  std::string err = read_file(dir / "err.txt");
  SCOPED_TRACE("the keys' script:\n" + read_file(dir / "drive.log") + "\nthe program's output:\n" + err);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "rc.txt"), "0\n");
  std::vector<std::string> saves = files_with_prefix(dir / "saves", "save");
  std::vector<std::string> states;
  for (const std::string &f : saves)
    if (f.size() > 4 && f.compare(f.size() - 4, 4, ".sav") == 0) states.push_back(std::filesystem::path(f).filename());
  EXPECT_EQ(states, std::vector<std::string>{"save1.sav"});
  EXPECT_NE(err.find("save-state browser CLOSED"), std::string::npos);
}


// A first start: no config.ini beside the program, no gamepad. The keys of
// the default keyboard map reach pad 1 at once. The cartridge paints the
// whole picture in the colour of the first held button of its list (and
// black with none), so the window's own middle pixel, read back from the X
// server while each key is held and after it is let go, shows what the
// console saw. The build without expected digests runs it (the fixture is
// the only image the test build's mod plan takes).
TEST(PlayableWindow, AFirstStartPlaysPadOneFromTheKeyboard) {
  if (!file_exists("/usr/bin/Xvfb")) PREREQUISITE_MISSING("no Xvfb");
  if (!file_exists("/usr/bin/xdotool") || !file_exists("/usr/bin/import")) PREREQUISITE_MISSING("xdotool/imagemagick missing");
  std::string cart = std::string(CORVANE_CARTS_DIR) + "/sys_pad_colour.sfc";
  if (!file_exists(cart)) PREREQUISITE_MISSING("no " + cart);
  testsupport::PrivateDisplay display;
  ASSERT_TRUE(display.ok()) << display.why();
  TempDir dir;
  std::string exe = install(CORVANE_ANY_CART_PROGRAM, dir, "");
  ASSERT_FALSE(file_exists(dir / "config.ini"));

  // The key of the default map for each button the cartridge lists, and the
  // colour it paints for that button (BGR555).
  struct Case {
    const char *key, *button;
    uint16_t bgr555;
  } cases[] = {
      {"x", "A", 0x7C00},          {"z", "B", 0x03E0},        {"s", "X", 0x4210},
      {"Return", "Start", 0x7FFF}, {"Up", "Up", 0x7C1F},      {"Down", "Down", 0x7FE0},
      {"Left", "Left", 0x03FF},    {"Right", "Right", 0x001F},
  };
  // A channel of five bits widens to eight by repeating its top bits.
  auto rgb = [](uint16_t c) {
    auto widen = [](int v) { return (v << 3) | (v >> 2); };
    return std::array<int, 3>{widen(c & 31), widen((c >> 5) & 31), widen((c >> 10) & 31)};
  };
  // Each key held until the middle pixel turns to its colour (or 10 s pass;
  // the check below then shows what was there), then let go until it is
  // black again.
  std::string script = std::string(kDriveHead) +
                       "near() { set -- $1 $2; [ $# -eq 6 ] && [ $(( ($1-$4)*($1-$4) + ($2-$5)*($2-$5) + ($3-$6)*($3-$6) )) -le 300 ]; }\n"
                       "grab() { for i in $(seq 100); do"
                       " import -window $w -gravity center -crop 1x1+0+0 +repage -depth 8 \"$1\";"
                       " near \"$(tail -c 3 \"$1\" | od -An -tu1)\" \"$2\" && return; sleep 0.1; done; }\n";
  for (size_t i = 0; i < std::size(cases); i++) {
    std::array<int, 3> c = rgb(cases[i].bgr555);
    std::string n = std::to_string(i), want = std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]);
    script += std::string("xdotool keydown ") + cases[i].key + "; grab held" + n + ".ppm '" + want + "'\n";
    script += std::string("xdotool keyup ") + cases[i].key + "; grab free" + n + ".ppm '0 0 0'\n";
  }
  script += "kill -TERM $pid; wait $pid; echo $? > rc.txt\n";
  write_file(dir / "drive.sh", script);
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_VIDEODRIVER", nullptr);
  platform_env_set(&env, "LIBGL_ALWAYS_SOFTWARE", "1");
  RunResult r = run("/bin/bash", {dir / "drive.sh", exe, cart}, dir.path, -1, env);
  std::string err = read_file(dir / "err.txt");
  SCOPED_TRACE("the keys' script:\n" + read_file(dir / "drive.log") + "\nthe program's output:\n" + err);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(read_file(dir / "rc.txt"), "0\n");

  auto middle = [](const std::string &path) {
    std::string d = read_file(path);
    std::istringstream in(d);
    std::string magic;
    int w = 0, h = 0, maxv = 0;
    in >> magic >> w >> h >> maxv;
    in.get();
    size_t at = (size_t)in.tellg() + ((size_t)(h / 2) * w + w / 2) * 3;
    if (magic != "P6" || w <= 0 || h <= 0 || d.size() < at + 3) return std::array<int, 3>{-1, -1, -1};
    return std::array<int, 3>{(uint8_t)d[at], (uint8_t)d[at + 1], (uint8_t)d[at + 2]};
  };
  for (size_t i = 0; i < std::size(cases); i++) {
    SCOPED_TRACE(std::string(cases[i].key) + " for " + cases[i].button);
    std::array<int, 3> want = rgb(cases[i].bgr555), held = middle(dir / ("held" + std::to_string(i) + ".ppm")),
                       released = middle(dir / ("free" + std::to_string(i) + ".ppm"));
    for (int ch = 0; ch < 3; ch++) {
      EXPECT_NEAR(held[ch], want[ch], 8) << "held, channel " << ch;
      EXPECT_EQ(released[ch], 0) << "let go, channel " << ch;
    }
  }
  // The first start wrote the defaults that gave player 1 the keyboard.
  EXPECT_NE(read_file(dir / "config.ini").find("\nSourceP1 = 1\n"), std::string::npos) << read_file(dir / "config.ini");
}

}  // namespace
