// The launcher window's services without a window: the scripted driver, the
// window file, the netplay hand-off, the pickers' results and filter, image
// loading and the window fit arithmetic.
#include "launcher/launcher_window.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_debug.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_picker.h"
#include "launcher/launcher_platform.h"
#include "support/test_support.h"

using testsupport::read_file;
using testsupport::TempDir;
using testsupport::write_file;

namespace {

using testsupport::ScopedEnv;

// Returns a zero-filled model released with free, so view, action, edit_player and every flag
// start at 0. The driver tests read those zeros as the starting state, for example view staying 0
// when a command matches nothing.
std::unique_ptr<LauncherModel, void (*)(void *)> NewModel() {
  return {(LauncherModel *)calloc(1, sizeof(LauncherModel)), free};
}

// Parses a script as the driver finds it in VYX_SCRIPT and returns the commands it kept, in order.
// The reset comes before the init so the returned list holds only this script's commands, which
// the equality checks rely on. It also leaves the driver loaded for the steps a test runs next.
std::vector<std::string> Commands(const char *script) {
  ScopedEnv env("VYX_SCRIPT", script);
  launcher_debug_reset_for_tests();
  launcher_debug_init();
  std::vector<std::string> out;
  for (int i = 0; i < launcher_debug_command_count(); i++)
    out.push_back(launcher_debug_command(i));
  return out;
}

// Splitting traced on the first script: the separators give " view:settings ", "", "wait:3",
// "shot:a.png" and "quit". The empty piece is dropped, and only the leading space is stripped, so
// the trailing space stays.
TEST(LauncherDriver, SplitsAtSeparatorsDropsLeadingSpacesAndKeepsSixtyFour) {
  EXPECT_EQ(Commands(" view:settings ;;wait:3;shot:a.png;quit"),
            (std::vector<std::string>{"view:settings ", "wait:3", "shot:a.png", "quit"}));
  // Pieces that are empty or only spaces yield no command at all, and a driver with no commands
  // reports itself inactive.
  EXPECT_EQ(Commands(";;  ;"), std::vector<std::string>{});
  EXPECT_FALSE(launcher_debug_active());
  // Seventy commands, "player:0;" to "player:7;" repeating, six more than the list keeps.
  std::string seventy;
  for (int i = 0; i < 70; i++)
    seventy += "player:" + std::to_string(i % 8) + ";";
  EXPECT_EQ(Commands(seventy.c_str()).size(), 64u);
  EXPECT_TRUE(launcher_debug_active());
  // Seventy commands: the sixty-fifth step already reports the end.
  auto m = NewModel();
  // Each of the 64 kept commands takes one step, which returns false while the list still runs.
  for (int i = 0; i < 64; i++)
    EXPECT_FALSE(launcher_debug_step(nullptr, m.get())) << i;
  // Step 65 finds the list exhausted: it returns true and sets action 2, the same value quit sets
  // in the next test.
  EXPECT_TRUE(launcher_debug_step(nullptr, m.get()));
  EXPECT_EQ(m->action, 2);
  // The command list lives in the driver, not in the model, so each test clears it when done.
  launcher_debug_reset_for_tests();
}

// Each step consumes one command and applies it to the model. In this script, player:12 gives
// edit_player 7 and player:-3 gives 0, so the seat is held to 0..7. view:netplay shows view 3 and
// clears lobby_joined. wait:2 takes three steps, its own and two of countdown. An unknown key or
// command takes a step and writes a "[dbg]" line to stderr.
TEST(LauncherDriver, CommandsActOnTheModelInOrder) {
  Commands(" view:settings ;view:controller;player:12;player:-3;view:netplay;wait:2;key:nosuchkey;bogus;quit;view:credits");
  auto m = NewModel();
  m->lobby_joined = true;
  // Stderr is captured now so the two "[dbg]" lines can be checked after the last step.
  testing::internal::CaptureStderr();
  launcher_debug_step(nullptr, m.get());  // trailing space: no view matches
  EXPECT_EQ(m->view, 0);
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(m->view, 2);
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(m->edit_player, 7);
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(m->edit_player, 0);
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(m->view, 3);
  EXPECT_FALSE(m->lobby_joined);
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));  // wait:2
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));  // counting down
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));  // the key
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));  // the unknown command
  // A launcher already ending takes no command.
  m->action = 1;
  // While action is nonzero the step returns false and leaves quit at the head of the list. That
  // is why the next step, with action back at 0, still runs it.
  EXPECT_FALSE(launcher_debug_step(nullptr, m.get()));
  m->action = 0;
  EXPECT_TRUE(launcher_debug_step(nullptr, m.get()));  // quit, before the list ends
  EXPECT_EQ(m->action, 2);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[dbg] unknown key: nosuchkey\n"), std::string::npos) << err;
  EXPECT_NE(err.find("[dbg] unknown command: bogus\n"), std::string::npos) << err;
  launcher_debug_reset_for_tests();
}

// launcher_debug_step_pending runs only commands that need no model. A view command stays at the
// head and the pending step returns false each time until launcher_debug_step, given a model,
// takes it. Then wait:1 runs its command step and one countdown step without a model, and quit
// makes the pending step return true.
TEST(LauncherDriver, WithoutAModelModelCommandsWaitUnconsumed) {
  Commands("view:settings;wait:1;quit");
  EXPECT_FALSE(launcher_debug_step_pending(nullptr));
  EXPECT_FALSE(launcher_debug_step_pending(nullptr));  // still the view command
  auto m = NewModel();
  launcher_debug_step(nullptr, m.get());
  EXPECT_EQ(m->view, 1);
  EXPECT_FALSE(launcher_debug_step_pending(nullptr));  // wait:1 runs without a model
  EXPECT_FALSE(launcher_debug_step_pending(nullptr));
  EXPECT_TRUE(launcher_debug_step_pending(nullptr));
  EXPECT_EQ(m->action, 0);  // the pending step never touches a model
  launcher_debug_reset_for_tests();
}

// The window file takes the place of the configuration file's last path component, after either
// '/' or '\', and is named launcher-window.ini. Without a directory, or without a configuration
// path, the bare name is used.
TEST(LauncherWindowFile, PathBesideTheConfigurationAndItsValues) {
  char out[1200];
  launcher_window_file_path("some/dir/config.ini", out, sizeof(out));
  EXPECT_STREQ(out, "some/dir/launcher-window.ini");
  launcher_window_file_path("a\\b\\config.ini", out, sizeof(out));
  EXPECT_STREQ(out, "a\\b\\launcher-window.ini");
  launcher_window_file_path("config.ini", out, sizeof(out));
  EXPECT_STREQ(out, "launcher-window.ini");
  launcher_window_file_path(nullptr, out, sizeof(out));
  EXPECT_STREQ(out, "launcher-window.ini");
  // 1004 characters plus the separator make the 1005-character prefix. With the 19-character name
  // the path would need 1025 bytes, which the 1200-byte buffer holds, so the empty result comes
  // from the function's own limit, not from the buffer.
  std::string deep(1004, 'd');
  launcher_window_file_path((deep + "/config.ini").c_str(), out, sizeof(out));
  EXPECT_STREQ(out, "");  // a prefix of 1005 characters turns the file off

  // The cases show the reading rules. Both keys must be present, in any order, each a whole number
  // of at least 200 with only whitespace after it. Lines starting with '#' and unknown keys are
  // skipped. A later bad value for a key sets both results to 0. 16384 is still accepted.
  TempDir dir;
  std::string path = dir.file("launcher-window.ini");
  struct Case {
    const char *text;
    int w, h;
  } cases[] = {
      {"logical_width=900\nlogical_height=700\n", 900, 700},
      {"logical_width=900 \t\r\nlogical_height=16384", 900, 16384},
      {"logical_width=900\n", 0, 0},                                       // both are needed
      {"logical_width=199\nlogical_height=700\n", 0, 0},                   // below 200
      {"logical_width=900x\nlogical_height=700\n", 0, 0},                  // trailing junk
      {"logical_width=900\nlogical_height=700\nlogical_width=abc\n", 0, 0},  // a later bad line unsets
      {"# c\nlogical_height=300\nlogical_width=400\nother=1\n", 400, 300},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(write_file(path, c.text));
    // Starting at -1 proves that a rejected file makes the read write 0, rather than leave the
    // outputs untouched.
    int w = -1, h = -1;
    launcher_window_file_read(path.c_str(), &w, &h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
  // The written file has a '#' line and both keys, which the reader's rules above accept.
  ASSERT_TRUE(launcher_window_file_write(path.c_str(), 1024, 768));
  EXPECT_EQ(read_file(path), "# Launcher dimensions in logical UI units.\nlogical_width=1024\nlogical_height=768\n");
}

// A netplay provider whose answers the test sets.
struct FakeNetplay {
  // The answers and the call count are static because the callbacks are plain function pointers
  // whose void pointer goes unused, so no object holds them. Each case sets them before the
  // hand-off runs.
  static int parse_answer;
  static int settle_answer;
  static const char *last_error;
  static int finished;
  // When parse_answer is nonzero the record is refused. The message is "record says no" unless the
  // record contains "bad", in which case it is empty. The cases show that an empty message becomes
  // the hand-off's own "the game refused the launch record".
  static int Parse(void *, const char *record, char *msg, int size) {
    if (parse_answer)
      snprintf(msg, (size_t)size, "%s", strstr(record, "bad") ? "" : "record says no");
    return parse_answer;
  }
  // On success it fills the record: 1 in the first four bytes, slot 3 at byte 4, session 77 at
  // byte 140 and 0x5A in byte 247. The test later finds the first and last bytes in NetplayMatch
  // and "session 77, slot 3" in stderr.
  static int Settle(void *, void *out) {
    uint8_t *r = (uint8_t *)out;
    if (!settle_answer)
      return 0;
    uint32_t one = 1, session = 77;
    int32_t slot = 3;
    memcpy(r, &one, 4);
    memcpy(r + 4, &slot, 4);
    memcpy(r + 140, &session, 4);
    r[247] = 0x5A;
    return 1;
  }
  static const char *Error(void *) { return last_error; }
  static void Finish(void *) { finished++; }
};
// These statics are zero until a case sets them.
int FakeNetplay::parse_answer, FakeNetplay::settle_answer, FakeNetplay::finished;
const char *FakeNetplay::last_error;

// The hand-off returns 1 on any failure and 0 on success. Each time it writes a one-line JSON
// status beside the record, at the record's path with ".status" appended. The first call has no
// settings and no seed, so it can only refuse, with the message asking for an update.
TEST(LauncherNetplay, HandOffWritesTheStatusBesideTheRecord) {
  TempDir dir;
  std::string rec = dir.file("rec");
  ASSERT_TRUE(write_file(rec, "match"));
  char rom[64] = "x";
  testing::internal::CaptureStderr();
  EXPECT_EQ(launcher_netplay_handoff(rec.c_str(), nullptr, nullptr, "game.sfc", rom, sizeof(rom)), 1);
  EXPECT_EQ(read_file(rec + ".status"),
            "{\"ok\":false,\"why\":\"this build of the game cannot start a match it did not negotiate itself; "
            "update the game\"}\n");

  // Zeroed so that only the four slots set below are non-null. They hold Parse, Settle, Error and
  // Finish, each cast to the table's generic function-pointer type.
  static RecompLauncherCNetplayCallbacks table;
  memset(&table, 0, sizeof(table));
  table.slot[118].fn = (void (*)(void))FakeNetplay::Parse;
  table.slot[27].fn = (void (*)(void))FakeNetplay::Settle;
  table.slot[30].fn = (void (*)(void))FakeNetplay::Error;
  table.slot[26].fn = (void (*)(void))FakeNetplay::Finish;
  RecompLauncherCSeed seed{};
  seed.netplay = &table;
  // Zeroed on the heap; a settled match is copied into its NetplayMatch bytes.
  auto settings = std::make_unique<RecompLauncherCHostConfig>();
  memset(settings.get(), 0, sizeof(*settings));
  // The cases, in order: no file; an empty file; a refusal with a message; a refusal without one,
  // which gets the generic text; a settle failure whose error follows a colon, with its quotes
  // escaped and its newline shown as a space; a settle failure with an empty error, which ends the
  // text without a colon; and success.
  struct Case {
    const char *record;  // null: no file
    int parse, settle;
    const char *error;
    const char *why;  // null: success
  } cases[] = {
      {nullptr, 0, 1, nullptr, "cannot read the launch record "},
      {"", 0, 1, nullptr, "is empty or too large"},
      {"match", 1, 1, nullptr, "record says no"},
      {"bad", 1, 1, nullptr, "the game refused the launch record"},
      {"match", 0, 0, "no \"seat\"\n", "the game could not settle the match: no \\\"seat\\\" \"}\n"},
      {"match", 0, 0, "", "the game could not settle the match\""},
      {"match", 0, 1, nullptr, nullptr},
  };
  for (const Case &c : cases) {
    std::string path = dir.file("case");
    // Removing the file first lets the first case find none, and keeps an earlier case's record
    // from reaching a later one.
    std::remove(path.c_str());
    if (c.record) {
      ASSERT_TRUE(write_file(path, c.record));
    }
    FakeNetplay::parse_answer = c.parse;
    FakeNetplay::settle_answer = c.settle;
    FakeNetplay::last_error = c.error;
    FakeNetplay::finished = 0;
    int r = launcher_netplay_handoff(path.c_str(), settings.get(), &seed, "game.sfc", rom, sizeof(rom));
    std::string status = read_file(path + ".status");
    if (c.why) {
      EXPECT_EQ(r, 1) << c.why;
      EXPECT_EQ(status.rfind("{\"ok\":false,\"why\":\"", 0), 0u) << status;
      EXPECT_NE(status.find(c.why), std::string::npos) << status;
      // Finish runs only after a successful settle, so none of the failing cases calls it.
      EXPECT_EQ(FakeNetplay::finished, 0);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(status, "{\"ok\":true}\n");
      EXPECT_EQ(FakeNetplay::finished, 1);
      // On success the game's file name is copied into rom, replacing the "x" it started with.
      EXPECT_STREQ(rom, "game.sfc");
      EXPECT_EQ(settings->NetplayMatch[0], 1);
      EXPECT_EQ(settings->NetplayMatch[247], 0x5A);
    }
  }
  // The log line carries the session and slot that Settle wrote at bytes 140 and 4.
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("-> session 77, slot 3"), std::string::npos) << err;
}

// A dialog answering what the test sets.
struct FakeDialog {
  static int answer;
  static std::string path;
  static int calls;
  static std::string pattern;
  // Stands in for the system dialog. It counts the call, keeps the pattern it was given (empty for
  // null), hands back the set path only when the answer is 1, and returns the answer: 1 is a pick,
  // 0 a cancel and -1 no dialog back end.
  static int Run(int, const char *, const char *pat, std::string *out) {
    calls++;
    pattern = pat ? pat : "";
    if (answer == 1)
      *out = path;
    return answer;
  }
};
int FakeDialog::answer, FakeDialog::calls;
std::string FakeDialog::path, FakeDialog::pattern;

// launcher_try_pick_file returns 1 with the path. It returns 0 when the dialog is cancelled or the
// pick fails the filter, and -1 when the caller should fall back to the built-in browser. The
// buffer ends up holding either the path or the empty string. The extension check ignores case
// ("rom.SFC" passes "*.sfc") and a dot in a folder name does not count as an extension.
TEST(LauncherPicker, ResultConventionFilterAndPathsThatDoNotFit) {
  launcher_picker_set_dialog_for_tests(FakeDialog::Run);
  const char *roms[] = {"*.bin", "*.sfc"};
  char buf[64];
  struct Case {
    int answer;
    const char *path;
    int size;
    int want;
    const char *want_buf;
  } cases[] = {
      {1, "/games/rom.SFC", 64, 1, "/games/rom.SFC"},
      {1, "/games/v1.2/rom", 64, 0, ""},      // the folder's dot is no extension
      {1, "/games/rom.smc", 64, 0, ""},
      {1, "C:\\games\\rom.sfc", 64, 1, "C:\\games\\rom.sfc"},
      {1, "/a/very/long/path/to/rom.sfc", 8, -1, ""},  // never cut: fails, the built-in browser serves it
      {0, "", 64, 0, ""},                      // cancel
      {-1, "", 64, -1, ""},                    // no dialog back end: built-in browser
  };
  for (const Case &c : cases) {
    FakeDialog::answer = c.answer;
    FakeDialog::path = c.path;
    // Filling with 'z' first proves that the picker itself writes the empty string on each failing
    // outcome.
    memset(buf, 'z', sizeof(buf));
    EXPECT_EQ(launcher_try_pick_file("Pick", roms, 2, "Game files", buf, c.size), c.want) << c.path;
    EXPECT_STREQ(buf, c.want_buf) << c.path;
  }
  // The dialog got the filters with "*." removed and joined by ';'.
  EXPECT_EQ(FakeDialog::pattern, "bin;sfc");
  // A null buffer or a zero size returns -1 before any dialog opens, so the call count stays 0.
  FakeDialog::calls = 0;
  EXPECT_EQ(launcher_try_pick_file("Pick", roms, 2, "Game files", nullptr, 64), -1);
  EXPECT_EQ(launcher_try_pick_folder(nullptr, buf, 0), -1);
  EXPECT_EQ(FakeDialog::calls, 0);
  // The save dialog and the plain game-file pick have no filter check.
  FakeDialog::answer = 1;
  FakeDialog::path = "/out/file.xyz";
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, roms, 2, "Game files", buf, 64), 1);
  EXPECT_TRUE(launcher_pick_rom(buf, 64));
  EXPECT_TRUE(launcher_pick_folder(nullptr, buf, 64));
  // Restores the real dialog so later tests do not reach this fake.
  launcher_picker_set_dialog_for_tests(nullptr);
}

// Only a pattern starting with "*." names an extension. "*" and "*.*" accept any file, even one
// without an extension. "*.cue" accepts "Disc.CUE", "*.tar.gz" does not accept "a.tar.gz", and a
// bare "sfc" accepts nothing. Null and empty entries are skipped, and an empty list accepts every
// path.
TEST(LauncherPicker, FilterPatterns) {
  struct Case {
    std::vector<const char *> patterns;
    const char *path;
    bool accepted;
  } cases[] = {
      {{"*"}, "/x/rom", true},
      {{"*.*"}, "/x/rom", true},
      {{"*.iso"}, "/x/rom", false},
      {{"*.cue"}, "/x/Disc.CUE", true},
      {{"*.tar.gz"}, "/x/a.tar.gz", false},
      {{"sfc"}, "/x/a.sfc", false},
      {{nullptr, "", "*.sfc"}, "/x/a.sfc", true},
      {{}, "/x/anything", true},
  };
  for (const Case &c : cases)
    EXPECT_EQ(launcher_picker_filter_accepts(c.path, c.patterns.data(), (int)c.patterns.size()), c.accepted)
        << c.path;
  char out[64];
  const char *mixed[] = {"*", "*.sfc", "x", nullptr, "*.*"};
  // For the dialog's pattern, "*" and "*.*" both become "*", "*.sfc" becomes "sfc", and "x" and
  // null are dropped, giving "*;sfc;*".
  launcher_picker_sdl_pattern(mixed, 5, out, sizeof(out));
  EXPECT_STREQ(out, "*;sfc;*");
}

// With SDL_FILE_DIALOG_DRIVER set to none, each picker returns -1 at once and empties the buffer,
// which here started as "old".
TEST(LauncherPicker, WithoutADialogBackEndEveryPickerSaysSoAtOnce) {
  ScopedEnv driver("SDL_FILE_DIALOG_DRIVER", "none");
  char buf[256] = "old";
  EXPECT_EQ(launcher_try_pick_file(nullptr, nullptr, 0, nullptr, buf, sizeof(buf)), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(launcher_try_pick_folder(nullptr, buf, sizeof(buf)), -1);
  EXPECT_EQ(launcher_try_pick_save_file(nullptr, nullptr, 0, nullptr, buf, sizeof(buf)), -1);
  // The self-test runs only when PALLIX_PICKER_SELFTEST is set to something other than "0",
  // "false" or the empty string. When it is off it returns false and prints nothing.
  for (const char *off : {"0", "false", ""}) {
    ScopedEnv v("PALLIX_PICKER_SELFTEST", off);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(launcher_file_picker_selftest());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
  ScopedEnv v("PALLIX_PICKER_SELFTEST", "yes");
  testing::internal::CaptureStdout();
  EXPECT_TRUE(launcher_file_picker_selftest());
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "[picker-selftest] native_available=1\n[picker-selftest] result=0 path=[]\n"
            "[picker-selftest] builtin_fallback=no\n");
}

// A PNG of 16 bits per channel (RGBA), written by hand.
void PngChunk(std::string *out, const char *type, const std::string &data) {
  // Each chunk is the data length as four big-endian bytes, the four-letter type, the data, and a
  // big-endian CRC-32 over the type and data, as PNG requires.
  uint32_t n = (uint32_t)data.size();
  char len[4] = {(char)(n >> 24), (char)(n >> 16), (char)(n >> 8), (char)n};
  out->append(len, 4);
  std::string body = std::string(type, 4) + data;
  out->append(body);
  uint32_t crc = (uint32_t)crc32(0, (const Bytef *)body.data(), (uInt)body.size());
  char c[4] = {(char)(crc >> 24), (char)(crc >> 16), (char)(crc >> 8), (char)crc};
  out->append(c, 4);
}

// Builds a PNG of w by h pixels from w*h*4 samples in row order. IHDR holds the big-endian size,
// bit depth 16, colour type 6 for RGBA and no interlace. The rows follow, zlib-compressed into one
// IDAT, then an empty IEND.
std::string Png16(int w, int h, const std::vector<uint16_t> &rgba) {
  std::string png("\x89PNG\r\n\x1a\n", 8);
  std::string ihdr;
  for (int v : {w, h})
    ihdr += std::string{(char)(v >> 24), (char)(v >> 16), (char)(v >> 8), (char)v};
  ihdr += std::string{16, 6, 0, 0, 0};
  PngChunk(&png, "IHDR", ihdr);
  std::string raw;
  for (int y = 0; y < h; y++) {
    // Each row starts with filter byte 0, so its samples are stored as they are.
    raw += '\0';
    for (int x = 0; x < w * 4; x++) {
      uint16_t v = rgba[(size_t)(y * w * 4 + x)];
      // Each sample is written high byte first, as PNG stores 16-bit samples.
      raw += (char)(v >> 8);
      raw += (char)(v & 0xFF);
    }
  }
  std::vector<Bytef> z(compressBound((uLong)raw.size()));
  uLongf zn = (uLongf)z.size();
  // compress produces the zlib stream that IDAT holds, and zn is reduced to the bytes it actually
  // wrote.
  compress(z.data(), &zn, (const Bytef *)raw.data(), (uLong)raw.size());
  PngChunk(&png, "IDAT", std::string((const char *)z.data(), zn));
  PngChunk(&png, "IEND", "");
  return png;
}

// Loading reduces each 16-bit sample to its high byte without rounding: 0x12FF becomes 0x12 and
// 0x80FF becomes 0x80.
TEST(LauncherImage, SixteenBitKeepsTheHighByteAndTheColourKeyTolerance) {
  TempDir dir;
  std::string path = dir.file("wide.png");
  ASSERT_TRUE(write_file(path, Png16(2, 1, {0x12FF, 0x3400, 0xABCD, 0xFFFF, 0x0001, 0x80FF, 0xFE00, 0x7F7F})));
  int w = 0, h = 0;
  unsigned char *px = launcher_image_load_rgba(path.c_str(), &w, &h);
  ASSERT_NE(px, nullptr);
  EXPECT_EQ(w, 2);
  EXPECT_EQ(h, 1);
  const unsigned char want[8] = {0x12, 0x34, 0xAB, 0xFF, 0x00, 0x80, 0xFE, 0x7F};
  EXPECT_EQ(memcmp(px, want, 8), 0);
  launcher_image_free(px);
  // An empty path and a missing file both return null, the second even with null size pointers.
  EXPECT_EQ(launcher_image_load_rgba("", &w, &h), nullptr);
  EXPECT_EQ(launcher_image_load_rgba(dir.file("missing.png").c_str(), nullptr, nullptr), nullptr);

  // The colour key clears the alpha of pixels whose colour lies within the tolerance of pixel 0's
  // (100,50,20) in every channel. Pixel 1 differs by 10 in each channel and pixel 3 by 11 in red
  // only. At 10, pixel 1 is cleared and pixel 3 kept; at 11 both go, so the test is per channel,
  // not a sum. A negative tolerance acts as 0. Pixel 2's alpha of 200 does not stop it being
  // cleared.
  struct Case {
    int tolerance;
    std::vector<int> alpha;  // of the four pixels
  } cases[] = {{0, {0, 255, 0, 255}}, {-5, {0, 255, 0, 255}}, {10, {0, 0, 0, 255}}, {11, {0, 0, 0, 0}}};
  for (const Case &c : cases) {
    unsigned char img[16] = {100, 50, 20, 255, 110, 40, 30, 255, 100, 50, 20, 200, 111, 50, 20, 255};
    launcher_image_colorkey(img, 4, 1, c.tolerance);
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(img[i * 4 + 3], c.alpha[(size_t)i]) << c.tolerance << " pixel " << i;
    EXPECT_EQ(img[4], 110);  // colours stay
  }
}

// fit_initial shrinks both sides by one factor: in the first row, 830/1100 and 664/880 are both
// about 0.755. In the fourth row the factor 836/1100 = 0.76 leaves a height of 668. In the fifth,
// 836/2000 = 0.418 would give 367, which a floor raises to 600.
TEST(LauncherPlatformFit, InitialSizeFinalPlacementAndScale) {
  struct Initial {
    int want_w, want_h, usable_w, usable_h, w, h;
  } initial[] = {
      {1100, 880, 1366, 728, 830, 664},
      {1100, 880, 1920, 1080, 1100, 880},
      {1100, 880, 64, 800, 1100, 880},   // too small a display: unchanged
      {1100, 880, 900, 2000, 836, 668},  // f = 836/1100: the 820 floor is not needed
      {2000, 880, 900, 2000, 836, 600},  // 668 x 0.418 raised to 600
      {2000, 880, 800, 600, 736, 323},   // no floors below 884 x 664
  };
  for (const Initial &c : initial) {
    int w = 0, h = 0;
    launcher_platform_fit_initial(c.want_w, c.want_h, c.usable_w, c.usable_h, &w, &h);
    EXPECT_EQ(w, c.w) << c.want_w << "x" << c.want_h << " in " << c.usable_w << "x" << c.usable_h;
    EXPECT_EQ(h, c.h) << c.want_w << "x" << c.want_h << " in " << c.usable_w << "x" << c.usable_h;
  }
  // When the wanted height does not fit, it is cut and the window is maximised. Here 1100x880 on
  // 1366x728 becomes 1100x696, centred at x = (1366-1100)/2 = 133 and y = (728-696)/2 = 16.
  LauncherPlacement p = launcher_platform_fit_final(1100, 880, 1.0f, SDL_Rect{0, 0, 1366, 728}, 0, 0, 0, 0);
  EXPECT_EQ(p.width, 1100);
  EXPECT_EQ(p.height, 696);
  EXPECT_EQ(p.x, 133);
  EXPECT_EQ(p.y, 16);
  EXPECT_TRUE(p.maximise);
  // The frame edges count in the size being centred: with these edges, 900x700 takes 904 by 732.
  // The client origin then moves by the edges on the left and top, 2 and 30.
  p = launcher_platform_fit_final(900, 700, 1.0f, SDL_Rect{100, 50, 1920, 1080}, 30, 2, 2, 2);
  EXPECT_EQ(p.width, 900);
  EXPECT_FALSE(p.maximise);
  EXPECT_EQ(p.x, 100 + 2 + (1920 - 904) / 2);
  EXPECT_EQ(p.y, 50 + 30 + (1080 - 732) / 2);
  // A display scale of 2 doubles both sides when the result fits the display.
  p = launcher_platform_fit_final(1100, 880, 2.0f, SDL_Rect{0, 0, 4000, 3000}, 0, 0, 0, 0);
  EXPECT_EQ(p.width, 2200);
  EXPECT_EQ(p.height, 1760);

  // In every row the logical width is the pixel width divided by the display scale. The window
  // ratio is the display scale divided by the ratio of pixel width to window width. Row two:
  // 4400/2 = 2200, and 2/(4400/2200) = 1. A forced "1" or "2" is taken. With "4.5" or the empty
  // string the scale argument is used, and an argument of 0 with no forced value gives 1.
  struct Metrics {
    int w, pw;
    float scale;
    const char *forced;
    int logical;
    float ratio, display;
  } metrics[] = {
      {2200, 2200, 1.0f, "2", 1100, 2.0f, 2.0f},  {2200, 4400, 1.0f, "2", 2200, 1.0f, 2.0f},
      {2200, 2200, 1.0f, "1", 2200, 1.0f, 1.0f},  {2200, 2200, 1.0f, "4.5", 2200, 1.0f, 1.0f},
      {2200, 2200, 0.0f, nullptr, 2200, 1.0f, 1.0f}, {1000, 1000, 1.25f, "", 800, 1.25f, 1.25f},
  };
  for (const Metrics &c : metrics) {
    LauncherPlatform lp{};
    launcher_platform_compute_metrics(&lp, c.w, 1000, c.pw, c.pw / 2, c.scale, c.forced);
    EXPECT_EQ(lp.logical_width, c.logical) << c.w << " " << c.pw << " " << (c.forced ? c.forced : "-");
    EXPECT_FLOAT_EQ(lp.window_ratio, c.ratio);
    EXPECT_FLOAT_EQ(lp.display_scale, c.display);
    EXPECT_EQ(lp.pixel_width, c.pw);
  }
}

}  // namespace
