// The runtime settings menu in a Dear ImGui frame: window size and columns
// per layout, value texts, mouse and keyboard on ranges and text entry in a
// window-less context, and screenshots of both layouts drawn with OpenGL
// 3.3 on a private X server.
#include "launcher/launcher_imgui/recomp_runtime_ui_imgui.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "launcher/launcher_imgui/imgui_drawn_window.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_theme.h"
#include "launcher/recomp_runtime_ui_internal.h"
#include "launcher/runtime_ui_test_host.h"
#include "support/outside_data.h"
#include "support/private_display.h"
#include "launcher/launcher_imgui/headless_imgui.h"
#include "support/test_support.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

namespace {

using testsupport::RunInputs;
using testsupport::Menu;
using testsupport::RuntimeUiHost;

// Labels for the three-way choice item, indexed by its value 0 to 2.
const char *const kModes[] = {"Off", "Tilt", "Full"};
// One item of each kind across three sections; the Input section's order (range, choice, toggle,
// text, action) gives the positions 0 to 4 that the tests use to find rows.
const RecompRuntimeUiItem kItems[] = {
    {"input.gyro_sensitivity", "Input", "Gyro sensitivity", "How far the view turns with the pad.",
     kRecompRuntimeUiRange, 25, 300, 5, nullptr, 0, nullptr},
    {"input.gyro_mode", "Input", "Gyro aiming", nullptr, kRecompRuntimeUiChoice, 0, 2, 1, kModes, 3, nullptr},
    {"input.rumble", "Input", "Rumble", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
    {"player.name", "Input", "Player name", nullptr, kRecompRuntimeUiText, 0, 0, 0, nullptr, 0, nullptr},
    {"input.calibrate", "Input", "Calibrate", nullptr, kRecompRuntimeUiAction, 0, 0, 0, nullptr, 0, nullptr},
    {"audio.volume", "Audio", "Volume", nullptr, kRecompRuntimeUiRange, 0, 100, 5, nullptr, 0, nullptr},
    {"system.quit", "System", "Quit game", nullptr, kRecompRuntimeUiAction, 0, 0, 0, nullptr, 0, nullptr},
};

// The host is filled with stored values and the one text before the menu is created, so the first
// frame already reads them.
Menu MakeMenu(RuntimeUiHost *host, uint32_t layout_flags) {
  host->values = {{"input.gyro_sensitivity", 125}, {"input.gyro_mode", 1}, {"input.rumble", 1}, {"audio.volume", 80}};
  host->texts = {{"player.name", "Ada"}};
  RecompRuntimeUiDesc d{};
  d.title = "Settings";
  d.subtitle = "Thistlemoor";
  d.items = kItems;
  // The count comes from the array itself, so adding an item needs no other change.
  d.item_count = sizeof(kItems) / sizeof(kItems[0]);
  d.theme_name = "snes";
  d.select_label = "Enter";
  d.back_label = "Esc";
  d.layout_flags = layout_flags;
  // Wire connects the description's callbacks to this host, which records the calls that TakeCalls
  // returns.
  host->Wire(&d);
  return Menu(recomp_runtime_ui_create(&d));
}

// A Dear ImGui context without a window: frames are built, not drawn.
class ImGuiFrames : public ::testing::Test {
 protected:
  // start_headless_imgui is called with no size; each Frame sets the display size itself.
  void SetUp() override {
    testsupport::start_headless_imgui();
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // With no platform backend, DisplaySize and DeltaTime are set by hand before every frame.
  static void Frame(RecompRuntimeUi *m, ImVec2 display) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = display;
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    recomp_runtime_ui_render_imgui(m);
    ImGui::Render();
  }
  // Looks up a window that was drawn in the last frame, by its name.
  static ImGuiWindow *Drawn(const char *name) { return imguitest::drawn_window(name); }
  // A click takes three frames: the mouse move, the press and the release, each read in its own
  // frame.
  static void Click(RecompRuntimeUi *m, ImVec2 display, ImVec2 at) {
    ImGuiIO &io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    Frame(m, display);
    io.AddMouseButtonEvent(0, true);
    Frame(m, display);
    io.AddMouseButtonEvent(0, false);
    Frame(m, display);
  }
  // A key press and release over two frames.
  static void Key(RecompRuntimeUi *m, ImVec2 display, ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    Frame(m, display);
    ImGui::GetIO().AddKeyEvent(key, false);
    Frame(m, display);
  }
  // The vertical middle of an item's row, found by hovering down the item
  // column (hovering makes the row under the mouse current).
  static float RowMiddle(RecompRuntimeUi *m, ImVec2 display, float x, uint64_t position) {
    // In the one-column layout there is no "##items" window, so the rows are found in "##content".
    ImGuiWindow *column = Drawn("##items");
    if (!column)
      column = Drawn("##content");
    EXPECT_NE(column, nullptr);
    if (!column)
      return 0;
    // first and last stay -1 if no hovered y selects the item; the EXPECT below reports that case.
    float first = -1, last = -1;
    // Steps down the column 2 px at a time, one frame per step.
    const uint64_t keep = m->item;
    for (float y = column->Pos.y; y < column->Pos.y + column->Size.y; y += 2) {
      // 999 matches no item, so m->item equals position after the frame only if the row under the
      // mouse made it current.
      m->item = 999;
      ImGui::GetIO().AddMousePosEvent(x, y);
      Frame(m, display);
      if (m->item == position) {
        if (first < 0)
          first = y;
        last = y;
      }
    }
    // The selection is restored so the search leaves the menu as it found it.
    m->item = keep;
    EXPECT_GE(first, 0) << "no row for item " << position;
    // The midpoint of the first and last y that hit the row; e.g. hits from 100 to 130 give 115.
    return (first + last) / 2;
  }
};

// Each case gives a display size and layout flags and expects the main window's size, its
// centring, whether the sections and items columns appear, and the sections column's width.
TEST_F(ImGuiFrames, WindowSizeAndColumnsPerLayout) {
  struct Case {
    float dw, dh;
    uint32_t flags;
    float ww, wh;
    bool two_columns;
    float sections_width;
  } cases[] = {
      {1280, 720, 0, 780, 672, true, 190},
      {600, 800, 0, 552, 680, false, 0},
      {700, 500, 0, 652, 452, true, 190},
      {660, 500, 0, 612, 452, false, 0},
      {1280, 720, kRecompRuntimeUiLayoutTouch, 1240, 680, true, 280},
      {2560, 1440, kRecompRuntimeUiLayoutTouch, 2488, 1368, true, 497},  // whole pixels
      {800, 1280, kRecompRuntimeUiLayoutTouch, 760, 1240, false, 0},
  };
  // A new host and menu for each case, so no state carries from one display size to the next.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.dw << "x" << c.dh << " flags " << c.flags);
    RuntimeUiHost host;
    Menu m = MakeMenu(&host, c.flags);
    recomp_runtime_ui_open(m.get());
    const ImVec2 display(c.dw, c.dh);
    // Two frames are drawn before the windows are measured.
    Frame(m.get(), display);
    Frame(m.get(), display);
    ImGuiWindow *w = Drawn("##recomp-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.ww);
    EXPECT_FLOAT_EQ(w->Size.y, c.wh);
    // The window is centred: e.g. a 780 px window on a 1280 px display starts at x 250.
    EXPECT_FLOAT_EQ(w->Pos.x, (c.dw - c.ww) / 2);
    EXPECT_FLOAT_EQ(w->Pos.y, (c.dh - c.wh) / 2);
    ImGuiWindow *sections = Drawn("##sections");
    EXPECT_EQ(sections != nullptr, c.two_columns);
    EXPECT_EQ(Drawn("##items") != nullptr, c.two_columns);
    EXPECT_EQ(Drawn("##content") != nullptr, !c.two_columns);
    if (sections) {
      EXPECT_NEAR(sections->Size.x, c.sections_width, 0.01f);
    }
    // Touch text is 34 to 48 pixels high, steady from frame to frame.
    const float font = w->FontWindowScale * ImGui::GetStyle().FontSizeBase;
    if (c.flags & kRecompRuntimeUiLayoutTouch)
      EXPECT_NEAR(font, std::min(std::max(0.036f * std::min(c.dw, c.dh), 34.0f), 48.0f), 0.01f);
    else
      EXPECT_FLOAT_EQ(w->FontWindowScale, 1.0f);
    // The first column is "##sections" in the two-column layout and "##content" otherwise.
    ImGuiWindow *column = sections ? sections : Drawn("##content");
    ASSERT_NE(column, nullptr);
    EXPECT_FLOAT_EQ(column->FontWindowScale, w->FontWindowScale);  // children too
  }
}

// Each case makes the host report one value, or none when unreadable, and checks the text the menu
// shows for that item.
TEST_F(ImGuiFrames, ValueTexts) {
  RuntimeUiHost host;
  Menu m = MakeMenu(&host, 0);
  // A range item with the same kind as the gyro one, for which 125 shows as "125" where the gyro
  // item shows "1.25x".
  const RecompRuntimeUiItem other_range = {"display.scale", "Display", "Scale", nullptr, kRecompRuntimeUiRange,
                                           0, 300, 1, nullptr, 0, nullptr};
  struct Case {
    const RecompRuntimeUiItem *item;
    bool readable;
    int32_t value;
    const char *want;
  } cases[] = {
      {&kItems[0], true, 125, "1.25x"},   {&kItems[0], true, 30, "0.30x"},
      {&kItems[0], false, 0, "Unavailable"}, {&other_range, true, 125, "125"},
      {&kItems[1], true, 2, "Full"},      {&kItems[1], true, 7, "Unavailable"},
      {&kItems[2], true, 1, "On"},        {&kItems[2], true, 0, "Off"},
      {&kItems[4], false, 0, "OPEN"},
  };
  // The host's values are cleared each time, so an unreadable case sees no stored value at all.
  for (const Case &c : cases) {
    // A choice value of 7 lies outside the three labels and reads "Unavailable", as does a value
    // the host cannot supply.
    host.values.clear();
    if (c.readable)
      host.values[c.item->id] = c.value;
    char out[128];
    rui::ImGuiValueText(m.get(), c.item, out, sizeof(out));
    EXPECT_STREQ(out, c.want) << c.item->id << " " << c.value;
  }
  char out[128];
  // The text item shows the host's text, and "(not set)" once the host has no text for it.
  rui::ImGuiValueText(m.get(), &kItems[3], out, sizeof(out));
  EXPECT_STREQ(out, "Ada");
  host.texts.clear();
  rui::ImGuiValueText(m.get(), &kItems[3], out, sizeof(out));
  EXPECT_STREQ(out, "(not set)");
}

// Clicks on a range row, its step buttons, a toggle row and the footer's Resume, checking the host
// calls each makes.
TEST_F(ImGuiFrames, RangeRowSelectsAndStepButtonsChange) {
  RuntimeUiHost host;
  Menu m = MakeMenu(&host, 0);
  recomp_runtime_ui_open(m.get());
  const ImVec2 display(1280, 720);
  Frame(m.get(), display);
  // Discards the calls made by opening and the first frame, so the checks below see only the
  // clicks.
  host.TakeCalls();
  ImGuiWindow *column = Drawn("##items");
  ASSERT_NE(column, nullptr);
  // 60 px into the items column is inside the row and away from the step buttons at its right end.
  const float x = column->Pos.x + 60, y = RowMiddle(m.get(), display, x, 0);
  // Clicking the first item's row enters the section and selects item 0.
  Click(m.get(), display, ImVec2(x, y));
  EXPECT_EQ(m->in_section, 1);
  EXPECT_EQ(m->item, 0u);
  EXPECT_EQ(host.TakeCalls(), "");  // a click on a range only selects it
  // The step buttons are found from the items column's right work edge: "+" 27 px and "-" 71 px
  // left of it.
  const float right = Drawn("##items")->WorkRect.Max.x;
  // One "+" step adds the range's step of 5: 125 becomes 130.
  Click(m.get(), display, ImVec2(right - 27, y));  // "+"
  EXPECT_EQ(host.TakeCalls(), "set input.gyro_sensitivity 130; changed");
  EXPECT_STREQ(m->status, "Saved");
  // Two "-" steps from 130 give 125 and then 120, each followed by a "changed" call.
  Click(m.get(), display, ImVec2(right - 71, y));  // "-"
  Click(m.get(), display, ImVec2(right - 71, y));
  EXPECT_EQ(host.TakeCalls(), "set input.gyro_sensitivity 125; changed; set input.gyro_sensitivity 120; changed");
  // A click on a toggle row flips it at once; on an action row it runs it.
  const float toggle_y = RowMiddle(m.get(), display, x, 2);
  // Rumble was stored as 1, so the click sets it to 0.
  Click(m.get(), display, ImVec2(x, toggle_y));
  EXPECT_EQ(host.TakeCalls(), "set input.rumble 0; changed");
  // The status counts down once per drawn frame.
  const int32_t before = m->status_frames;
  // One frame without input lowers status_frames by exactly one.
  Frame(m.get(), display);
  EXPECT_EQ(m->status_frames, before - 1);
  // Resume, at the right end of the footer line, closes the menu: clicks
  // up from the window's inner bottom edge find it within the footer.
  ImGuiWindow *w = Drawn("##recomp-runtime-ui");
  // The window's inner bottom edge, 24 px above its outer edge.
  const float inner_bottom = w->Pos.y + w->Size.y - 24;
  float y_hit = 0;
  // Clicks 34 px left of the right edge, moving up 3 px per try from just inside the inner bottom,
  // until the menu closes or 60 px have been searched.
  for (float fy = inner_bottom - 1; fy > inner_bottom - 60 && m->open; fy -= 3) {
    Click(m.get(), display, ImVec2(w->Pos.x + w->Size.x - 24 - 10, fy));
    y_hit = fy;
  }
  // After the search the menu must be closed, and the closing click must have come within 47 px of
  // the inner bottom edge.
  EXPECT_EQ(m->open, 0);
  EXPECT_GT(y_hit, inner_bottom - 47);  // within the footer's room
  EXPECT_EQ(host.TakeCalls(), "open 0");
}

// Edits the text item in the one-column layout: Escape drops the edit, Enter commits it, and the
// Back button then leaves the section.
TEST_F(ImGuiFrames, TextEntryEscapeAndEnter) {
  RuntimeUiHost host;
  Menu m = MakeMenu(&host, 0);
  recomp_runtime_ui_open(m.get());
  const ImVec2 display(600, 800);  // one column: enter the section first
  // The "confirm" input enters the first section before any frame is drawn.
  RunInputs(m.get(), "confirm");
  Frame(m.get(), display);
  ImGuiWindow *column = Drawn("##content");
  ASSERT_NE(column, nullptr);
  // Position 3 is the "Player name" text item.
  const float x = column->Pos.x + 60, y = RowMiddle(m.get(), display, x, 3);
  host.TakeCalls();

  // Clicking a text row starts an edit whose buffer is the stored text.
  Click(m.get(), display, ImVec2(x, y));
  ASSERT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 1);
  EXPECT_STREQ(m->text, "Ada");
  // The field asks for the keyboard in its first frame and has it in the next.
  Frame(m.get(), display);
  Frame(m.get(), display);
  // Typed characters reach the field only once it holds keyboard focus, hence the two frames
  // before.
  ImGui::GetIO().AddInputCharactersUTF8("Zed");
  Frame(m.get(), display);
  EXPECT_STREQ(m->text, "Zed");  // edited in place, not yet stored
  // Escape ends the edit with no host call, so the stored text is still "Ada".
  Key(m.get(), display, ImGuiKey_Escape);
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 0);
  EXPECT_EQ(host.TakeCalls(), "");
  EXPECT_EQ(host.texts["player.name"], "Ada");

  // A second edit starts from the stored "Ada" again, not from the dropped "Zed".
  Click(m.get(), display, ImVec2(x, y));
  ASSERT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 1);
  Frame(m.get(), display);
  Frame(m.get(), display);
  // The text arrives with the field's contents selected, so "Bea" takes the place of "Ada" rather
  // than being added to it.
  ImGui::GetIO().AddInputCharactersUTF8("Bea");  // replaces the selected text
  Frame(m.get(), display);
  // Enter commits the whole text to the host in a single call and ends text input.
  Key(m.get(), display, ImGuiKey_Enter);
  EXPECT_EQ(host.TakeCalls(), "commit player.name Bea; changed");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 0);
  EXPECT_STREQ(m->status, "Saved");

  // "< Back" leaves the section.
  ImGuiWindow *content = Drawn("##content");
  // The Back button is clicked at 34 px right and 28 px down from the content window's top-left
  // corner.
  Click(m.get(), display, ImVec2(content->Pos.x + 24 + 10, content->Pos.y + 24 + 4));
  EXPECT_EQ(m->in_section, 0);
  EXPECT_EQ(m->open, 1);
}

// A display with zero width or height draws nothing even when open with a toast; a closed menu
// draws only its toast; with no toast, or with a null menu, nothing is drawn.
TEST_F(ImGuiFrames, NothingWithoutADisplayOrWhenClosed) {
  RuntimeUiHost host;
  Menu m = MakeMenu(&host, 0);
  recomp_runtime_ui_set_toast(m.get(), "Saved", "Slot 1");
  recomp_runtime_ui_open(m.get());
  // Zero width and zero height produce no vertices.
  Frame(m.get(), ImVec2(0, 0));
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
  Frame(m.get(), ImVec2(1280, 0));
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
  Frame(m.get(), ImVec2(1280, 720));
  EXPECT_GT(ImGui::GetDrawData()->TotalVtxCount, 0);
  EXPECT_NE(Drawn("##recomp-runtime-ui-toast"), nullptr);
  // Closed: only the toast.
  recomp_runtime_ui_close(m.get());
  // After closing, the main window is gone but the toast window is still drawn.
  Frame(m.get(), ImVec2(1280, 720));
  EXPECT_EQ(Drawn("##recomp-runtime-ui"), nullptr);
  EXPECT_NE(Drawn("##recomp-runtime-ui-toast"), nullptr);
  // Passing nullptr for both texts clears the toast, so the closed menu then draws nothing.
  recomp_runtime_ui_set_toast(m.get(), nullptr, nullptr);
  Frame(m.get(), ImVec2(1280, 720));
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
  // A null menu pointer is accepted and draws nothing.
  Frame(nullptr, ImVec2(1280, 720));
  EXPECT_EQ(ImGui::GetDrawData()->TotalVtxCount, 0);
}

// A plain TEST without the fixture, so no Dear ImGui context exists.
TEST(RuntimeUiImGuiNoContext, DoesNothing) {
  RuntimeUiHost host;
  Menu m = MakeMenu(&host, 0);
  recomp_runtime_ui_open(m.get());
  // Rendering with no current context must return without closing the menu.
  ASSERT_EQ(ImGui::GetCurrentContext(), nullptr);
  recomp_runtime_ui_render_imgui(m.get());
  EXPECT_EQ(m->open, 1);
}

// [SECTION] Screenshots

class ImGuiScreenshots : public ::testing::Test {
 protected:
  // Each test gets its own X server, SDL video, a hidden OpenGL 3.3 core window and a Dear ImGui
  // context with the OpenGL3 backend.
  void SetUp() override {
    // Without Xvfb the test is reported as missing a prerequisite instead of failing.
    if (!testsupport::xvfb_installed())
      PREREQUISITE_MISSING("no Xvfb");
    // The private display is 1600 x 1200, larger than the 1280 x 800 window made below.
    xdisplay = std::make_unique<testsupport::PrivateDisplay>(1600, 1200);
    ASSERT_TRUE(xdisplay->ok()) << xdisplay->why();
    // The X and GL driver libraries keep allocations past SDL_Quit; the menu
    // itself is checked for leaks by the window-less tests.
    system_libraries = std::make_unique<testsupport::SystemLibraryAllocations>();
    // The GL attributes are set after SDL_Init and before the window and context are created,
    // which is when SDL applies them.
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    // The window stays hidden; frames are read back from the GL framebuffer, not from the screen.
    window = SDL_CreateWindow("menu", 1280, 800, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    gl = SDL_GL_CreateContext(window);
    ASSERT_NE(gl, nullptr) << SDL_GetError();
    SDL_GL_MakeCurrent(window, gl);
    ImGui::CreateContext();
    // A null IniFilename keeps Dear ImGui from reading or writing an ini file.
    ImGui::GetIO().IniFilename = nullptr;
    // The GLSL version string matches the 3.3 core context requested above.
    ASSERT_TRUE(ImGui_ImplOpenGL3_Init("#version 330 core"));
  }
  // Each release is guarded, since an ASSERT in SetUp can return before the context, GL context or
  // window exists.
  void TearDown() override {
    // The OpenGL3 backend is shut down before the context it belongs to is destroyed.
    if (ImGui::GetCurrentContext()) {
      ImGui_ImplOpenGL3_Shutdown();
      ImGui::DestroyContext();
    }
    if (gl)
      SDL_GL_DestroyContext(gl);
    if (window)
      SDL_DestroyWindow(window);
    SDL_Quit();
    // The allocation tracker is released only after SDL_Quit.
    system_libraries.reset();
  }
  // Draws a few frames over a grey game picture and saves the last one.
  std::string Shot(RecompRuntimeUi *m, ImVec2 display, const std::string &name) {
    // Three frames are drawn and only the last one is captured.
    for (int i = 0; i < 3; i++) {
      ImGuiIO &io = ImGui::GetIO();
      io.DisplaySize = display;
      io.DeltaTime = 1.0f / 60.0f;
      ImGui_ImplOpenGL3_NewFrame();
      ImGui::NewFrame();
      recomp_runtime_ui_render_imgui(m);
      ImGui::Render();
      // The viewport covers the whole 1280 x 800 window whatever the display size, and the clear
      // to grey 200 stands in for the game picture.
      glViewport(0, 0, 1280, 800);
      glClearColor(200 / 255.0f, 200 / 255.0f, 200 / 255.0f, 1.0f);
      glClear(GL_COLOR_BUFFER_BIT);
      ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    }
    // The file is made inside the fixture's temp dir.
    std::string path = dir.file(name);
    // Only the display's area is captured, from the framebuffer just drawn, before the buffers are
    // swapped.
    EXPECT_TRUE(launcher_capture_png(path.c_str(), (int)display.x, (int)display.y));
    SDL_GL_SwapWindow(window);
    return path;
  }
  // The pixel of a saved screenshot.
  static void Pixel(const std::string &path, int x, int y, int rgb[3]) {
    // stbi_load is asked for 3 channels, so pixels are packed RGB whatever the file holds.
    int w = 0, h = 0, n = 0;
    stbi_uc *px = stbi_load(path.c_str(), &w, &h, &n, 3);
    ASSERT_NE(px, nullptr) << path;
    ASSERT_LT(x, w);
    ASSERT_LT(y, h);
    // Row-major indexing: pixel (x, y) starts at (y * w + x) * 3.
    for (int i = 0; i < 3; i++)
      rgb[i] = px[((size_t)y * w + x) * 3 + i];
    stbi_image_free(px);
  }

  // Members are released by TearDown in a set order rather than left to destruction order.
  std::unique_ptr<testsupport::PrivateDisplay> xdisplay;
  std::unique_ptr<testsupport::SystemLibraryAllocations> system_libraries;
  SDL_Window *window = nullptr;
  SDL_GLContext gl = nullptr;
  testsupport::TempDir dir;
};

// Each layout is opened, entered with "confirm", given a toast and saved as a screenshot, then one
// corner pixel is checked.
TEST_F(ImGuiScreenshots, ControllerAndTouchLayouts) {
  struct Case {
    float dw, dh;
    uint32_t flags;
    const char *name;
    const char *script;
  } cases[] = {
      {1280, 720, 0, "controller-1280x720.png", "confirm"},
      {600, 800, 0, "controller-600x800.png", "confirm"},
      {1280, 720, kRecompRuntimeUiLayoutTouch, "touch-1280x720.png", "confirm"},
  };
  // A new host and menu for each layout, drawn into the same window and GL context.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeUiHost host;
    Menu m = MakeMenu(&host, c.flags);
    recomp_runtime_ui_open(m.get());
    // The script runs before any frame, so the screenshot shows the section already entered.
    RunInputs(m.get(), c.script);
    // A toast is set so each screenshot shows it along with the menu.
    recomp_runtime_ui_set_toast(m.get(), "Saved", "State written to slot 1");
    std::string path = Shot(m.get(), ImVec2(c.dw, c.dh), c.name);
    ASSERT_TRUE(testsupport::file_exists(path));
    // The backdrop: the grey game picture dimmed by 150/255 in the corner.
    int rgb[3];
    // Samples the pixel 2 px from the left and 3 px from the bottom of the captured area.
    Pixel(path, 2, (int)c.dh - 3, rgb);
    // 200 dimmed by 150/255 leaves 200 * 105 / 255 = 82 in integer arithmetic, with 2 levels of
    // tolerance per channel.
    for (int v : rgb)
      EXPECT_NEAR(v, 200 * 105 / 255, 2);
  }
}

}  // namespace
