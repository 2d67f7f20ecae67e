// The runtime settings menu model and the standard menu, driven by scripted
// inputs through the recording test host.
#include "launcher/recomp_runtime_ui.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/recomp_runtime_ui_internal.h"
#include "launcher/runtime_ui_test_host.h"

namespace {

using testsupport::RunInputs;
using testsupport::Menu;
using testsupport::RuntimeUiHost;

// Joins the menu's section names with commas, in the menu's own order.
std::string Sections(const RecompRuntimeUi *m) {
  std::string s;
  for (uint64_t i = 0; i < m->section_count; i++)
    s += (i ? "," : "") + std::string(m->sections[i]);
  return s;
}

// Joins the item labels of the menu's built item list, writing a null label as empty.
std::string Labels(const RecompRuntimeUi *m) {
  std::string s;
  for (uint64_t i = 0; i < m->desc.item_count; i++)
    s += (i ? "," : "") + std::string(m->desc.items[i].label ? m->desc.items[i].label : "");
  return s;
}

// "range 0..100/10", "toggle", "action", "choice Native=0,Fit=2".
std::string Describe(const RecompRuntimeUiItem &it) {
  switch (it.kind) {
    case kRecompRuntimeUiToggle:
      return "toggle " + std::to_string(it.minimum) + ".." + std::to_string(it.maximum);
    case kRecompRuntimeUiRange:
      return "range " + std::to_string(it.minimum) + ".." + std::to_string(it.maximum) + "/" + std::to_string(it.step);
    case kRecompRuntimeUiAction:
      return "action";
    case kRecompRuntimeUiChoice: {
      std::string s = "choice";
      // Without choice_count the entry count is maximum - minimum + 1, so 0..2 gives three
      // entries. Their values come from choice_values when present, otherwise minimum + i.
      uint64_t n = it.choice_count ? it.choice_count : (uint64_t)(it.maximum - it.minimum + 1);
      for (uint64_t i = 0; i < n; i++)
        s += std::string(i ? "," : " ") + (it.choice_labels ? it.choice_labels[i] : "") + "=" +
             std::to_string(it.choice_values ? it.choice_values[i] : it.minimum + (int32_t)i);
      return s;
    }
    default:
      return "text";
  }
}

// A linear search by id that skips items with a null id and returns nullptr when none match.
const RecompRuntimeUiItem *Find(const RecompRuntimeUi *m, const char *id) {
  for (uint64_t i = 0; i < m->desc.item_count; i++)
    if (m->desc.items[i].id && std::string(m->desc.items[i].id) == id)
      return &m->desc.items[i];
  return nullptr;
}

// Counts the status down as a renderer does once per drawn frame.
void DrawFrames(RecompRuntimeUi *m, int frames) {
  // A static 256x224 buffer shared by every call. Its contents don't matter; only the per-draw
  // status countdown does.
  static uint32_t pixels[256 * 224];
  for (int i = 0; i < frames; i++)
    recomp_runtime_ui_render_argb8888(m, pixels, 256, 224, 256 * 4);
}

const uint64_t kDisplaySystemMask =
    kRecompRuntimeUiStdMenuBackdrop | kRecompRuntimeUiStdResume | kRecompRuntimeUiStdQuit;

// Builds a standard menu with no theme name, wired to the recording host.
Menu Standard(RuntimeUiHost *host, uint64_t mask) {
  RecompRuntimeUiStandardDesc sd{};
  host->Wire(&sd.base);
  sd.item_mask = mask;
  return Menu(recomp_runtime_ui_create_standard(&sd));
}

// [SECTION] Standard menu

TEST(RuntimeUiStandard, MaskCases) {
  // "host.two" has no section, and the cases expect it under "Settings".
  const RecompRuntimeUiItem extras[2] = {
      {"host.one", "Host", "One", "", kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"host.two", nullptr, "Two", "", kRecompRuntimeUiAction, 0, 0, 0, nullptr, 0, nullptr},
  };
  struct Case {
    uint64_t mask;
    int32_t view_options, window_max, slot_max;
    const char *adaptive_label;
    int extra_count;
    // Each case pairs a raw mask and its options with the sections, labels and one probed item the
    // menu must end up with.
    const char *sections;  // null: no menu
    const char *labels;
    const char *probe_id;
    const char *probe;
  } cases[] = {
      {kDisplaySystemMask, 0, 0, 0, nullptr, 0, "Display,System", "Game dimming,Menu opacity,Resume game,Quit game",
       "display.menu_dim", "range 0..100/10"},
      {0x80000, 0, 0, 0, nullptr, 0, "Display", "Game dimming,Menu opacity", "display.menu_opacity", "range 0..100/10"},
      {0x4, 0, 0, 0, nullptr, 0, "Display", "View mode", "display.view_mode", "choice Native=0"},
      {0x4, 6, 0, 0, nullptr, 0, "Display", "View mode", "display.view_mode",
       "choice Native=0,16:9 fixed=1,Adaptive=2"},
      {0x4, 4, 0, 0, "Fit", 0, "Display", "View mode", "display.view_mode", "choice Native=0,Fit=2"},
      {0x2, 0, 0, 0, nullptr, 0, "Display", "Window scale", "display.window_scale", "range 1..8/1"},
      {0x2, 0, 3, 0, nullptr, 0, "Display", "Window scale", "display.window_scale", "range 1..3/1"},
      {0x200000, 0, 0, -3, nullptr, 0, "System", "State slot", "system.state_slot", "range 1..10/1"},
      {0x200000, 0, 0, 4, nullptr, 0, "System", "State slot", "system.state_slot", "range 1..4/1"},
      {0x1, 0, 0, 0, nullptr, 0, "Display", "Fullscreen", "display.fullscreen",
       "choice Windowed=0,Borderless=1,Exclusive=2"},
      {0x10000, 0, 0, 0, nullptr, 0, "Graphics", "FMV filtering", "graphics.fmv_filter",
       "choice Nearest=0,Bilinear=1,Sharp=2,Bicubic=3"},
      {0x800, 0, 0, 0, nullptr, 0, "Audio", "Volume", "audio.volume", "range 0..100/5"},
      {0x100000, 0, 0, 0, nullptr, 0, "System", "Pause in menu", "system.pause_in_menu", "toggle 0..1"},
      {0x400000, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
      {0, 0, 0, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr},
      {0x400000 | 0x400, 0, 0, 0, nullptr, 0, "Audio", "Audio", "audio.enabled", "toggle 0..1"},
      {0, 0, 0, 0, nullptr, 2, "Host,Settings", "One,Two", "host.two", "action"},
      {0x1000, 0, 0, 0, nullptr, 2, "System,Host,Settings", "Resume game,One,Two", "host.one", "toggle 0..1"},
      {0x3FFFFF, 6, 0, 0, nullptr, 0, "Display,Graphics,Audio,System",
       "Fullscreen,Window scale,View mode,Edge HUD,Game dimming,Menu opacity,Integer scaling,Linear filter,"
       "Texture filtering,FMV filtering,Resolution scale,Color correction,LCD ghosting,Audio,Volume,Resume game,"
       "State slot,Save state,Load state,Pause in menu,Reset game,Return to launcher,Quit game",
       "graphics.resolution_scale", "range 1..8/1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "mask 0x" << std::hex << c.mask << std::dec << " extras " << c.extra_count);
    RuntimeUiHost host;
    RecompRuntimeUiStandardDesc sd{};
    host.Wire(&sd.base);
    sd.item_mask = c.mask;
    sd.view_mode_options = c.view_options;
    sd.adaptive_label = c.adaptive_label;
    sd.window_scale_max = c.window_max;
    sd.state_slot_max = c.slot_max;
    sd.extra_items = c.extra_count ? extras : nullptr;
    sd.extra_item_count = (uint64_t)c.extra_count;
    Menu m(recomp_runtime_ui_create_standard(&sd));
    // A case with null sections expects creation to fail.
    if (!c.sections) {
      EXPECT_EQ(m, nullptr);
      continue;
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(Sections(m.get()), c.sections);
    EXPECT_EQ(Labels(m.get()), c.labels);
    const RecompRuntimeUiItem *probe = Find(m.get(), c.probe_id);
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(Describe(*probe), c.probe);
    // A newly created menu always starts closed.
    EXPECT_FALSE(recomp_runtime_ui_is_open(m.get()));
  }
  EXPECT_EQ(recomp_runtime_ui_create_standard(nullptr), nullptr);
}

TEST(RuntimeUiStandard, ReturnToLauncherAsksTwice) {
  RuntimeUiHost host;
  Menu m = Standard(&host, kRecompRuntimeUiStdReturnToLauncher);
  ASSERT_NE(m, nullptr);
  // The first confirm enters System, the only section. The second asks for a repeat instead of
  // acting, so the host only sees the menu open.
  EXPECT_EQ(RunInputs(m.get(), "menu confirm confirm"), "1 1 1");
  EXPECT_STREQ(m->status, "Press again for the launcher");
  // The prompt lasts 180 frames, while "Done" lasts 90.
  EXPECT_EQ(m->status_frames, 180);
  EXPECT_EQ(host.TakeCalls(), "open 1");
  RunInputs(m.get(), "confirm");
  EXPECT_EQ(host.TakeCalls(), "activate system.return_to_launcher");
  EXPECT_STREQ(m->status, "Done");
  EXPECT_EQ(m->status_frames, 90);
}

// [SECTION] Model

TEST(RuntimeUi, SectionsInOrderOfFirstUse) {
  // b has a null section and d an empty one. Both land in "Settings", which is made after "Audio"
  // because sections follow the order of first use.
  const RecompRuntimeUiItem items[4] = {
      {"a", "Audio", "A", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"b", nullptr, "B", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"c", "Audio", "C", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"d", "", "D", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
  };
  RecompRuntimeUiDesc d{};
  d.items = items;
  d.item_count = 4;
  Menu m(recomp_runtime_ui_create(&d));
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(Sections(m.get()), "Audio,Settings");
  EXPECT_EQ(recomp_runtime_ui_section_item_count(m.get(), 1), 2u);
  // Section items are pointers into the caller's own array, so that array must outlive the menu.
  EXPECT_EQ(recomp_runtime_ui_section_item(m.get(), 1, 0), &items[1]);
  EXPECT_EQ(recomp_runtime_ui_section_item(m.get(), 1, 1), &items[3]);
  EXPECT_EQ(recomp_runtime_ui_section_item(m.get(), 1, 2), nullptr);
  EXPECT_EQ(recomp_runtime_ui_section_item(m.get(), 0, 1), &items[2]);
  // An out-of-range section or a null menu both report 0 items.
  EXPECT_EQ(recomp_runtime_ui_section_item_count(m.get(), 2), 0u);
  EXPECT_EQ(recomp_runtime_ui_section_item_count(nullptr, 0), 0u);
  // With no backdrop call, the dim is 150/255 and the opacity is 1.
  EXPECT_FLOAT_EQ(m->dim, 150.0f / 255.0f);
  EXPECT_FLOAT_EQ(m->panel_opacity, 1.0f);

  // Creation fails for zero items, a null items pointer, or a null desc.
  RecompRuntimeUiDesc none = d;
  none.item_count = 0;
  EXPECT_EQ(recomp_runtime_ui_create(&none), nullptr);
  none = d;
  none.items = nullptr;
  EXPECT_EQ(recomp_runtime_ui_create(&none), nullptr);
  EXPECT_EQ(recomp_runtime_ui_create(nullptr), nullptr);
}

// Scripts over a menu of one "Test" section with every kind of item.
TEST(RuntimeUi, ScriptedInputs) {
  const char *const labels3[] = {"Low", "Mid", "High"};
  const int32_t values3[] = {10, 20, 30};
  // "choice" has minimum 2, maximum 0 and three entries with no labels or values, so its values
  // are 2, 3 and 4. "valued" maps its entries to 10, 20 and 30.
  const RecompRuntimeUiItem items[] = {
      {"toggle", "Test", "Toggle", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
      {"range", "Test", "Range", nullptr, kRecompRuntimeUiRange, 0, 10, 5, nullptr, 0, nullptr},
      {"choice", "Test", "Choice", nullptr, kRecompRuntimeUiChoice, 2, 0, 1, nullptr, 3, nullptr},
      {"valued", "Test", "Valued", nullptr, kRecompRuntimeUiChoice, 0, 2, 1, labels3, 3, values3},
      {"action", "Test", "Action", nullptr, kRecompRuntimeUiAction, 0, 0, 0, nullptr, 0, nullptr},
      {"text", "Test", "Name", nullptr, kRecompRuntimeUiText, 0, 0, 0, nullptr, 0, nullptr},
      {"other", "Other", "Other", nullptr, kRecompRuntimeUiToggle, 0, 1, 1, nullptr, 0, nullptr},
  };
  struct Case {
    const char *name;
    const char *script;
    const char *answers;
    const char *calls;
    const char *status;  // after the script
    int open, in_section, item;
  } cases[] = {
      {"closed menu only opens on a press", "down ^menu menu* confirm", "0 0 0 0", "", "", 0, 0, 0},
      {"open, enter, toggle", "menu confirm confirm", "1 1 1", "open 1; set toggle 0; changed", "Saved", 1, 1, 0},
      {"held right does not flip a toggle", "menu confirm right* right* ^right", "1 1 1 1 1", "open 1", "", 1, 1, 0},
      {"left and right both flip a toggle", "menu confirm left right", "1 1 1 1",
       "open 1; set toggle 0; changed; set toggle 1; changed", "Saved", 1, 1, 0},
      {"range clamps, then no change", "menu confirm down right right", "1 1 1 1 1", "open 1; set range 10; changed",
       "Saved", 1, 1, 1},
      {"range repeats step", "menu confirm down left* left*", "1 1 1 1 1",
       "open 1; set range 4; changed; set range 0; changed", "Saved", 1, 1, 1},
      {"choice without values wraps left", "menu confirm down down left", "1 1 1 1 1", "open 1; set choice 4; changed",
       "Saved", 1, 1, 2},
      {"choice with values from an unknown value", "menu confirm up up up right", "1 1 1 1 1 1",
       "open 1; set valued 20; changed", "Saved", 1, 1, 3},
      {"choice with values wraps left", "menu confirm down down down left left", "1 1 1 1 1 1 1",
       "open 1; set valued 30; changed; set valued 20; changed", "Saved", 1, 1, 3},
      {"action runs on confirm only", "menu confirm up up right confirm* confirm", "1 1 1 1 1 1 1",
       "open 1; activate action", "Done", 1, 1, 4},
      {"down wraps to the first item", "menu confirm up down", "1 1 1 1", "open 1", "", 1, 1, 0},
      {"up wraps to the last item", "menu confirm up", "1 1 1", "open 1", "", 1, 1, 5},
      {"held down keeps moving", "menu confirm down* down* down*", "1 1 1 1 1", "open 1", "", 1, 1, 3},
      {"sections wrap", "menu up confirm", "1 1 1", "open 1", "", 1, 1, 0},
      {"back leaves the section, then closes", "menu confirm back back", "1 1 1 1", "open 1; open 0", "", 0, 0, 0},
      {"held back does nothing", "menu confirm back*", "1 1 1", "open 1", "", 1, 1, 0},
      {"menu closes from the item list", "menu confirm menu menu", "1 1 1 1", "open 1; open 0; open 1", "", 1, 0, 0},
      {"unknown actions are consumed while open", "menu nothing", "1 1", "open 1", "", 1, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RuntimeUiHost host;
    // "valued" starts at 15, which isn't among its values.
    host.values = {{"toggle", 1}, {"range", 9}, {"choice", 2}, {"valued", 15}, {"other", 0}};
    RecompRuntimeUiDesc d{};
    d.items = items;
    d.item_count = sizeof(items) / sizeof(items[0]);
    host.Wire(&d);
    Menu m(recomp_runtime_ui_create(&d));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(RunInputs(m.get(), c.script), c.answers);
    EXPECT_EQ(host.TakeCalls(), c.calls);
    EXPECT_STREQ(m->status, c.status);
    EXPECT_EQ(m->open, c.open);
    EXPECT_EQ(m->in_section, c.in_section);
    EXPECT_EQ(m->item, (uint64_t)c.item);
  }
}

TEST(RuntimeUi, StandardMenuScript) {
  RuntimeUiHost host;
  // A dim of 0 with one right gives 10, the step of the range 0..100/10; the saved status lasts 90
  // frames.
  host.values = {{"display.menu_dim", 0}, {"display.menu_opacity", 100}};
  Menu m = Standard(&host, kDisplaySystemMask);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(RunInputs(m.get(), "menu confirm right"), "1 1 1");
  EXPECT_EQ(host.TakeCalls(), "open 1; set display.menu_dim 10; changed");
  EXPECT_STREQ(m->status, "Saved");
  EXPECT_EQ(m->status_frames, 90);
  // The host refuses: nothing changes, the old status stays.
  host.accept = false;
  RunInputs(m.get(), "down left");
  // The refused set is still sent to the host, but the stored value and the old status remain.
  EXPECT_EQ(host.TakeCalls(), "set display.menu_opacity 90");
  EXPECT_STREQ(m->status, "Saved");
  EXPECT_EQ(host.values["display.menu_opacity"], 100);
  host.accept = true;
  // A value the host cannot read is left alone.
  host.values.erase("display.menu_opacity");
  RunInputs(m.get(), "right");
  // With no readable value no set is attempted at all.
  EXPECT_EQ(host.TakeCalls(), "");
  // A disabled item ignores its inputs.
  host.disabled.insert("display.menu_dim");
  RunInputs(m.get(), "up right");
  EXPECT_EQ(host.TakeCalls(), "");
  EXPECT_EQ(recomp_runtime_ui_item_enabled(m.get(), Find(m.get(), "display.menu_dim")), 0);
  EXPECT_EQ(recomp_runtime_ui_item_enabled(m.get(), Find(m.get(), "system.quit")), 1);
  // Destroying an open menu tells the host it closed.
  m.reset();
  EXPECT_EQ(host.TakeCalls(), "open 0");
}

TEST(RuntimeUi, QuitNeedsTwoConfirmsWithinTheStatus) {
  // The prompt holds for 180 drawn frames: after 179 it is still live, and at 180 it has expired,
  // so the next confirm prompts again.
  for (int frames : {0, 179, 180}) {
    SCOPED_TRACE(frames);
    RuntimeUiHost host;
    Menu m = Standard(&host, kDisplaySystemMask);
    ASSERT_NE(m, nullptr);
    // Opens, moves down to System, enters it, moves down to Quit game and presses once.
    RunInputs(m.get(), "menu down confirm down confirm");  // System, Quit game
    EXPECT_EQ(host.TakeCalls(), "open 1");
    EXPECT_STREQ(m->status, "Press again to quit");
    EXPECT_EQ(m->status_frames, 180);
    DrawFrames(m.get(), frames);
    RunInputs(m.get(), "confirm");
    if (frames < 180) {
      EXPECT_EQ(host.TakeCalls(), "activate system.quit");
      EXPECT_STREQ(m->status, "Done");
      EXPECT_EQ(m->pending, nullptr);
    } else {
      // The prompt expired: the press asks again instead of quitting.
      EXPECT_EQ(host.TakeCalls(), "");
      EXPECT_STREQ(m->status, "Press again to quit");
      EXPECT_EQ(m->status_frames, 180);
      RunInputs(m.get(), "confirm");
      EXPECT_EQ(host.TakeCalls(), "activate system.quit");
    }
  }
  // Leaving and coming back, or another item's press, clears the pending quit.
  RuntimeUiHost host;
  Menu m = Standard(&host, kDisplaySystemMask);
  // Closing and reopening keeps the section, and the Quit press that follows is a fresh first
  // press, so it prompts.
  RunInputs(m.get(), "menu down confirm down confirm menu menu confirm down confirm");
  EXPECT_EQ(host.TakeCalls(), "open 1; open 0; open 1");
  EXPECT_STREQ(m->status, "Press again to quit");
  // Resume needs only one press; afterwards the pending quit is gone, so Quit asks again.
  RunInputs(m.get(), "up confirm");
  EXPECT_EQ(host.TakeCalls(), "activate system.resume");
  EXPECT_STREQ(m->status, "Done");
  RunInputs(m.get(), "down confirm");
  EXPECT_EQ(host.TakeCalls(), "");
  EXPECT_STREQ(m->status, "Press again to quit");
}

TEST(RuntimeUi, TextEntry) {
  const RecompRuntimeUiItem items[] = {
      {"name", "Player", "Name", nullptr, kRecompRuntimeUiText, 0, 0, 0, nullptr, 0, nullptr},
  };
  RuntimeUiHost host;
  // The host text is 200 characters, and m->text keeps only the first 127.
  host.texts["name"] = std::string(200, 'x');
  RecompRuntimeUiDesc d{};
  d.items = items;
  d.item_count = 1;
  host.Wire(&d);
  Menu m(recomp_runtime_ui_create(&d));
  // Neither right nor a held confirm starts text entry; only a plain confirm does.
  RunInputs(m.get(), "menu confirm right");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 0);
  RunInputs(m.get(), "confirm*");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 0);
  RunInputs(m.get(), "confirm");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 1);
  EXPECT_EQ(std::string(m->text), std::string(127, 'x'));
  // Commit returns 1 and shows "Saved" only when the host accepts. A null text returns 0 without
  // reaching the host, which is why only "Bob" is recorded.
  EXPECT_EQ(recomp_runtime_ui_commit_text(m.get(), &items[0], "Ada"), 1);
  EXPECT_EQ(host.TakeCalls(), "open 1; commit name Ada; changed");
  EXPECT_STREQ(m->status, "Saved");
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 1);  // stays on until the menu closes
  host.accept = false;
  EXPECT_EQ(recomp_runtime_ui_commit_text(m.get(), &items[0], "Bob"), 0);
  EXPECT_EQ(recomp_runtime_ui_commit_text(m.get(), &items[0], nullptr), 0);
  EXPECT_EQ(host.TakeCalls(), "commit name Bob");

  // An 8-byte buffer is large enough for "Ada". Without host text the buffer is set to "", and a
  // size of 0 leaves it untouched.
  char buf[8];
  recomp_runtime_ui_current_text(m.get(), &items[0], buf, sizeof(buf));
  EXPECT_STREQ(buf, "Ada");
  host.texts.erase("name");
  strcpy(buf, "junk");
  recomp_runtime_ui_current_text(m.get(), &items[0], buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  buf[0] = 'q';
  recomp_runtime_ui_current_text(m.get(), &items[0], buf, 0);
  EXPECT_EQ(buf[0], 'q');

  // Closing ends text entry and tells the host once; a second close sends nothing.
  recomp_runtime_ui_close(m.get());
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(m.get()), 0);
  EXPECT_EQ(m->text_entry, 0);
  EXPECT_EQ(host.TakeCalls(), "open 0");
  recomp_runtime_ui_close(m.get());  // already closed: nothing more
  EXPECT_EQ(host.TakeCalls(), "");
}

TEST(RuntimeUi, StatusToastBackdropAndDirectCalls) {
  RuntimeUiHost host;
  Menu m = Standard(&host, kDisplaySystemMask);
  recomp_runtime_ui_set_status(m.get(), std::string(60, 's').c_str());
  // The status is cut to 47 characters and shown for 180 frames; an empty or null status drops the
  // countdown to 0.
  EXPECT_EQ(std::string(m->status), std::string(47, 's'));
  EXPECT_EQ(m->status_frames, 180);
  recomp_runtime_ui_set_status(m.get(), "");
  EXPECT_EQ(m->status_frames, 0);
  recomp_runtime_ui_set_status(m.get(), nullptr);
  EXPECT_EQ(m->status_frames, 0);

  EXPECT_EQ(recomp_runtime_ui_toast_visible(m.get()), 0);
  recomp_runtime_ui_set_toast(m.get(), std::string(100, 't').c_str(), std::string(400, 'b').c_str());
  // The toast title is cut to 95 characters and the body to 319. A body with no title is still
  // visible, and null for both hides the toast.
  EXPECT_EQ(strlen(m->toast_title), 95u);
  EXPECT_EQ(strlen(m->toast_body), 319u);
  recomp_runtime_ui_set_toast(m.get(), nullptr, "body");
  EXPECT_EQ(recomp_runtime_ui_toast_visible(m.get()), 1);
  recomp_runtime_ui_set_toast(m.get(), nullptr, nullptr);
  EXPECT_EQ(recomp_runtime_ui_toast_visible(m.get()), 0);

  struct Backdrop {
    float dim, opacity, want_dim, want_opacity;
  } backdrops[] = {{1.5f, -2.0f, 1.0f, 0.0f}, {0.25f, 0.5f, 0.25f, 0.5f}, {NAN, NAN, 0.0f, 0.0f}};
  for (const Backdrop &b : backdrops) {
    recomp_runtime_ui_set_backdrop(m.get(), b.dim, b.opacity);
    EXPECT_FLOAT_EQ(m->dim, b.want_dim);
    EXPECT_FLOAT_EQ(m->panel_opacity, b.want_opacity);
  }

  // open keeps the current section and leaves the item list.
  m->section = 1;
  m->in_section = 1;
  m->item = 1;
  recomp_runtime_ui_open(m.get());
  EXPECT_EQ(host.TakeCalls(), "open 1");
  EXPECT_EQ(m->section, 1u);
  EXPECT_EQ(m->in_section, 0);
  // The standard menu here has two sections, so index 2 is ignored.
  recomp_runtime_ui_enter_section(m.get(), 2);  // past the end: nothing
  EXPECT_EQ(m->in_section, 0);
  recomp_runtime_ui_enter_section(m.get(), 0);
  EXPECT_EQ(m->in_section, 1);
  m->item = 1;
  // Leaving a section also moves the item cursor back to 0.
  recomp_runtime_ui_leave_section(m.get());
  EXPECT_EQ(m->item, 0u);
  EXPECT_EQ(m->in_section, 0);

  // The general confirmation: a prompt, then the second call passes.
  const RecompRuntimeUiItem *resume = Find(m.get(), "system.resume");
  // With a null prompt the default text is used. A second call for the same item returns 1 and
  // clears the pending item, and a non-null prompt replaces the text.
  EXPECT_EQ(recomp_runtime_ui_confirm(m.get(), resume, nullptr), 0);
  EXPECT_STREQ(m->status, "Press again to confirm");
  EXPECT_EQ(recomp_runtime_ui_confirm(m.get(), resume, nullptr), 1);
  EXPECT_EQ(m->pending, nullptr);
  EXPECT_EQ(recomp_runtime_ui_confirm(m.get(), resume, "Sure?"), 0);
  EXPECT_STREQ(m->status, "Sure?");
  recomp_runtime_ui_close(m.get());  // clears the pending press and its status
  EXPECT_EQ(m->pending, nullptr);
  EXPECT_EQ(m->status[0], '\0');

  int32_t v = 0;
  // It answers 0 both for a null output pointer and for an id the host has no value for.
  EXPECT_EQ(recomp_runtime_ui_current_value(m.get(), resume, nullptr), 0);
  EXPECT_EQ(recomp_runtime_ui_current_value(m.get(), resume, &v), 0);  // the host has no value for it
  host.values["system.resume"] = 7;
  EXPECT_EQ(recomp_runtime_ui_current_value(m.get(), resume, &v), 1);
  EXPECT_EQ(v, 7);

  // Missing menus answer 0 and do nothing.
  EXPECT_EQ(recomp_runtime_ui_handle_input(nullptr, 0, 1, 0), 0);
  EXPECT_EQ(recomp_runtime_ui_is_open(nullptr), 0);
  EXPECT_EQ(recomp_runtime_ui_wants_text_input(nullptr), 0);
  EXPECT_EQ(recomp_runtime_ui_toast_visible(nullptr), 0);
  EXPECT_EQ(recomp_runtime_ui_confirm(nullptr, resume, nullptr), 0);
  recomp_runtime_ui_adjust_current(nullptr, 1, 1, 0);
  recomp_runtime_ui_set_backdrop(nullptr, 0, 0);
  recomp_runtime_ui_destroy(nullptr);
}

}  // namespace
