// The playable program with sound, virtual pads and overlays: sound through
// SDL's disk driver, audio switched off, and the overlay self-test opening
// the save-state browser and the rewind filmstrip from pad gestures.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host/audio_output.h"
#include "host/process_test_util.h"

namespace {

using namespace proctest;

// Copies the built playable program into the test's temporary folder, overwriting any earlier
// copy, and writes config.ini beside it. Each test runs with dir.path as its working folder, so
// each one sees only its own config.
std::string install(const TempDir &dir, const std::string &config) {
  std::string dst = dir / "ThistlemoorCorvane-playable";
  std::filesystem::copy_file(CORVANE_PLAYABLE_PROGRAM, dst, std::filesystem::copy_options::overwrite_existing);
  write_file(dir / "config.ini", config);
  return dst;
}

// Builds the full path of a test cartridge inside CORVANE_CARTS_DIR.
std::string cart(const char *name) { return std::string(CORVANE_CARTS_DIR) + "/" + name; }

// Plays a cartridge for a while with SDL's disk audio driver, which writes the samples to a file
// instead of a sound card. The test then checks that the file holds a real tone.
TEST(SoundProgram, DiskDriverHoldsTheCartridgesTone) {
  TempDir dir;
  // AudioFreq = 44100 is the rate the test expects to see as both the granted and the wanted
  // frequency in the device log line.
  std::string exe = install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 1\nAudioFreq = 44100\n");
  std::vector<std::string> env = quiet_environment();
  // SDL_AUDIO_DRIVER=disk makes SDL write every buffer it plays into out.raw in the test folder.
  platform_env_set(&env, "SDL_AUDIO_DRIVER", "disk");
  platform_env_set(&env, "SDL_AUDIO_DISK_OUTPUT_FILE", (dir / "out.raw").c_str());
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "60");
  RunResult r = run(exe, {cart("sys_bench.sfc")}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("audio device opened: freq=44100 (want 44100) ch=2 samples="), std::string::npos) << r.err;
  // 735 is 44100 samples per second divided by 60 frames per second, so the test expects one video
  // frame's worth of sample frames per block.
  EXPECT_NE(r.err.find("frames_per_block=735"), std::string::npos);
  EXPECT_NE(r.err.find("first audio callback (len="), std::string::npos);
  std::ifstream f(dir / "out.raw", std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  // The output is 16-bit stereo, so each sample frame takes 4 bytes. 44100 * 4 / 4 = 44100 bytes
  // is 11025 frames, which is a quarter second at 44100 Hz.
  ASSERT_GT(bytes.size(), 44100u * 4 / 4) << "at least a quarter second played";
  // The raw bytes are read as interleaved signed 16-bit samples in the machine's own byte order.
  // s[2 * i] is the left channel of frame i.
  const int16_t *s = reinterpret_cast<const int16_t *>(bytes.data());
  size_t frames = bytes.size() / 4;
  int crossings = 0, loud = 0;
  // Counts a crossing each time the sign of a left sample differs from the previous frame's left
  // sample. A sample louder than ±1000 counts as loud.
  for (size_t i = 1; i < frames; i++) {
    crossings += (s[2 * i] < 0) != (s[2 * i - 2] < 0);
    loud += s[2 * i] > 1000 || s[2 * i] < -1000;
  }
  // More than a quarter of the frames must be loud, which rules out silence or a near-silent hum.
  EXPECT_GT(loud, (int)frames / 4);
  // A tone, not noise or a click: hundreds of crossings per second.
  double seconds = (double)frames / 44100;
  // A sine of f Hz crosses zero 2f times per second. Bounds of 200 and 20000 crossings per second
  // therefore accept tones from about 100 Hz to 10 kHz.
  EXPECT_GT(crossings / seconds, 200);
  EXPECT_LT(crossings / seconds, 20000);
}

// With EnableAudio = 0, the log must say audio is disabled, and neither the device-open line nor
// the first-callback line may appear.
TEST(SoundProgram, AudioOffOpensNothing) {
  TempDir dir;
  std::string exe = install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "30");
  RunResult r = run(exe, {cart("sys_bench.sfc")}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("audio disabled in config"), std::string::npos);
  EXPECT_EQ(r.err.find("first audio callback"), std::string::npos);
  EXPECT_EQ(r.err.find("audio device opened"), std::string::npos);
}

// No device that opens (the disk driver cannot create its file): the game
// stops with code 1 and the message that names the way to play silently.
TEST(SoundProgram, ADeviceThatWillNotOpenStopsWithTheWayToPlaySilently) {
  // Points the disk driver at a file inside a folder that does not exist, so opening the device
  // fails.
  TempDir dir;
  std::string exe = install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 1\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "SDL_AUDIO_DRIVER", "disk");
  platform_env_set(&env, "SDL_AUDIO_DISK_OUTPUT_FILE", (dir / "missing-folder/out.raw").c_str());
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "30");
  RunResult r = run(exe, {cart("sys_bench.sfc")}, dir.path, -1, env);
  // The program is expected to exit with code 1. The user-facing message goes to stdout and the
  // log line goes to stderr.
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.out.find("Failed to open audio device: "), std::string::npos) << r.out;
  EXPECT_NE(r.err.find("audio device open FAILED"), std::string::npos) << r.err;
}

TEST(SoundProgram, TheFailureTextNamesTheSwitchAndTheFile) {
  // Calls the message builder directly, with no program run.
  std::string text = AudioOpenFailureText("no such device", "/games/thistlemoor/config.ini");
  // rfind(..., 0) == 0 is the starts-with check: the text must begin with the failure line that
  // carries the device error.
  EXPECT_EQ(text.rfind("Failed to open audio device: no such device\n", 0), 0u) << text;
  EXPECT_NE(text.find("EnableAudio = 0"), std::string::npos) << text;
  EXPECT_NE(text.find("[Sound] section of /games/thistlemoor/config.ini"), std::string::npos) << text;
}

// Sets a virtual self-test pad with the value 30 and a 200-frame run, plus dump paths for both
// overlays. The test then checks the pad's log lines, both dump images and both close messages.
TEST(OverlayProgram, SelftestPadOpensAndClosesBothOverlaysAndDumpsTheBrowser) {
  TempDir dir;
  std::string exe = install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "CORVANE_OVERLAY_SELFTEST_PAD", "30");
  platform_env_set(&env, "CORVANE_RUN_FRAMES", "200");
  platform_env_set(&env, "CORVANE_OVERLAY_DUMP", (dir / "browser.ppm").c_str());
  platform_env_set(&env, "CORVANE_REWIND_DUMP", (dir / "rewind.ppm").c_str());
  RunResult r = run(exe, {cart("sys_bench.sfc")}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[overlay_selftest_pad] virtual gamepad attached"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Found controller 'corvane self-test pad' assigning to player 1"), std::string::npos);
  EXPECT_NE(r.out.find("[overlay_selftest_pad] ok: browser and rewind both opened and closed from the pad"),
            std::string::npos)
      << r.out << r.err;
  // The expected log lines embed the dump paths as given in the environment, together with the
  // 512x448 size.
  EXPECT_NE(r.out.find("[overlay_dump] wrote " + (dir / "browser.ppm") + " (512x448, save-state browser)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("[overlay_dump] wrote " + (dir / "rewind.ppm") + " (512x448, rewind filmstrip)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.err.find("save-state browser CLOSED after"), std::string::npos);
  EXPECT_NE(r.err.find("rewind filmstrip CLOSED after"), std::string::npos);
  std::ifstream f(dir / "browser.ppm", std::ios::binary);
  std::string head;
  std::getline(f, head);
  EXPECT_EQ(head, "P6");
  // A PPM header "P6\n512 448\n255\n" is 3 + 8 + 4 = 15 bytes. It is followed by 3 bytes per RGB
  // pixel, so the file is 15 + 688128 bytes.
  EXPECT_EQ(std::filesystem::file_size(dir / "browser.ppm"), 15u + 512u * 448u * 3u);
}

}  // namespace

namespace {

// Table-driven run of the browser self-test. Each case adds its own variables to the environment
// and lists the stdout lines it expects.
TEST(OverlayProgram, BrowserSelfTestsSaveLoadAndLoadAt) {
  const struct {
    const char *name;
    std::vector<std::pair<const char *, const char *>> vars;
    std::vector<const char *> lines;
  } kCases[] = {
      {"open and close",
       {{"CORVANE_OVERLAY_SELFTEST", "40"}},
       {"[overlay_selftest] frame 40: save-state browser opened with Select+R\n",
        "[overlay_selftest] presented 30 frozen frames\n", "[overlay_selftest] browser closed, game reset\n",
        "[overlay_selftest] ok\n"}},
      {"save only",
       {{"CORVANE_OVERLAY_SELFTEST", "40"}, {"CORVANE_OVERLAY_SELFTEST_SAVEONLY", "1"}},
       {"[overlay_selftest] save to slot 01: SAVED SLOT 01\n", "[overlay_selftest] ok\n"}},
      {"save and load",
       {{"CORVANE_OVERLAY_SELFTEST", "40"}, {"CORVANE_OVERLAY_SELFTEST_SAVELOAD", "1"}},
       {"[overlay_selftest] save to slot 01: SAVED SLOT 01\n",
        "[overlay_selftest] load from slot 01: loaded, browser closed\n", "[overlay_selftest] ok\n"}},
      {"load at, empty slot",
       {{"CORVANE_OVERLAY_SELFTEST_LOADAT", "30"}},
       {"[overlay_selftest] frame 30: save-state browser opened with Select+R\n",
        "[overlay_selftest] load from slot 01: SLOT 01 IS EMPTY\n"}},
  };
  // Each case gets a fresh temporary folder and program copy, so a slot saved in one case cannot
  // be loaded by another. This is what keeps "load at" seeing an empty slot.
  for (const auto &c : kCases) {
    // Labels any failure with the case's name.
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string exe =
        install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
    std::vector<std::string> env = quiet_environment();
    platform_env_set(&env, "CORVANE_RUN_FRAMES", "80");
    // Case variables are set after CORVANE_RUN_FRAMES, so a case could override it.
    for (const auto &v : c.vars) platform_env_set(&env, v.first, v.second);
    RunResult r = run(exe, {cart("sys_bench.sfc")}, dir.path, -1, env);
    ASSERT_EQ(r.code, 0) << r.err;
    // Each expected line is only searched for as a substring anywhere in stdout; the order between
    // lines is not checked.
    for (const char *line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
  }
}

}  // namespace

namespace {

// Runs a script with until, dump snap and quit, then checks two things: that the dump and the quit
// both happen in the frame where the until succeeded, and that the three dump files exist.
TEST(ScriptProgram, DumpWritesTheStateFilesAndQuitsInTheSameFrame) {
  TempDir dir;
  std::string exe =
      install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  // The dump folder must already exist; the test creates it and passes it through
  // CORVANE_DUMP_DIR.
  std::filesystem::create_directory(dir / "dumps");
  write_file(dir / "s.txt", "# the verdict's P reaches WRAM 0 early\nuntil 0000 == 50 300\ndump snap\nquit\n");
  std::vector<std::string> env = quiet_environment();
  platform_env_set(&env, "CORVANE_DUMP_DIR", (dir / "dumps").c_str());
  RunResult r = run(exe, {"--script", dir / "s.txt", cart("sys_bench.sfc")}, dir.path, -1, env);
  ASSERT_EQ(r.code, 0) << r.err;
  // Finds the log line where the until succeeded, then looks back for the "script f=" prefix of
  // that same line.
  size_t ok = r.err.find(" until 00000 ok after ");
  ASSERT_NE(ok, std::string::npos) << r.err;
  // The dump and the quit carry the frame of the until.
  size_t f = r.err.rfind("script f=", ok);
  // "script f=" is 9 characters long. The frame number is therefore the text between the end of
  // that prefix and the " until" match.
  std::string frame = r.err.substr(f + 9, ok - f - 9);
  // The dump and quit lines must follow each other, each with the same frame number as the until.
  EXPECT_NE(r.err.find("script f=" + frame + " dump snap ok\nscript f=" + frame + " quit\n"), std::string::npos)
      << r.err;
  for (const char *name : {"snap.wram.bin", "snap.vram.bin", "snap.fb.bmp"})
    EXPECT_TRUE(std::filesystem::exists(dir / (std::string("dumps/") + name))) << name;
  // The memory dump must be exactly 131072 bytes, which is 128 KiB.
  EXPECT_EQ(std::filesystem::file_size(dir / "dumps/snap.wram.bin"), 131072u);
}

// A script with an invalid turbo line must end the run with exit code 3. The log must show the
// parse error and the until timeout after 0 frames. This test uses run's default environment.
TEST(ScriptProgram, BadTurboLineExitsThreeAtTheFirstFrame) {
  TempDir dir;
  std::string exe =
      install(dir, "[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[General]\nDisableFrameDelay = 1\n");
  write_file(dir / "s.txt", "press a 10\nturbo sometimes\n");
  // No extra environment is passed here, unlike the other program tests.
  RunResult r = run(exe, {"--script", dir / "s.txt", cart("sys_bench.sfc")}, dir.path);
  EXPECT_EQ(r.code, 3) << r.err;
  EXPECT_NE(r.err.find("script: expected 'turbo on' or 'turbo off': turbo sometimes\n"), std::string::npos);
  EXPECT_NE(r.err.find("exit: script until timed out after 0 frames"), std::string::npos) << r.err;
}

}  // namespace
