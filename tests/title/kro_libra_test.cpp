// The slang presenter with the stand-in shader runtime (tests/title/libra):
// where the library is looked for and what counts as present, the log file,
// the Vulkan debug switch, and the OpenGL and Vulkan paths on real windows.
// The window checks run in a child of the test program on an X server of
// their own (see KroLibraChild below).
#include "support/outside_data.h"
#include "title/kro_libra.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <SDL3/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "host/config.h"
#include "host/opengl_test_util.h"
#include "host/renderer.h"
#include "host/renderer_opengl.h"
#include "title/libra/test_librashader.h"

namespace {

using namespace gltest;
namespace fs = std::filesystem;

// A variant of the stand-in library: "ok", "abi1" or "chainerror".
std::string variant(const char *name) { return std::string(CORVANE_LIBRA_DIR) + "/" + name + "/librashader.so"; }

void put_library(const std::string &folder, const char *name) {
  fs::create_directories(folder);
  fs::copy_file(variant(name), folder + "/librashader.so", fs::copy_options::overwrite_existing);
}

bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }

// The counters of the library loaded from `path` (it must be loaded).
const StubCounts *stub_counts(const std::string &path) {
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return nullptr;
  auto get = reinterpret_cast<const StubCounts *(*)(void)>(dlsym(h, "kro_stub_counts"));
  dlclose(h);
  return get ? get() : nullptr;
}

class KroLibraLoad : public testing::Test {
 protected:
  void TearDown() override { KroLibra_ResetForTests(nullptr); }
  TempDir dir;
};

// Only the install's own folder and its "shaders" folder count, the first
// library that loads decides, and an ABI other than 2 is no library.
TEST_F(KroLibraLoad, LooksOnlyBesideTheProgramAndInItsShadersFolder) {
  struct Case {
    const char *name;
    const char *beside, *in_shaders, *in_parent;
    bool available;
    const char *loaded;  // the folder-relative path logged as loaded
  } cases[] = {
      {"nothing", nullptr, nullptr, nullptr, false, nullptr},
      {"beside", "ok", nullptr, nullptr, true, "librashader.so"},
      {"in shaders", nullptr, "ok", nullptr, true, "shaders/librashader.so"},
      {"abi 1", "abi1", nullptr, nullptr, false, "librashader.so"},
      {"abi 1 first", "abi1", "ok", nullptr, false, "librashader.so"},
      {"parent folder only", nullptr, nullptr, "ok", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string root = dir / c.name, app = root + "/app";
    fs::create_directories(app);
    if (c.beside) put_library(app, c.beside);
    if (c.in_shaders) put_library(app + "/shaders", c.in_shaders);
    if (c.in_parent) {
      put_library(root, c.in_parent);
      put_library(root + "/shaders", c.in_parent);
    }
    KroLibra_ResetForTests(app.c_str());
    EXPECT_EQ(KroLibra_Available(), c.available);
    std::string log = read_file(app + "/librashader.log");
    EXPECT_EQ(KroLibra_Available(), c.available) << "the second answer is the first";
    EXPECT_EQ(read_file(app + "/librashader.log"), log) << "and it loads nothing again";
    EXPECT_TRUE(std::regex_search(log, std::regex("^Thistlemoor Corvane shader log \\(SDL \\d+\\.\\d+\\.\\d+\\)\n")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("\n\\[ *\\d+\\.\\d{3}\\] librashader")));
    if (c.loaded) {
      EXPECT_TRUE(contains(log, "librashader: loaded " + app + "/" + c.loaded + "\n")) << log;
    } else {
      EXPECT_TRUE(contains(log, "librashader: " + app + "/librashader.so not loaded (")) << log;
      EXPECT_TRUE(contains(log, "librashader: " + app + "/shaders/librashader.so not loaded (")) << log;
      EXPECT_TRUE(contains(log, "No such file")) << "dlerror's text: " << log;
    }
    if (c.available) {
      EXPECT_TRUE(contains(log, "librashader API version 1\n")) << log;
      EXPECT_FALSE(contains(log, "missing")) << "all 44 names resolve: " << log;
    } else {
      EXPECT_TRUE(contains(log, "librashader not found: slang presets unavailable\n")) << log;
    }
  }
}

TEST_F(KroLibraLoad, WantedPresetAndOutcomeAreReadOnce) {
  KroLibra_ResetForTests(dir.path.c_str());
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  KroLibra_SetPreset("shaders/slang/a.slangp");
  EXPECT_STREQ(KroLibra_Preset(), "shaders/slang/a.slangp");
  KroLibra_SetPreset("");
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  KroLibra_SetPreset(nullptr);
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  char text[8] = "x";
  EXPECT_EQ(KroLibra_Poll(text, sizeof text), 0);
  EXPECT_STREQ(text, "x") << "nothing new leaves the buffer alone";
  // No renderer: the back end is none, and the query logs the renderer once.
  EXPECT_EQ(KroLibra_Backend(), 0);
  EXPECT_EQ(KroLibra_Backend(), 0);
  std::string log = read_file(dir / "librashader.log");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
  EXPECT_TRUE(contains(log, "presenter: SDL renderer '(none)'\n")) << log;
}

// KRO_VK_DEBUG asks SDL for validation and copies SDL's log lines into the
// log file; "0" and empty leave both alone.
TEST_F(KroLibraLoad, VulkanDebugSwitch) {
  struct Case {
    const char *value;
    bool on;
  } cases[] = {{"1", true}, {"yes", true}, {"0", false}, {"0x", false}, {"", false}, {nullptr, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(unset)");
    std::string folder = dir / (std::string("v") + (c.value ? c.value : "unset"));
    fs::create_directories(folder);
    if (c.value) setenv("KRO_VK_DEBUG", c.value, 1);
    else unsetenv("KRO_VK_DEBUG");
    SDL_ResetHint(SDL_HINT_RENDER_VULKAN_DEBUG);
    KroLibra_ResetForTests(folder.c_str());
    KroLibra_Install();
    KroLibra_Log("after install");
    SDL_Log("probe from SDL");
    const char *hint = SDL_GetHint(SDL_HINT_RENDER_VULKAN_DEBUG);
    std::string log = read_file(folder + "/librashader.log");
    char sdl_line[64];
    snprintf(sdl_line, sizeof sdl_line, "[sdl %d/%d] probe from SDL\n", (int)SDL_LOG_CATEGORY_APPLICATION,
             (int)SDL_LOG_PRIORITY_INFO);
    if (c.on) {
      EXPECT_STREQ(hint, "1");
      EXPECT_TRUE(contains(log, "KRO_VK_DEBUG: requesting Vulkan validation from SDL\n")) << log;
      EXPECT_TRUE(contains(log, sdl_line)) << log;
    } else {
      EXPECT_EQ(hint, nullptr);
      EXPECT_FALSE(contains(log, "KRO_VK_DEBUG")) << log;
      EXPECT_FALSE(contains(log, "[sdl ")) << log;
    }
    KroLibra_ResetForTests(nullptr);
  }
  unsetenv("KRO_VK_DEBUG");
  SDL_ResetHint(SDL_HINT_RENDER_VULKAN_DEBUG);
  // The hooks go back to the renderers' defaults for the other tests.
  OpenGLRenderer_SetPostHook(nullptr);
  corvane_sdl_set_present_hook(nullptr);
}

// [SECTION] Window checks (in the child)

constexpr uint8_t kMagenta[3] = {255, 0, 255};

void magenta(const uint8_t *, int, int, uint8_t *out) { memcpy(out, kMagenta, 3); }

uint32_t colour(int x, int y) {
  return 0xFF000000u | (uint32_t)((x * 37) & 0xFF) << 16 | (uint32_t)((y * 53) & 0xFF) << 8 |
         (uint32_t)((x * y) & 0x7F);
}

Rgb host_picture(int w, int h) {
  Rgb pic;
  pic.w = w;
  pic.h = h;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint32_t c = colour(x, y);
      pic.px.push_back((uint8_t)(c >> 16));
      pic.px.push_back((uint8_t)(c >> 8));
      pic.px.push_back((uint8_t)c);
    }
  return pic;
}

const char *child_kind() { return getenv("CORVANE_TEST_LIBRA_CHILD"); }

// Shared by the OpenGL and the Vulkan checks: a scratch folder with a preset
// file and the library variants, each in a folder of its own.
class LibraWindow : public testing::Test {
 protected:
  static void make_folders() {
    dir_ = new TempDir;
    write_file(*dir_ / "crt.slangp", "shaders = 1\n");
    for (const char *v : {"ok", "abi1", "chainerror"}) put_library(*dir_ / v, v);
    fs::create_directories(*dir_ / "none");
  }
  static std::string folder(const char *v) { return *dir_ / v; }
  static std::string preset() { return *dir_ / "crt.slangp"; }
  static std::string log(const char *v) { return read_file(folder(v) + "/librashader.log"); }
  static const StubCounts *counts(const char *v) { return stub_counts(folder(v) + "/librashader.so"); }
  static void use(const char *v) {
    KroLibra_ResetForTests(folder(v).c_str());
    KroLibra_Install();
  }
  static std::string poll() {
    char text[300];
    int r = KroLibra_Poll(text, sizeof text);
    return r == 0 ? "0" : (r > 0 ? "+" : "-") + std::string(text);
  }
  static inline TempDir *dir_ = nullptr;
};

// [SECTION] OpenGL

class KroLibraGl : public LibraWindow {
 protected:
  static bool child() { return child_kind() && !strcmp(child_kind(), "gl"); }
  static void SetUpTestSuite() {
    if (!child()) return;
    make_folders();
    setenv("CORVANE_GL_SHOT", (*dir_ / "p").c_str(), 1);
    setenv("CORVANE_GL_SHOT_FRAME", "1", 1);
    setenv("CORVANE_GL_SHOT_COUNT", "100000", 1);
    ok_ = SDL_Init(SDL_INIT_VIDEO);
    if (!ok_) return;
    OpenGLRenderer_Create(&funcs_);
    window_ = SDL_CreateWindow("corvane libra gl", 320, 224, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE);
    g_config = {};
    g_config.display_aspect = 1;  // square pixels: 256 x 224 sits in the middle of 320 x 224
    ok_ = window_ && funcs_.Init(window_);
  }
  static void TearDownTestSuite() {
    if (!child()) return;
    for (const char *name : {"CORVANE_GL_SHOT", "CORVANE_GL_SHOT_FRAME", "CORVANE_GL_SHOT_COUNT"}) unsetenv(name);
  }
  void SetUp() override {
    if (!child()) GTEST_SKIP() << "runs in KroLibraChild";
    ASSERT_TRUE(ok_) << SDL_GetError();
  }
  void TearDown() override {
    if (child()) KroLibra_ResetForTests(nullptr);
  }
  // Presents one w x h picture and reads the window back.
  static Rgb present(int w, int h) {
    uint32_t *px = nullptr;
    int pitch = 0;
    funcs_.BeginDraw(w, h, &px, &pitch);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[y * (pitch / 4) + x] = colour(x, y);
    funcs_.EndDraw();
    Rgb out;
    char name[32];
    snprintf(name, sizeof name, "p.%05u.ppm", ++presented_);
    load_ppm(*dir_ / name, &out);
    return out;
  }
  // The picture's rectangle in the window.
  static void rect(const Rgb &win, int w, int h, int r[4]) { RendererAspectFit(w, h, win.w, win.h, r); }
  static void expect_plain(const Rgb &win, int w, int h) {
    int r[4];
    rect(win, w, h, r);
    Compare c = compare_window(win, host_picture(w, h), r[0], r[1], r[2], r[3], same_colour);
    EXPECT_GT(c.checked, 1000);
    EXPECT_EQ(c.inside_bad, 0);
    EXPECT_EQ(c.outside_bad, 0);
  }
  static void expect_shaded(const Rgb &win, int w, int h) {
    int r[4];
    rect(win, w, h, r);
    Compare c = compare_window(win, host_picture(w, h), r[0], r[1], r[2], r[3], magenta);
    EXPECT_GT(c.checked, 1000);
    EXPECT_EQ(c.inside_bad, 0) << "the chain's colour fills the picture rectangle";
    EXPECT_EQ(c.outside_bad, 0) << "and nothing else";
  }
  static inline RendererFuncs funcs_{};
  static inline SDL_Window *window_ = nullptr;
  static inline bool ok_ = false;
  static inline unsigned presented_ = 0;
};

TEST_F(KroLibraGl, WithoutTheLibraryTheWantedPresetFailsAndThePictureStays) {
  use("none");
  EXPECT_EQ(KroLibra_Backend(), 1);
  KroLibra_SetPreset(preset().c_str());
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "-librashader.so not found");
  EXPECT_EQ(KroLibra_Preset(), nullptr) << "nothing is retried";
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "0");
  EXPECT_TRUE(contains(log("none"), "librashader not found: slang presets unavailable")) << log("none");
  // An ABI-1 library is no library.
  use("abi1");
  KroLibra_SetPreset(preset().c_str());
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "-librashader.so not found");
}

TEST_F(KroLibraGl, TheChainDrawsThePictureUntilThePresetIsCleared) {
  use("ok");
  KroLibra_SetPreset(preset().c_str());
  expect_shaded(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "+running (OpenGL)");
  const StubCounts *n = counts("ok");
  ASSERT_NE(n, nullptr);
  int created = n->chains_created, freed = n->chains_freed;
  EXPECT_EQ(n->last_frame_count, 0u);
  EXPECT_EQ(n->last_in_w, 256u);
  EXPECT_EQ(n->last_in_h, 224u);
  EXPECT_EQ(n->last_out_w, 256u) << "the output is the picture rectangle";
  EXPECT_EQ(n->last_out_h, 224u);
  EXPECT_EQ(n->presets_created, n->presets_freed) << "the chain consumed the preset";

  expect_shaded(present(256, 224), 256, 224);
  EXPECT_EQ(n->last_frame_count, 1u);
  EXPECT_EQ(poll(), "0");

  // The same preset again builds a new chain, and the counter restarts.
  KroLibra_SetPreset(preset().c_str());
  expect_shaded(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "+running (OpenGL)");
  EXPECT_EQ(n->chains_created, created + 1);
  EXPECT_EQ(n->chains_freed, freed + 1);
  EXPECT_EQ(n->last_frame_count, 0u);

  // A bigger window: a bigger output texture, the same chain.
  SDL_SetWindowSize(window_, 400, 300);
  SDL_SyncWindow(window_);
  Rgb big = present(256, 224);
  ASSERT_EQ(big.w, 400);
  expect_shaded(big, 256, 224);
  int r[4];
  rect(big, 256, 224, r);
  EXPECT_EQ(n->last_out_w, (uint32_t)r[2]);
  EXPECT_EQ(n->last_out_h, (uint32_t)r[3]);
  EXPECT_EQ(n->chains_created, created + 1);

  // An empty preset frees the chain; the renderer draws as before.
  KroLibra_SetPreset("");
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(n->chains_freed, freed + 2);
  EXPECT_EQ(poll(), "0");
  SDL_SetWindowSize(window_, 320, 224);
  SDL_SyncWindow(window_);
  std::string l = log("ok");
  EXPECT_TRUE(contains(l, "librashader: loaded " + folder("ok") + "/librashader.so")) << l;
}

TEST_F(KroLibraGl, LibraryErrorsNameTheirStageAndLeaveThePictureAlone) {
  use("ok");
  std::string missing = *dir_ / "missing.slangp";
  KroLibra_SetPreset(missing.c_str());
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "-preset: cannot read " + missing);
  EXPECT_TRUE(contains(log("ok"), "ERROR preset: cannot read " + missing + " (librashader errno 1) preset=" +
                                      missing + "\n"))
      << log("ok");
  EXPECT_EQ(KroLibra_Preset(), nullptr);

  use("chainerror");
  KroLibra_SetPreset(preset().c_str());
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "-OpenGL chain: stub chain refused");
  EXPECT_TRUE(contains(log("chainerror"), "ERROR OpenGL chain: stub chain refused (librashader errno 3) preset=" +
                                              preset() + "\n"))
      << log("chainerror");
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  expect_plain(present(256, 224), 256, 224);
  EXPECT_EQ(poll(), "0") << "a failed preset is not retried";
}

// [SECTION] Vulkan

// SDL's 2D renderer on its vulkan driver (Mesa's software Vulkan under
// Xvfb); the window is read back from the X server.
class KroLibraVk : public LibraWindow {
 protected:
  static bool child() { return child_kind() && !strcmp(child_kind(), "vk"); }
  static void SetUpTestSuite() {
    if (!child()) return;
    make_folders();
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "vulkan");
    ok_ = SDL_Init(SDL_INIT_VIDEO);
    if (!ok_) return;
    window_ = SDL_CreateWindow("corvane libra vk", 320, 224, SDL_WINDOW_RESIZABLE);
    g_config = {};
    g_config.display_aspect = 1;
    g_renderer_funcs = kSdlRendererFuncs;
    ok_ = window_ && g_renderer_funcs.Init(window_);
    if (ok_) wait_shown();
  }
  // A new window shows nothing for a moment: present until the X server
  // has a picture (at most twenty seconds: a loaded machine is slow).
  static void wait_shown() {
    for (int i = 0; i < 400; i++) {
      Rgb win = present(256, 224);
      for (uint8_t v : win.px)
        if (v) return;
      SDL_Delay(50);
    }
  }
  void SetUp() override {
    if (!child()) GTEST_SKIP() << "runs in KroLibraChild";
    ASSERT_TRUE(ok_) << SDL_GetError();
  }
  void TearDown() override {
    if (child()) KroLibra_ResetForTests(nullptr);
  }
  static void draw(int w, int h) {
    uint32_t *px = nullptr;
    int pitch = 0;
    g_renderer_funcs.BeginDraw(w, h, &px, &pitch);
    ASSERT_NE(px, nullptr);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) px[y * (pitch / 4) + x] = colour(x, y);
    g_renderer_funcs.EndDraw();
  }
  // Presents a picture twice (the X server shows a Vulkan picture one
  // presentation late) and grabs the window from the X server.
  static Rgb present(int w, int h) {
    draw(w, h);
    draw(w, h);
    SDL_SyncWindow(window_);
    std::string shot = *dir_ / ("x" + std::to_string(++presented_) + ".ppm");
    std::string cmd = "import -window root -crop " + std::to_string(win_w()) + "x" + std::to_string(win_h()) +
                      "+0+0 -depth 8 ppm:" + shot + " 2>/dev/null";
    Rgb out;
    int x = 0, y = 0;
    SDL_GetWindowPosition(window_, &x, &y);
    if (x != 0 || y != 0) SDL_SetWindowPosition(window_, 0, 0);
    if (system(cmd.c_str()) != 0 || !load_ppm(shot, &out)) out = Rgb{};
    return out;
  }
  static int win_w() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return w;
  }
  static int win_h() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    return h;
  }
  // Inside the picture rectangle the chain's colour (or the frame),
  // outside black unless told not to look.
  static void expect(const Rgb &win, int w, int h, bool shaded, bool outside = true) {
    SCOPED_TRACE("capture " + std::to_string(presented_));
    ASSERT_EQ(win.w, win_w());
    int r[4];
    RendererAspectFit(w, h, win.w, win.h, r);
    Compare c = compare_window(win, host_picture(w, h), r[0], r[1], r[2], r[3], shaded ? magenta : same_colour);
    EXPECT_GT(c.checked, 1000);
    EXPECT_EQ(c.inside_bad, 0);
    if (outside) {
      EXPECT_EQ(c.outside_bad, 0);
    }
  }
  static inline SDL_Window *window_ = nullptr;
  static inline bool ok_ = false;
  static inline unsigned presented_ = 0;
};

TEST_F(KroLibraVk, TheChainKeepsRunningAcrossFrameAndWindowSizes) {
  use("ok");
  EXPECT_EQ(KroLibra_Backend(), 2);
  KroLibra_SetPreset(preset().c_str());
  expect(present(256, 224), 256, 224, true);
  EXPECT_EQ(poll(), "+running (Vulkan)");
  std::string l = log("ok");
  EXPECT_TRUE(contains(l, "presenter: SDL renderer 'vulkan'")) << l;
  EXPECT_TRUE(contains(l, "Vulkan device: ")) << l;
  EXPECT_TRUE(contains(l, "Vulkan shader path ready\n")) << l;
  EXPECT_TRUE(contains(l, "Vulkan: creating filter chain for " + preset() + "\n")) << l;
  EXPECT_TRUE(contains(l, "Vulkan: filter chain running\n")) << l;
  const StubCounts *n = counts("ok");
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->chains_created, 1);
  EXPECT_EQ(n->last_in_w, 256u);
  EXPECT_EQ(n->last_out_w, 256u);
  KroLibraVkStats s = KroLibra_VkStats();
  EXPECT_EQ(s.binds, 1u);
  EXPECT_EQ(s.staging_buffers, 1u);
  EXPECT_EQ(s.input_images, 1u);
  EXPECT_EQ(s.output_images, 1u);

  // The same sizes keep everything.
  expect(present(256, 224), 256, 224, true);
  EXPECT_EQ(n->last_frame_count, 3u) << "two pictures each";
  KroLibraVkStats same = KroLibra_VkStats();
  EXPECT_EQ(same.staging_buffers, 1u);
  EXPECT_EQ(same.input_images, 1u);
  EXPECT_EQ(same.output_images, 1u);

  // A widescreen frame: a bigger staging buffer and input image, same chain.
  g_config.ignore_aspect_ratio = 1;  // the picture keeps the window's size
  expect(present(342, 224), 342, 224, true);
  KroLibraVkStats wide = KroLibra_VkStats();
  EXPECT_EQ(wide.staging_buffers, 2u);
  EXPECT_EQ(wide.input_images, 2u);
  EXPECT_EQ(n->last_in_w, 342u);
  EXPECT_EQ(n->chains_created, 1);

  // A window resize: a new output image, same chain and input.
  SDL_SetWindowSize(window_, 400, 300);
  SDL_SyncWindow(window_);
  expect(present(342, 224), 342, 224, true);
  KroLibraVkStats resized = KroLibra_VkStats();
  EXPECT_EQ(resized.output_images, wide.output_images + 1);
  EXPECT_EQ(resized.input_images, 2u);
  EXPECT_EQ(n->last_out_w, 400u);
  EXPECT_EQ(n->last_out_h, 300u);
  EXPECT_EQ(n->chains_created, 1);
  EXPECT_EQ(poll(), "0");

  // An empty preset: the renderer's own picture, alpha or not.
  KroLibra_SetPreset(nullptr);
  expect(present(342, 224), 342, 224, false);
  EXPECT_EQ(n->chains_freed, 1);
  g_config.ignore_aspect_ratio = 0;
  SDL_SetWindowSize(window_, 320, 224);
  SDL_SyncWindow(window_);
}

// A new renderer, even at the address of the old one, gets a new record and
// a new chain: the old device's objects went with the old renderer.
TEST_F(KroLibraVk, ANewRendererIsBoundAfresh) {
  use("ok");
  KroLibra_SetPreset(preset().c_str());
  expect(present(256, 224), 256, 224, true);
  EXPECT_EQ(poll(), "+running (Vulkan)");
  const StubCounts *n = counts("ok");
  ASSERT_NE(n, nullptr);
  int created = n->chains_created;
  g_renderer_funcs.Destroy();
  ASSERT_TRUE(g_renderer_funcs.Init(window_)) << SDL_GetError();
  expect(present(256, 224), 256, 224, true);
  EXPECT_EQ(KroLibra_VkStats().binds, 2u);
  EXPECT_EQ(n->chains_created, created + 1);
  EXPECT_EQ(poll(), "+running (Vulkan)");
}

TEST_F(KroLibraVk, ChainErrorsAndAMissingLibraryLeaveThePictureAlone) {
  use("chainerror");
  KroLibra_SetPreset(preset().c_str());
  expect(present(256, 224), 256, 224, false);
  EXPECT_EQ(poll(), "-Vulkan chain: stub chain refused");
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  use("none");
  KroLibra_SetPreset(preset().c_str());
  expect(present(256, 224), 256, 224, false);
  EXPECT_EQ(poll(), "-librashader.so not found");
}

// SDL's software renderer has no Vulkan device to borrow.
TEST_F(KroLibraVk, TheSoftwareRendererHasNoVulkanHandles) {
  // A window of its own: SDL made the first one a Vulkan window.
  g_renderer_funcs.Destroy();
  SDL_DestroyWindow(window_);
  g_config.output_method = 1;
  window_ = SDL_CreateWindow("corvane libra software", 320, 224, 0);
  ASSERT_NE(window_, nullptr) << SDL_GetError();
  ASSERT_TRUE(g_renderer_funcs.Init(window_)) << SDL_GetError();
  wait_shown();
  use("ok");
  EXPECT_EQ(KroLibra_Backend(), 0);
  KroLibra_SetPreset(preset().c_str());
  // A window that follows a Vulkan one keeps a few stray pixels of the X
  // server's in its bars for a while; the picture is what counts here.
  expect(present(256, 224), 256, 224, false, false);
  EXPECT_EQ(poll(), "-Vulkan renderer handles unavailable");
  EXPECT_EQ(KroLibra_Preset(), nullptr);
  std::string l = log("ok");
  EXPECT_TRUE(contains(l, "presenter: SDL renderer 'software'")) << l;
  EXPECT_TRUE(contains(l, "Vulkan renderer handles unavailable (instance=")) << l;
  expect(present(256, 224), 256, 224, false, false);
  EXPECT_EQ(poll(), "0");
}

// [SECTION] The child runs

TEST(KroLibraChild, TheWindowChecksPassOnTheirOwnDisplay) {
  if (!have_display()) PREREQUISITE_MISSING("no X display");
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof(self) - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  struct Run {
    const char *kind, *filter, *passed;
  } runs[] = {{"gl", "--gtest_filter=KroLibraGl.*", "[  PASSED  ] 3 tests."},
               {"vk", "--gtest_filter=KroLibraVk.*", "[  PASSED  ] 4 tests."}};
  for (const Run &run_ : runs) {
    SCOPED_TRACE(run_.kind);
    PrivateDisplay display;
    auto env = display_environment(display);
    platform_env_set(&env, "CORVANE_TEST_LIBRA_CHILD", run_.kind);
    RunResult r = run(self, {run_.filter}, "", -1, env);
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, run_.passed)) << r.out;
    EXPECT_FALSE(contains(r.out, "SKIPPED")) << r.out;
  }
}

}  // namespace
