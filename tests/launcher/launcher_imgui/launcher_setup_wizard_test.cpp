/*
 * Drives the first-run setup wizard through headless Dear ImGui frames. Each fixture test fills a
 * seed the way a build host would, lets the test adjust it, then calls Init and draws the modal.
 * It then checks the frame's text, the window widths and the LauncherModel fields. The prepare
 * step runs FakeJob on the launcher's job thread, steered by two atomics the tests flip, so it
 * succeeds, fails, or blocks until released. The free tests cover console-kind detection,
 * case-free comparison and the two-line message fitter.
 */
#include "launcher/launcher_imgui/launcher_setup_wizard.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

namespace {

using Headless = testsupport::HeadlessImGui;

// Substring check used on the whole text a drawn frame returns.
bool Has(const std::string &text, const char *what) { return text.find(what) != std::string::npos; }

// The build host's jobs as the test wants them.
std::atomic<int> g_job_mode{0};  // 0 succeed, 1 fail, 2 wait for release
// Read by FakeJob on the job thread while the test thread writes it, hence atomic; TearDown sets
// it so a blocked job can always finish.
std::atomic<bool> g_release{false};
// Reports one indeterminate progress step (fraction -1), waits in mode 2, empties the output
// string, then returns 0 with a mismatch message in mode 1 or 1 otherwise.
int FakeJob(const char *, char *out, int out_size, char *message, int message_size, RecompLauncherProgressFn progress,
            void *job) {
  if (progress)
    progress(job, -1.0f, "Generating sources… phase 1 of 3");
  // Polls every 2 ms, so a test can release the job at any frame and see the wait end promptly.
  while (g_job_mode == 2 && !g_release)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (out && out_size > 0)
    out[0] = '\0';
  // The mode is read only after the wait, so a test may switch a blocked job to failure before
  // releasing it.
  if (g_job_mode == 1) {
    snprintf(message, (size_t)message_size, "This ROM is not the expected image (SHA-256 mismatch).");
    return 0;
  }
  return 1;
}
// Toolchain-ready callbacks: Ready lets Init pass the tools page, NotReady keeps setup_step at 0.
int Ready() { return 1; }
int NotReady() { return 0; }

// Each test runs in its own temporary folder made the working folder; the model is heap-held so
// launcher_model_init works on a fresh one.
struct WizardTest : ::testing::Test {
  testsupport::TempDir dir{"setup-wizard"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  LauncherTheme theme = launcher_theme_for_key(nullptr);
  Headless ui;
  RecompLauncherCSeed seed{};
  // The native picker is reported unavailable so ROM picks open the built-in browser; the job
  // globals are reset because they outlive each test.
  void SetUp() override {
    launcher_sidecar_set_exe_dir_for_tests((dir / "exe").c_str());
    ui_pick_set_native_available_for_tests([] { return false; });
    g_job_mode = 0;
    g_release = false;
    // What the build host puts into the seed.
    seed.title = "Thistlemoor";
    seed.console_name = "SUPER NINTENDO";
    seed.setup_flow = 1;
    seed.toolchain_step = 1;
    seed.toolchain_ready_callback = Ready;
    seed.prepare_callback = FakeJob;
    seed.rebuild_callback = nullptr;
    seed.generate_step = 1;
    seed.prepare_title = "Generate C sources & rebuild";
    seed.prepare_status = "Generating sources…";
    seed.setup_button_label = "Generate & rebuild…";
    seed.setup_description = "Regenerates sources with the local corvane SDK.";
    seed.open_setup_at_start = 1;
    seed.setup_required = 1;
  }
  // Kept out of SetUp so a test can change the seed before launcher_model_init reads it.
  void Init() { launcher_model_init(m.get(), nullptr, &seed, nullptr); }
  // Releases any waiting job and spins until the job thread ends, so no job is still running when
  // the model is destroyed; then the picker and test hooks are reset.
  void TearDown() override {
    g_release = true;
    while (launcher_job_thread_active())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    builtin_picker_finish(nullptr);
    ui_pick_set_native_available_for_tests(nullptr);
    launcher_sidecar_set_exe_dir_for_tests(nullptr);
  }
  std::string Draw() {
    return ui.Frame([&] { draw_setup_wizard_modal(m.get(), theme); });
  }
  // 512 KiB of zero bytes: a file of real size whose contents these tests never inspect.
  std::string Rom(const char *name) {
    std::string path = dir / name;
    EXPECT_TRUE(testsupport::write_file(path, std::string(512 * 1024, '\0')));
    return path;
  }
};

TEST_F(WizardTest, TheSetupEditionOpensAtTheMediaStep) {
  Init();
  ASSERT_TRUE(m->setup_open);
  std::string text = Draw();
  EXPECT_TRUE(Has(text, "Setup required")) << text;
  EXPECT_TRUE(Has(text, "Thistlemoor needs a playable Super Nintendo ROM before you can launch.")) << text;
  EXPECT_TRUE(Has(text, "1. ROM image")) << text;
  EXPECT_TRUE(Has(text, "Select your Super Nintendo ROM (.sfc / .smc).")) << text;
  EXPECT_TRUE(Has(text, "Needed")) << text;
  EXPECT_TRUE(Has(text, "(none selected)")) << text;
  EXPECT_TRUE(Has(text, "2. Generate C sources & rebuild")) << text;
  EXPECT_TRUE(Has(text, "Generate & rebuild…")) << text;
  // Ready passes the toolchain step at start, yet the wizard still offers a way back to it.
  EXPECT_TRUE(Has(text, "Back")) << text;  // the toolchain step exists, passed
  EXPECT_FALSE(Has(text, "Continue to launcher")) << text;  // this setup finishes by itself
  EXPECT_FALSE(Has(text, "Build tools")) << text;
  // A second frame of the same state before the width check, as the picker test does around each
  // layout change.
  Draw();
  EXPECT_EQ(Headless::WindowWidth("First-run setup"), 640.0f);
}

TEST_F(WizardTest, ToolchainStepWhenTheToolsAreMissing) {
  seed.toolchain_ready_callback = NotReady;
  Init();
  ASSERT_EQ(m->setup_step, 0);
  std::string text = Draw();
  EXPECT_TRUE(Has(text, "Build tools")) << text;
  EXPECT_TRUE(Has(text, "[x] Download latest portable toolchain")) << text;
  EXPECT_TRUE(Has(text, "Next")) << text;
  EXPECT_FALSE(Has(text, "Setup required")) << text;
  // Unticked: the zip block with its empty file row.
  m->toolchain_download = false;
  text = Draw();
  EXPECT_TRUE(Has(text, "Toolchain zip")) << text;
  EXPECT_TRUE(Has(text, "(none selected)")) << text;
}

// One switch read by both callbacks, so readiness and the hint text change together.
bool g_tools_there = false;
int ToolsThere() { return g_tools_there ? 1 : 0; }
const char *ToolsHint() {
  return g_tools_there ? "Found: cmake 3.25.1, ninja 1.11.1, cc 12.2.0, python3 3.11.2."
                       : "Found: cmake 3.25.1.\nMissing: ninja. Install with: sudo apt-get install ninja-build";
}

// A host with nothing to download: the page names the system's tools and
// what to install, offers no pack, and Next goes on once they are there.
TEST_F(WizardTest, ToolchainStepWithTheSystemsToolsOffersNoDownload) {
  g_tools_there = false;
  seed.toolchain_from_system = 1;
  seed.toolchain_ready_callback = ToolsThere;
  seed.toolchain_hint_callback = ToolsHint;
  Init();
  ASSERT_EQ(m->setup_step, 0);
  std::string text = Draw();
  EXPECT_TRUE(Has(text, "Build tools")) << text;
  EXPECT_TRUE(Has(text, "Missing: ninja. Install with: sudo apt-get install ninja-build")) << text;
  EXPECT_TRUE(Has(text, "Check again")) << text;
  for (const char *gone : {"portable", "Download", "zip", "cmake-clang"})
    EXPECT_FALSE(Has(text, gone)) << gone << "\n" << text;
  // The missing tool does not block Next on this page.
  EXPECT_TRUE(launcher_model_can_advance_toolchain(m.get()));

  // Installed meanwhile: the model starts again with the tools found.
  g_tools_there = true;
  // A fresh init asks the callback again; with tools present it starts past the toolchain page.
  Init();
  ASSERT_EQ(m->setup_step, 1);
  m->setup_step = 0;  // the player went back to the page
  text = Draw();
  EXPECT_TRUE(Has(text, "Found: cmake 3.25.1, ninja 1.11.1, cc 12.2.0, python3 3.11.2.")) << text;
  EXPECT_TRUE(Has(text, "Next")) << text;
  // With system tools nothing is fetched: the step completes at once, moves to step 1 and sets a
  // status line.
  launcher_model_start_ensure_toolchain(m.get());
  EXPECT_EQ(m->setup_step, 1);
  EXPECT_STREQ(m->job_status, "Using this system's build tools.");
}

TEST_F(WizardTest, ThePickRunsInTheWizardsOwnBrowser) {
  Init();
  Draw();
  const char *patterns[] = {"*.sfc", "*.smc"};
  request_rom_picker(m.get(), "Select ROM", patterns, 2, "SNES ROM (.sfc .smc)", true);
  // in_wizard means the browser draws inside the wizard's window instead of a window of its own.
  ASSERT_TRUE(builtin_picker_state().open && builtin_picker_state().in_wizard);
  std::string text = Draw();
  text = Draw();
  EXPECT_TRUE(Has(text, "Built-in browser (no desktop file-picker service required)")) << text;
  EXPECT_FALSE(Has(text, "Setup required")) << text;
  // The window widens from 640 to 720 while the browser is shown.
  EXPECT_EQ(Headless::WindowWidth("First-run setup"), 720.0f);
  std::string rom = Rom("game.sfc");
  // Fills the browser's file field as if typed, then confirms it into the model's rom_path.
  snprintf(builtin_picker_state().file, sizeof(builtin_picker_state().file), "%s", rom.c_str());
  ASSERT_TRUE(builtin_picker_confirm());
  EXPECT_STREQ(m->rom_path, rom.c_str());
  Draw();
  text = Draw();
  EXPECT_TRUE(Has(text, "Setup required")) << text;
  EXPECT_TRUE(Has(text, "OK")) << text;
  EXPECT_EQ(Headless::WindowWidth("First-run setup"), 640.0f);
}

TEST_F(WizardTest, ProgressWhileTheJobRunsThenTheErrorBackOnTheMediaStep) {
  Init();
  launcher_model_set_rom(m.get(), Rom("wrong.sfc").c_str());
  // Keeps the job waiting so the progress window can be inspected while it runs.
  g_job_mode = 2;
  launcher_model_start_prepare_disc(m.get(), m->rom_path);
  ASSERT_TRUE(m->job_running);
  std::string text;
  // Up to 200 frames about 2 ms apart, stopping once the job's progress text has reached the
  // window.
  for (int i = 0; i < 200 && !Has(text, "phase 1 of 3"); i++) {
    text = Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE(Has(text, "Generate & rebuild…")) << text;  // no job title: the button's text
  EXPECT_TRUE(Has(text, "Please wait — Thistlemoor is working. Do not close this window.")) << text;
  EXPECT_TRUE(Has(text, "Generating sources… phase 1 of 3")) << text;
  EXPECT_FALSE(Has(text, "Setup required")) << text;
  EXPECT_EQ(Headless::WindowWidth("Setup progress"), 480.0f);
  // The indeterminate bar moves from frame to frame.
  float before = m->job_phase;
  Draw();
  EXPECT_NE(m->job_phase, before);
  // Failure is chosen before the release so the waiting job returns 0 with its message.
  g_job_mode = 1;
  g_release = true;
  for (int i = 0; i < 500 && m->job_running; i++) {
    Draw();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_FALSE(m->job_running);
  // A failed job returns to the media step with the wizard still open and the job's message shown.
  EXPECT_TRUE(m->setup_open);
  text = Draw();
  text = Draw();
  EXPECT_TRUE(Has(text, "Setup required")) << text;
  EXPECT_TRUE(Has(text, "This ROM is not the expected image (SHA-256 mismatch).")) << text;
}

TEST_F(WizardTest, UnreadableGameFileKeepsGenerateOffAndSelfFinishingWaitsForTheRelaunch) {
  Init();
  std::string rom = Rom("game.sfc");
  launcher_model_set_rom(m.get(), rom.c_str());
  // A size text of exactly "--" marks the file as unreadable, so the ROM stays Needed.
  snprintf(m->rom_size_text, sizeof(m->rom_size_text), "--");
  std::string text = Draw();
  EXPECT_TRUE(Has(text, "Needed")) << text;
  // An empty path starts no job.
  launcher_model_start_prepare_disc(m.get(), "");  // what a press would do with no path; nothing starts
  EXPECT_FALSE(m->job_running);
  // Only "--" itself counts as unreadable; "--x" is read as a size.
  snprintf(m->rom_size_text, sizeof(m->rom_size_text), "--x");  // two dashes and more: readable
  text = Draw();
  EXPECT_FALSE(Has(text, "Needed")) << text;
  // Generation done and a relaunch pending: the wizard stays.
  m->setup_generated = true;
  m->action = 3;
  Draw();
  EXPECT_TRUE(m->setup_open);
  m->action = 0;
  Draw();
  EXPECT_FALSE(m->setup_open);
}

// "pSx and SNES" gives PlayStation, so a PlayStation name wins over a Super Nintendo one; empty
// and null names give kSetupOther.
TEST(SetupWizard, ConsoleKindsAndCaseFreeEquality) {
  struct Case {
    const char *name;
    SetupConsoleKind kind;
  } cases[] = {
      {"SUPER NINTENDO", kSetupSnes}, {"snes", kSetupSnes},         {"PlayStation", kSetupPsx},
      {"Sony PS1", kSetupPsx},        {"pSx and SNES", kSetupPsx}, {"Game Boy Advance", kSetupGba},
      {"GBA", kSetupGba},             {"Genesis", kSetupOther},    {"", kSetupOther},
      {nullptr, kSetupOther},
  };
  for (const Case &c : cases)
    EXPECT_EQ(setup_console_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
  // Case-free equality of whole strings: a prefix is unequal and a null side is never equal.
  EXPECT_TRUE(lps_streq_ci(".BIN", ".bin"));
  EXPECT_TRUE(lps_streq_ci("", ""));
  EXPECT_FALSE(lps_streq_ci(".bin", ".bi"));
  EXPECT_FALSE(lps_streq_ci(".bin", nullptr));
}

// Whether the text is whole UTF-8 (no sequence cut short).
bool WholeUtf8(const std::string &s) {
  // The lead byte gives the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
  // four; anything else, a stray 10xxxxxx included, fails. An em dash E2 80 94 has lead E2 (three
  // bytes) and two 10xxxxxx followers.
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!n || i + n > s.size())
      return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80)
        return false;
    i += n;
  }
  return true;
}

TEST(SetupWizard, ProgressMessageIsCutToTwoLinesWithAnEllipsis) {
  Headless ui;
  ui.Frame([] {
    // Two line heights plus 1 px of slack for rounding in the measured height.
    const float wrap = 300.0f, limit = 2.0f * ImGui::GetTextLineHeight() + 1.0f;
    // Job texts are at most 255 bytes of whole characters.
    auto fill = [](const char *piece) {
      std::string s;
      // Repeats the piece while the total stays within 255 bytes; "compiling bank " is 15 bytes,
      // so 17 copies give exactly 255.
      while (s.size() + strlen(piece) <= 255)
        s += piece;
      return s;
    };
    std::string words = fill("compiling bank "), umlauts = fill("Übersetzungsdatei "), dashes = fill("—"),
                mixed = fill("a—ü€😀");
    struct Case {
      const char *what;
      std::string message;
      bool cut;
    } cases[] = {
        {"short", "Generating sources…", false},
        {"exactly the empty text", "", false},
        {"words", words, true},
        {"two-byte letters", umlauts, true},
        {"three-byte dashes without spaces", dashes, true},
        {"mixed widths with four-byte emoji", mixed, true},
    };
    for (const Case &c : cases) {
      SCOPED_TRACE(c.what);
      // Room for a 255-byte prefix, the 3-byte ellipsis and the terminator.
      char out[260];
      const std::string &in = c.message;
      setup_fit_message(in.c_str(), wrap, limit, out, sizeof(out));
      std::string got = out;
      EXPECT_LE(ImGui::CalcTextSize(out, nullptr, false, wrap).y, limit);
      EXPECT_TRUE(WholeUtf8(got)) << got;
      if (!c.cut) {
        EXPECT_EQ(got, in);
        continue;
      }
      ASSERT_GE(got.size(), 3u);
      // The ellipsis "…" is three bytes in UTF-8, hence the last three bytes.
      EXPECT_EQ(got.substr(got.size() - 3), "…");
      std::string prefix = got.substr(0, got.size() - 3);
      EXPECT_EQ(in.compare(0, prefix.size(), prefix), 0);
      // One more whole character would not fit (the prefix is the longest).
      size_t next = prefix.size() + 1;
      while (next < in.size() && ((unsigned char)in[next] & 0xC0) == 0x80)
        next++;
      std::string longer = in.substr(0, next) + "…";
      // Proves the prefix is the longest one that still fits in two lines.
      EXPECT_GT(ImGui::CalcTextSize(longer.c_str(), nullptr, false, wrap).y, limit);
    }
  });
}

}  // namespace
