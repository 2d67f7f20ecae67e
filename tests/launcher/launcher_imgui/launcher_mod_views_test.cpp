// The mod screens' pieces without a window (links, search, order, "Disable
// all", the integer rule, the file prompts through the built-in browser)
// against a recording fake provider, and the option editors in a Dear ImGui
// context without a window.
#include "launcher/launcher_imgui/launcher_mod_views.h"

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_imgui/imgui_drawn_window.h"
#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_theme.h"
#include "launcher/launcher_imgui/headless_imgui.h"

namespace {

// [SECTION] A fake provider that records every call that changes something.

struct FakeFeature {
  // feature_get copies rec out, and the resource callbacks serve resources.
  RecompLauncherCModFeature rec;
  std::vector<RecompLauncherCModResource> resources;
};

struct FakeMods {
  std::vector<FakeFeature> features;
  std::string error;
  std::string log;
  int refuse_enable_of = -1;  // feature index whose switching off fails
  // The feature at this index cannot be read: feature_get returns 0 for it.
  int fail_get_of = -1;
  bool refuse_paths = false;
  bool refuse_install = false;
  std::string option_value = "50";
  // The option kind handed out. The editor tests use 1 for the choice list, 2, the default, for
  // the integer field, and 3 for the text field.
  int option_kind = 2;
  RecompLauncherCModProvider table;

  FakeMods() {
    // The table is zeroed first, so any callback not assigned below is null; the views treat a
    // null slot as one the provider lacks.
    memset(&table, 0, sizeof(table));
    table.user_data = this;
    table.error = [](void *u) -> const char * { return Self(u)->error.c_str(); };
    table.feature_count = [](void *u) { return (int)Self(u)->features.size(); };
    // An index out of range, or equal to fail_get_of, returns 0 and leaves out untouched.
    table.feature_get = [](void *u, int i, RecompLauncherCModFeature *out) {
      FakeMods *s = Self(u);
      if (i < 0 || i >= (int)s->features.size() || i == s->fail_get_of)
        return 0;
      *out = s->features[i].rec;
      return 1;
    };
    // Only option 0 exists. It always has a range of 0 to 100, a step of 5 and two choices; its
    // value and kind come from the fields above.
    table.feature_option_get = [](void *u, const char *, const char *, int i, RecompLauncherCModOption *out) {
      if (i != 0)
        return 0;
      snprintf(out->id, sizeof(out->id), "volume");
      snprintf(out->label, sizeof(out->label), "Volume");
      snprintf(out->value, sizeof(out->value), "%s", Self(u)->option_value.c_str());
      out->kind = Self(u)->option_kind;
      out->choice_count = 2;
      out->minimum = 0;
      out->maximum = 100;
      out->step = 5;
      return 1;
    };
    table.feature_choice_get = [](void *, const char *, const char *, const char *, int i,
                                  RecompLauncherCModChoice *out) {
      if (i < 0 || i > 1)
        return 0;
      snprintf(out->value, sizeof(out->value), "%s", i ? "loud" : "soft");
      snprintf(out->label, sizeof(out->label), "%s", i ? "Loud" : "Soft");
      return 1;
    };
    // Every call is logged, even a refused one. Refusal applies only to switching off feature
    // refuse_enable_of; success clears the error, and an unknown feature returns 0 with the error
    // unchanged.
    table.feature_enable = [](void *u, const char *pkg, const char *id, int on) {
      FakeMods *s = Self(u);
      s->log += std::string("enable ") + pkg + "/" + id + " " + std::to_string(on) + "\n";
      for (size_t i = 0; i < s->features.size(); i++) {
        FakeFeature &f = s->features[i];
        if (strcmp(f.rec.package_id, pkg) || strcmp(f.rec.id, id))
          continue;
        if ((int)i == s->refuse_enable_of && !on) {
          s->error = "feature " + std::string(id) + " is locked";
          return 0;
        }
        f.rec.enabled = on;
        s->error.clear();
        return 1;
      }
      return 0;
    };
    table.feature_set_option = [](void *u, const char *, const char *, const char *option, const char *value) {
      FakeMods *s = Self(u);
      s->log += std::string("set ") + option + "=" + value + "\n";
      s->option_value = value;
      return 1;
    };
    table.feature_resource_count = [](void *u, const char *pkg, const char *id) {
      FakeFeature *f = Self(u)->Find(pkg, id);
      return f ? (int)f->resources.size() : 0;
    };
    table.feature_resource_get = [](void *u, const char *pkg, const char *id, int i, RecompLauncherCModResource *out) {
      FakeFeature *f = Self(u)->Find(pkg, id);
      if (!f || i < 0 || i >= (int)f->resources.size())
        return 0;
      *out = f->resources[i];
      return 1;
    };
    // The call is logged before the refusal check. On success the path is copied into the matching
    // resource, so a later prompt sees that resource as chosen.
    table.feature_resource_set_path = [](void *u, const char *pkg, const char *id, const char *res, const char *path) {
      FakeMods *s = Self(u);
      s->log += std::string("path ") + res + "=" + path + "\n";
      if (s->refuse_paths) {
        s->error = "that file is not the expected one";
        return 0;
      }
      for (RecompLauncherCModResource &r : s->Find(pkg, id)->resources)
        if (!strcmp(r.id, res))
          snprintf(r.path, sizeof(r.path), "%s", path);
      return 1;
    };
    // Every install is logged, and the error text is set only when refusing.
    table.install = [](void *u, const char *path) {
      FakeMods *s = Self(u);
      s->log += std::string("install ") + path + "\n";
      if (s->refuse_install)
        s->error = "not a package archive";
      return s->refuse_install ? 0 : 1;
    };
  }
  static FakeMods *Self(void *u) { return (FakeMods *)u; }
  FakeFeature *Find(const char *pkg, const char *id) {
    for (FakeFeature &f : features)
      if (!strcmp(f.rec.package_id, pkg) && !strcmp(f.rec.id, id))
        return &f;
    return nullptr;
  }
  // The returned reference points into features, so it stays valid only until the next Add.
  FakeFeature &Add(const char *pkg, const char *id, const char *name, const char *group, bool enabled) {
    FakeFeature f;
    memset(&f.rec, 0, sizeof(f.rec));
    snprintf(f.rec.package_id, sizeof(f.rec.package_id), "%s", pkg);
    snprintf(f.rec.id, sizeof(f.rec.id), "%s", id);
    snprintf(f.rec.name, sizeof(f.rec.name), "%s", name);
    snprintf(f.rec.group, sizeof(f.rec.group), "%s", group);
    f.rec.enabled = enabled;
    features.push_back(f);
    return features.back();
  }
};

// The format "file" opens a file pick filtered by patterns; the tests pass "folder" for a folder
// pick.
RecompLauncherCModResource Resource(const char *id, const char *label, bool required, const char *format = "file",
                                    const char *patterns = "*.sfc,*.smc") {
  RecompLauncherCModResource r;
  memset(&r, 0, sizeof(r));
  snprintf(r.id, sizeof(r.id), "%s", id);
  snprintf(r.label, sizeof(r.label), "%s", label);
  snprintf(r.format, sizeof(r.format), "%s", format);
  snprintf(r.file_patterns, sizeof(r.file_patterns), "%s", patterns);
  snprintf(r.file_description, sizeof(r.file_description), "Cartridge images");
  r.required = required;
  return r;
}

// The model is zeroed as a whole, so mod_provider is its only field that is not zero.
struct ModelBox {
  std::unique_ptr<LauncherModel> m{new LauncherModel()};
  explicit ModelBox(const RecompLauncherCModProvider *p) {
    memset(m.get(), 0, sizeof(LauncherModel));
    m->mod_provider = p;
  }
  LauncherModel *operator->() { return m.get(); }
  LauncherModel *get() { return m.get(); }
};

// Every pick goes to the built-in browser, which the test answers.
class ModPicks : public ::testing::Test {
 protected:
  // The native picker is reported unavailable, so every pick goes to the built-in browser the
  // tests answer.
  void SetUp() override { ui_pick_set_native_available_for_tests([] { return false; }); }
  // A browser left open, for example by an assertion that returned early, is cancelled before the
  // hook is restored.
  void TearDown() override {
    if (builtin_picker_state().open)
      builtin_picker_finish(nullptr);
    ui_pick_set_native_available_for_tests(nullptr);
  }
};

// [SECTION] Links

TEST(ModLinks, OnlyWebAddressesFromModDataOpen) {
  // Only http and https followed by "://" and at least one more character pass. The scheme is
  // case-insensitive, and a leading space, another scheme or a bare path fail.
  struct Case {
    const char *url;
    bool allowed;
  } cases[] = {
      {"http://example.org/mod", true},
      {"https://example.org", true},
      {"HTTPS://Example.org", true},
      {"https://", false},
      {"http:/example.org", false},
      {"file:///etc/passwd", false},
      {"FILE:///home", false},
      {"javascript:alert(1)", false},
      {"ftp://example.org", false},
      {"steam://run/1", false},
      {"/usr/bin/xterm", false},
      {" https://example.org", false},
      {"httpsx://example.org", false},
      {"", false},
      {nullptr, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mod_link_url_allowed(c.url), c.allowed) << (c.url ? c.url : "(null)");
}

// Each piece is written as "(text)" when plain and as "[text->url]" when linked, so one string
// shows both order and links.
std::string Pieces(const char *author, std::vector<std::pair<const char *, const char *>> links) {
  std::vector<RecompLauncherCModAuthorLink> recs(links.size());
  for (size_t i = 0; i < links.size(); i++) {
    memset(&recs[i], 0, sizeof(recs[i]));
    snprintf(recs[i].name, sizeof(recs[i].name), "%s", links[i].first);
    snprintf(recs[i].url, sizeof(recs[i].url), "%s", links[i].second);
  }
  std::string out;
  for (const ModAuthorPiece &p : mod_author_pieces(author, recs.data(), (int)recs.size()))
    out += p.url.empty() ? "(" + p.text + ")" : "[" + p.text + "->" + p.url + "]";
  return out;
}

// Links attach to the first place each name appears in the text, in text order. A link whose URL
// fails mod_link_url_allowed stays plain and merges with the text around it, and a repeated name
// is linked at each place it occurs.
TEST(ModLinks, AuthorLinesLinkNamesInTextOrderAndOnlyWebAddresses) {
  struct Case {
    const char *author;
    std::vector<std::pair<const char *, const char *>> links;
    const char *want;
  } cases[] = {
      {"Ann and Bob", {}, "(Ann and Bob)"},
      // Listed in the reverse order of the text.
      {"Ann and Bob",
       {{"Bob", "https://b.example"}, {"Ann", "https://a.example"}},
       "[Ann->https://a.example]( and )[Bob->https://b.example]"},
      // Equal positions: the earlier link wins.
      {"Annabel", {{"Anna", "https://1.example"}, {"Annabel", "https://2.example"}}, "[Anna->https://1.example](bel)"},
      // A link with another scheme stays plain text, joined to its neighbours.
      {"Ann and Bob",
       {{"Ann", "file:///home/ann"}, {"Bob", "https://b.example"}},
       "(Ann and )[Bob->https://b.example]"},
      {"Ann and Bob", {{"Ann", "javascript:alert(1)"}}, "(Ann and Bob)"},
      // Empty names or addresses are no links; a name not in the text neither.
      {"Ann", {{"", "https://x.example"}, {"Ann", ""}, {"Zed", "https://z.example"}}, "(Ann)"},
      {"Ann, Ann", {{"Ann", "https://a.example"}}, "[Ann->https://a.example](, )[Ann->https://a.example]"},
      {"", {{"Ann", "https://a.example"}}, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(Pieces(c.author, c.links), c.want) << c.author;
}

// [SECTION] Messages, search and order

TEST(ModMessages, NoteErrorTakesTheProviderTextOrSaysTheOperationFailed) {
  // mod_note_error copies the provider's error text into mod_message. It falls back to the fixed
  // sentence when the text is empty, the error slot is null or there is no provider.
  FakeMods fake;
  ModelBox m(&fake.table);
  fake.error = "no space left";
  mod_note_error(m.get());
  EXPECT_STREQ(m->mod_message, "no space left");
  fake.error = "";
  mod_note_error(m.get());
  EXPECT_STREQ(m->mod_message, "The mod operation failed.");
  fake.table.error = nullptr;
  mod_note_error(m.get());
  EXPECT_STREQ(m->mod_message, "The mod operation failed.");
  ModelBox none(nullptr);
  mod_note_error(none.get());
  EXPECT_STREQ(none->mod_message, "The mod operation failed.");
}

// "n w" matches only across the end of the name and the start of the id, so the package's fields
// are searched as one text joined by spaces in that order. "widescreen x" fails because no field
// follows with an x.
TEST(ModSearch, PackagesAndFeaturesMatchCaseInsensitiveSubstrings) {
  RecompLauncherCModPackage pkg;
  memset(&pkg, 0, sizeof(pkg));
  snprintf(pkg.name, sizeof(pkg.name), "Widescreen");
  snprintf(pkg.id, sizeof(pkg.id), "wide.pack");
  snprintf(pkg.author, sizeof(pkg.author), "abc");
  snprintf(pkg.description, sizeof(pkg.description), "More of each stage");
  struct Case {
    const char *query;
    bool match;
  } package_cases[] = {{"", true},       {nullptr, true}, {"ABC", true},       {"wide.PACK", true},
                       {"EACH st", true}, {"n w", true},    {"widescreen x", false}, {"zzz", false}};
  for (const Case &c : package_cases)
    EXPECT_EQ(mod_text_matches(c.query, pkg), c.match) << (c.query ? c.query : "(null)");

  RecompLauncherCModFeature f;
  memset(&f, 0, sizeof(f));
  snprintf(f.name, sizeof(f.name), "Music");
  snprintf(f.package_name, sizeof(f.package_name), "Sound Pack");
  snprintf(f.status, sizeof(f.status), "Needs attention");
  f.stage = 1;
  // Stage 1 can be found by "experimental" and stage 2 by "developer".
  Case feature_cases[] = {{"sound pack", true}, {"NEEDS", true}, {"experimental", true}, {"developer", false}};
  for (const Case &c : feature_cases)
    EXPECT_EQ(mod_feature_matches(c.query, f), c.match) << c.query;
  f.stage = 2;
  EXPECT_TRUE(mod_feature_matches("developer", f));
}

// Index 3 is hidden and off, so it is never listed. The rest sort by group and then by name:
// Audio's Echo (4) and Music (1), then Video's two Zooms, with 2 before 0.
TEST(ModFeatureList, SortsListsAndKeepsTheSelectionOnAListedFeature) {
  FakeMods fake;
  fake.Add("b.pack", "z", "Zoom", "Video", false);
  fake.Add("a.pack", "m", "Music", "Audio", true);
  fake.Add("a.pack", "x", "Zoom", "Video", false);
  fake.Add("core", "coverage", "Coverage", "", false).rec.hidden = 1;  // hidden while off
  fake.Add("a.pack", "e", "Echo", "Audio", false);
  ModelBox m(&fake.table);

  auto order = [](const std::vector<ModFeatureListItem> &items) {
    std::string s;
    for (const ModFeatureListItem &i : items)
      s += std::to_string(i.index) + " ";
    return s;
  };
  int listed = 0;
  m->mod_selected_feature = 2;
  EXPECT_EQ(order(mod_feature_list_build(m.get(), &listed)), "4 1 2 0 ");
  // listed counts entries that pass the hidden rule, before any search; it stays 4 even when the
  // search empties the list.
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(m->mod_selected_feature, 2);

  // The hidden feature is not listed: the selection moves to the first entry.
  m->mod_selected_feature = 3;
  mod_feature_list_build(m.get(), &listed);
  // The selection, hidden feature 3, moves to the first entry in list order, which is index 4 and
  // not index 0.
  EXPECT_EQ(m->mod_selected_feature, 4);
  // Beyond the count: clamped to the last index, which is listed.
  m->mod_selected_feature = 40;
  mod_feature_list_build(m.get(), &listed);
  EXPECT_EQ(m->mod_selected_feature, 4);

  // A search that matches nothing: no entries, selection on the first listed.
  snprintf(m->mod_search, sizeof(m->mod_search), "nothing like it");
  m->mod_selected_feature = 3;
  EXPECT_EQ(order(mod_feature_list_build(m.get(), &listed)), "");
  EXPECT_EQ(listed, 4);
  EXPECT_EQ(m->mod_selected_feature, 0);
  // A search that keeps a listed selection leaves it alone.
  snprintf(m->mod_search, sizeof(m->mod_search), "ZOOM");
  m->mod_selected_feature = 1;
  // Selection 1, Music, is dropped by the search but still listed, so it is kept.
  EXPECT_EQ(order(mod_feature_list_build(m.get(), &listed)), "2 0 ");
  EXPECT_EQ(m->mod_selected_feature, 1);

  // No features: selection 0.
  fake.features.clear();
  m->mod_selected_feature = 3;
  EXPECT_TRUE(mod_feature_list_build(m.get(), &listed).empty());
  EXPECT_EQ(listed, 0);
  EXPECT_EQ(m->mod_selected_feature, 0);
}

// [SECTION] Disable all

TEST(ModDisableAll, SwitchesEveryListedFeatureOffOrPutsThemBack) {
  // Features a, b and d are on, c is off, and the hidden coverage feature is on. Only a, b and d
  // are switched off: c needs nothing, and coverage stays on because hide_marked_features conceals
  // it.
  struct Case {
    int refuse;  // index whose switching off fails; -1 none
    int fail_get;
    const char *log, *message;
    int enabled_after[5];
  } cases[] = {
      {-1, -1, "enable p/a 0\nenable p/b 0\nenable p/d 0\n", "All mod features disabled. Changes apply on PLAY.",
       {0, 0, 0, 0, 1}},
      // The third enabled feature refuses: the first two come back on, in
      // reverse order, and the refusal's text is shown.
      {3, -1, "enable p/a 0\nenable p/b 0\nenable p/d 0\nenable p/b 1\nenable p/a 1\n", "feature d is locked",
       {1, 1, 0, 1, 1}},
      // A record that cannot be read: nothing changes.
      {-1, 2, "", "The mod operation failed.", {1, 1, 0, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.log);
    FakeMods fake;
    fake.Add("p", "a", "A", "", true);
    fake.Add("p", "b", "B", "", true);
    fake.Add("p", "c", "C", "", false);
    fake.Add("p", "d", "D", "", true);
    fake.Add("core", "coverage", "Coverage", "", true).rec.hidden = 1;
    fake.table.hide_marked_features = 1;  // concealed: left alone
    fake.refuse_enable_of = c.refuse;
    fake.fail_get_of = c.fail_get;
    ModelBox m(&fake.table);
    // It returns true only when nothing refused and every record could be read.
    EXPECT_EQ(mod_disable_all(m.get()), c.refuse < 0 && c.fail_get < 0);
    EXPECT_EQ(fake.log, c.log);
    EXPECT_STREQ(m->mod_message, c.message);
    // enabled_after[2] is 0 in every case because c starts off, and enabled_after[4] is 1 in every
    // case because coverage is never touched.
    for (int i = 0; i < 5; i++)
      EXPECT_EQ(fake.features[i].rec.enabled, c.enabled_after[i]) << i;
  }
}

TEST(ModDisableAll, NothingEnabledStillReportsSuccess) {
  FakeMods fake;
  fake.Add("p", "a", "A", "", false);
  ModelBox m(&fake.table);
  EXPECT_TRUE(mod_disable_all(m.get()));
  // No feature was on, so nothing was called, and the success message is still set.
  EXPECT_EQ(fake.log, "");
  EXPECT_STREQ(m->mod_message, "All mod features disabled. Changes apply on PLAY.");
}

// [SECTION] Integer rule

TEST(ModIntegerRule, CommitsLieInRangeAndOnTheStepGrid) {
  // The typed value is clamped to [lo, hi] and then moved down onto the grid lo + k*step. For
  // example, 42 with lo 3 and step 5 gives 38, that is 3 + 7*5, and -7 on lo -10 with step 4 gives
  // -10. A step of 0 or less leaves the value off any grid, and with lo above hi the result is lo.
  auto option = [](int64_t lo, int64_t hi, int64_t step) {
    RecompLauncherCModOption o;
    memset(&o, 0, sizeof(o));
    o.minimum = lo;
    o.maximum = hi;
    o.step = step;
    return o;
  };
  struct Case {
    int64_t lo, hi, step, typed, committed;
  } cases[] = {
      {0, 100, 5, 42, 40},     {0, 100, 5, 500, 100},  {0, 100, 5, -3, 0},     {0, 100, 5, 100, 100},
      {0, 100, 5, 45, 45},     {3, 100, 5, 42, 38},    {3, 100, 5, 100, 98},   {-10, 10, 4, -7, -10},
      {0, 10, 1, 7, 7},        {0, 10, 0, 7, 7},       {0, 10, -2, 7, 7},      {10, 3, 5, 7, 10},
      // The whole range is 2^64 - 1 wide, 1 above a multiple of 7: the last
      // grid point is INT64_MIN + 2^64 - 2.
      {INT64_MIN, INT64_MAX, 7, INT64_MAX, INT64_MAX - 1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(mod_integer_commit(option(c.lo, c.hi, c.step), c.typed), c.committed)
        << c.lo << ".." << c.hi << " step " << c.step << " typed " << c.typed;

  // Text parses to a clamped value. A leading space is accepted, but trailing letters, empty or
  // null text, and a number too large for 64 bits all give the minimum.
  struct Shown {
    const char *text;
    int64_t value;
  } shown[] = {{"40", 40}, {"-5", 0},  {"250", 100}, {"abc", 0}, {"5x", 0},
               {"", 0},    {nullptr, 0}, {"99999999999999999999", 0}, {" 15", 15}};
  for (const Shown &s : shown)
    EXPECT_EQ(mod_integer_shown(option(0, 100, 5), s.text), s.value) << (s.text ? s.text : "(null)");
  // The fallback is the option's own minimum, here 7, not zero.
  EXPECT_EQ(mod_integer_shown(option(7, 100, 5), "letters"), 7);
}

TEST(ModPatterns, SplitAtCommasWithoutTrimming) {
  struct Case {
    const char *text;
    std::vector<std::string> want;
  } cases[] = {
      {"*.sfc,*.smc", {"*.sfc", "*.smc"}},
      {",*.sfc,,", {"*.sfc"}},
      {"*.sfc, *.smc", {"*.sfc", " *.smc"}},
      {"", {}},
      {nullptr, {}},
  };
  // Empty pieces between commas are dropped, while spaces inside a piece are kept.
  for (const Case &c : cases)
    EXPECT_EQ(mod_split_patterns(c.text), c.want) << (c.text ? c.text : "(null)");
}

// [SECTION] File prompts and install through the built-in browser

TEST_F(ModPicks, SwitchingOnPromptsForEachRequiredFileInTurn) {
  FakeMods fake;
  FakeFeature &f = fake.Add("msu", "music", "Music", "", true);
  f.resources.push_back(Resource("manual", "Manual", false));
  f.resources.push_back(Resource("rom", "ROM", true));
  f.resources.push_back(Resource("pack", "Music pack", true, "folder"));
  ModelBox m(&fake.table);
  BuiltinPickerState &picker = builtin_picker_state();

  // The non-required manual is skipped, so the first prompt is for the required ROM, with the
  // resource's patterns and description as its filter.
  prompt_missing_mod_resources(m.get(), "msu", "music", 0);
  ASSERT_TRUE(picker.open);
  EXPECT_STREQ(picker.title, "ROM");
  EXPECT_EQ(picker.kind, kPickOpen);
  EXPECT_EQ(picker.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
  EXPECT_EQ(picker.filter_text, "Cartridge images");
  // Finishing with a path stores it through feature_resource_set_path, shows the verified message
  // and opens the next required resource's prompt.
  builtin_picker_finish("/games/base.sfc");
  EXPECT_EQ(fake.log, "path rom=/games/base.sfc\n");
  EXPECT_STREQ(m->mod_message, "ROM verified. Changes apply on PLAY.");
  // The next required one is a folder.
  ASSERT_TRUE(picker.open);
  EXPECT_STREQ(picker.title, "Music pack");
  EXPECT_EQ(picker.kind, kPickFolder);
  // A cancel ends the chain without storing anything and says which resource is still needed.
  builtin_picker_finish(nullptr);
  EXPECT_FALSE(picker.open);
  EXPECT_EQ(fake.log, "path rom=/games/base.sfc\n");
  EXPECT_STREQ(m->mod_message, "Music pack not selected. Select it under Files before PLAY.");

  // Chosen files are not asked for again.
  prompt_missing_mod_resources(m.get(), "msu", "music", 0);
  ASSERT_TRUE(picker.open);
  EXPECT_STREQ(picker.title, "Music pack");
  builtin_picker_finish("/games/pack");
  EXPECT_FALSE(picker.open);
  EXPECT_STREQ(m->mod_message, "Music pack verified. Changes apply on PLAY.");
}

TEST_F(ModPicks, AStoreThatFailsEndsThePromptsWithTheProviderText) {
  FakeMods fake;
  FakeFeature &f = fake.Add("msu", "music", "Music", "", true);
  f.resources.push_back(Resource("rom", "ROM", true));
  f.resources.push_back(Resource("rom2", "Second ROM", true));
  fake.refuse_paths = true;
  ModelBox m(&fake.table);
  prompt_missing_mod_resources(m.get(), "msu", "music", 0);
  // A refused store closes the browser and shows the provider's text, so the second ROM is never
  // asked for.
  builtin_picker_finish("/games/wrong.sfc");
  EXPECT_FALSE(builtin_picker_state().open);
  EXPECT_STREQ(m->mod_message, "that file is not the expected one");
  // Without the resource slots nothing opens.
  fake.table.feature_resource_set_path = nullptr;
  prompt_missing_mod_resources(m.get(), "msu", "music", 0);
  EXPECT_FALSE(builtin_picker_state().open);
}

TEST_F(ModPicks, InstallPicksAnArchiveWithTheProviderExtension) {
  FakeMods fake;
  fake.table.file_extension = ".snesmod";
  fake.table.file_type_label = "Corvane mod package (.snesmod)";
  ModelBox m(&fake.table);
  BuiltinPickerState &picker = builtin_picker_state();
  mod_request_install(m.get());
  ASSERT_TRUE(picker.open);
  EXPECT_STREQ(picker.title, "Install Mod Package");
  // The filter is "*" followed by the provider's extension.
  EXPECT_EQ(picker.patterns, std::vector<std::string>{"*.snesmod"});
  EXPECT_EQ(picker.filter_text, "Corvane mod package (.snesmod)");
  builtin_picker_finish("/tmp/x.snesmod");
  EXPECT_EQ(fake.log, "install /tmp/x.snesmod\n");
  EXPECT_STREQ(m->mod_message, "Package installed. Changes apply when you press PLAY.");
  fake.refuse_install = true;
  // mod_install_picked is what finishing the browser calls, so here it is called directly.
  mod_install_picked(m.get(), "/tmp/y.snesmod");
  EXPECT_STREQ(m->mod_message, "not a package archive");
  // A cancel installs nothing and keeps the message.
  mod_install_picked(m.get(), nullptr);
  EXPECT_EQ(fake.log, "install /tmp/x.snesmod\ninstall /tmp/y.snesmod\n");
  EXPECT_STREQ(m->mod_message, "not a package archive");
  // Without the provider's texts: the other ports' defaults.
  fake.table.file_extension = "";
  fake.table.file_type_label = nullptr;
  EXPECT_EQ(mod_install_extension(&fake.table), ".psxmod");
  EXPECT_EQ(mod_install_type_label(&fake.table), "Pellomar mod package (.psxmod)");
}

// [SECTION] Option editors in a window-less Dear ImGui context

class ModEditors : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::start_headless_imgui();
    // The views' state left over from a previous test is cleared, so each test starts with no
    // field being edited.
    mod_views_reset_for_tests();
    fake.Add("p", "f", "Feature", "", true);
    model = std::make_unique<ModelBox>(&fake.table);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  // One frame with the feature's integer option drawn alone in a window;
  // remembers where its field was drawn.
  void Frame() {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(800, 300);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(800, 300));
    ImGui::Begin("editors", nullptr, ImGuiWindowFlags_NoDecoration);
    RecompLauncherCModOption o;
    memset(&o, 0, sizeof(o));
    fake.table.feature_option_get(&fake, "p", "f", 0, &o);
    draw_mod_feature_option(model->get(), fake.features[0].rec, o);
    // The rect of the last item the option editor submits is recorded; for the integer kind its
    // right end holds a square "+" button as tall as the field.
    field_min = ImGui::GetItemRectMin();
    field_max = ImGui::GetItemRectMax();
    ImGui::End();
    ImGui::Render();
  }
  // ImGui applies queued input at NewFrame, so the move, the press and the release each get a
  // frame of their own.
  void Click(ImVec2 at) {
    ImGuiIO &io = ImGui::GetIO();
    io.AddMousePosEvent(at.x, at.y);
    Frame();
    io.AddMouseButtonEvent(0, true);
    Frame();
    io.AddMouseButtonEvent(0, false);
    Frame();
  }
  void Type(const char *text) {
    ImGui::GetIO().AddInputCharactersUTF8(text);
    Frame();
  }
  void Key(ImGuiKey key) {
    ImGui::GetIO().AddKeyEvent(key, true);
    Frame();
    ImGui::GetIO().AddKeyEvent(key, false);
    Frame();
  }

  FakeMods fake;
  std::unique_ptr<ModelBox> model;
  ImVec2 field_min, field_max;
};

TEST_F(ModEditors, IntegerFieldCommitsOnTheGridWhenLeft) {
  // Two frames are drawn before anything is clicked so that field_min and field_max hold real
  // positions.
  Frame();
  Frame();
  const float h = field_max.y - field_min.y;
  // 40 pixels in from the left edge lands inside the text part of the field, away from the step
  // buttons.
  const ImVec2 text_field(field_min.x + 40.0f, (field_min.y + field_max.y) / 2);
  struct Case {
    const char *typed, *stored;
  } cases[] = {{"42", "40"}, {"500", "100"}, {"-20", "0"}, {"65", "65"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    fake.log.clear();
    Click(text_field);
    Type(c.typed);
    Frame();
    EXPECT_EQ(fake.log, "") << "nothing is committed while typing";
    // Enter leaves the field, and only then is the typed value committed on the grid, for example
    // 42 becomes 40 and -20 becomes 0. set_option stores each value in the fake, so the last one
    // left is 65.
    Key(ImGuiKey_Enter);
    EXPECT_EQ(fake.log, std::string("set volume=") + c.stored + "\n");
  }
  // The step buttons commit at once, by the option's step.
  fake.log.clear();
  // Half a field height in from the right edge is the "+" button, which commits 65 + 5 = 70 at
  // once.
  Click(ImVec2(field_max.x - h / 2, field_min.y + h / 2));
  EXPECT_EQ(fake.log, "set volume=70\n");
  EXPECT_EQ(fake.option_value, "70");
}

TEST_F(ModEditors, TextFieldCommitsWhenLeftAndFollowsTheValueOtherwise) {
  fake.option_kind = 3;
  fake.option_value = "Ada";
  Frame();
  Frame();
  // A click at the field's end puts the cursor after the current text.
  Click(ImVec2(field_max.x - 5.0f, (field_min.y + field_max.y) / 2));
  Type(" Grace");
  // An outside change does not disturb the field being typed in.
  fake.option_value = "Bob";
  // The provider's value changes to "Bob" while the field is active, and the field keeps the typed
  // text.
  Frame();
  EXPECT_EQ(fake.log, "");
  Key(ImGuiKey_Enter);
  EXPECT_EQ(fake.log, "set volume=Ada Grace\n");
  // Once left, the field shows the provider's value again.
  fake.log.clear();
  fake.option_value = "Eve";
  Frame();
  // Entering and leaving the field without typing commits nothing, even though the shown value
  // came from the provider.
  Click(ImVec2(field_min.x + 40.0f, (field_min.y + field_max.y) / 2));
  Key(ImGuiKey_Enter);
  EXPECT_EQ(fake.log, "") << "left without an edit";
}

TEST_F(ModEditors, ChoiceComboWritesTheChoiceValue) {
  fake.option_kind = 1;
  fake.option_value = "soft";
  Frame();
  Frame();
  // The first click opens the combo's list below the field.
  Click(ImVec2((field_min.x + field_max.x) / 2, (field_min.y + field_max.y) / 2));
  // The open list: the second row below the first.
  const float row = field_max.y - field_min.y;
  // The test takes each list row as tall as the field, so 1.5 rows below the field's bottom, plus
  // a small margin, lands on the second row, "Loud".
  Click(ImVec2(field_min.x + 20.0f, field_max.y + row * 1.5f + 4.0f));
  EXPECT_EQ(fake.log, "set volume=loud\n");
}

TEST_F(ModEditors, UnreadableValueShowsTheMinimumUntilEdited) {
  fake.option_value = "12abc";
  Frame();
  Frame();
  const float h = field_max.y - field_min.y;
  // "+" from the minimum: 0 + 5.
  Click(ImVec2(field_max.x - h / 2, field_min.y + h / 2));
  EXPECT_EQ(fake.log, "set volume=5\n");
}

}  // namespace

// [SECTION] The whole view in a window-less Dear ImGui context, against a
// provider without feature slots (the installed packages page alone).

namespace {

// This provider has package slots but no feature slots, so the view falls back to its packages
// page.
struct FakePackages {
  struct Pkg {
    RecompLauncherCModPackage rec;
    std::vector<std::string> versions;
    bool listed = true;
  };
  std::vector<Pkg> packages;
  std::string log, error;
  bool refuse_options = false;
  int load_errors = 0;
  RecompLauncherCModProvider table;

  FakePackages() {
    memset(&table, 0, sizeof(table));
    table.user_data = this;
    table.error = [](void *u) -> const char * { return Self(u)->error.c_str(); };
    table.package_count = [](void *u) { return (int)Self(u)->packages.size(); };
    table.package_get = [](void *u, int i, RecompLauncherCModPackage *out) {
      FakePackages *s = Self(u);
      if (i < 0 || i >= (int)s->packages.size())
        return 0;
      *out = s->packages[i].rec;
      return 1;
    };
    table.enable = [](void *u, const char *id, int on) {
      Self(u)->log += std::string("enable ") + id + " " + std::to_string(on) + "\n";
      return 1;
    };
    table.remove = [](void *u, const char *id, const char *version) {
      FakePackages *s = Self(u);
      s->log += std::string("remove ") + id + " " + version + "\n";
      for (size_t i = 0; i < s->packages.size(); i++)
        if (!strcmp(s->packages[i].rec.id, id)) {
          // The package is erased, so the next frames see the shorter list.
          s->packages.erase(s->packages.begin() + (long)i);
          return 1;
        }
      return 0;
    };
    table.option_get = [](void *u, const char *, int i, RecompLauncherCModOption *out) {
      if (i != 0)
        return 0;
      snprintf(out->id, sizeof(out->id), "fast");
      snprintf(out->label, sizeof(out->label), "Fast mode");
      snprintf(out->value, sizeof(out->value), "false");
      out->kind = 0;
      return 1;
    };
    // The error text is set on every call but returned as a failure only when refuse_options is
    // set.
    table.set_option = [](void *u, const char *id, const char *option, const char *value) {
      FakePackages *s = Self(u);
      s->log += std::string("set ") + id + " " + option + "=" + value + "\n";
      s->error = "options are locked";
      return s->refuse_options ? 0 : 1;
    };
    table.load_error_count = [](void *u) { return Self(u)->load_errors; };
    table.load_error_get = [](void *, int i, RecompLauncherCModDiagnostic *out) {
      snprintf(out->message, sizeof(out->message), "broken manifest %d", i);
      return 1;
    };
  }
  static FakePackages *Self(void *u) { return (FakePackages *)u; }
  // Every package added here is version 1.0 and marked removable.
  void Add(const char *id, const char *name, bool enabled, int options = 0) {
    Pkg p;
    memset(&p.rec, 0, sizeof(p.rec));
    snprintf(p.rec.id, sizeof(p.rec.id), "%s", id);
    snprintf(p.rec.name, sizeof(p.rec.name), "%s", name);
    snprintf(p.rec.version, sizeof(p.rec.version), "1.0");
    p.rec.enabled = enabled;
    p.rec.removable = 1;
    p.rec.option_count = options;
    packages.push_back(p);
  }
};

class ModView : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::start_headless_imgui();
    mod_views_reset_for_tests();
    theme = launcher_theme_by_name(nullptr);
  }
  void TearDown() override { ImGui::DestroyContext(); }

  void Frame(LauncherModel *m) {
    ImGuiIO &io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1000, 700);
    io.DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(1000, 700));
    ImGui::Begin("mods", nullptr, ImGuiWindowFlags_NoDecoration);
    draw_mods_view(m, theme);
    ImGui::End();
    ImGui::Render();
  }
  static ImGuiWindow *Drawn(const char *name) { return imguitest::drawn_window(name); }
  // Clicks the item `label` of window `where` (a child's name, or a popup's
  // title), found by hovering the window until the item is under the mouse.
  bool ClickItem(LauncherModel *m, const char *where, const char *label) {
    ImGuiWindow *w = Drawn(where);
    if (!w)
      return false;
    const ImGuiID id = w->GetID(label);
    const ImVec2 pos = w->Pos, size = w->Size;
    ImGuiIO &io = ImGui::GetIO();
    for (float y = pos.y + 2; y < pos.y + size.y; y += 6)
      for (float x = pos.x + 2; x < pos.x + size.x; x += 12) {
        io.AddMousePosEvent(x, y);
        Frame(m);
        if (ImGui::GetCurrentContext()->HoveredIdPreviousFrame == id || ImGui::GetHoveredID() == id) {
          io.AddMouseButtonEvent(0, true);
          Frame(m);
          io.AddMouseButtonEvent(0, false);
          Frame(m);
          Frame(m);
          return true;
        }
      }
    return false;
  }

  LauncherTheme theme;
};

TEST_F(ModView, DrawsNothingWithoutProviderOrPatching) {
  ModelBox m(nullptr);
  Frame(m.get());
  // With no provider and no patching offered, neither the patch block nor the package list is
  // drawn.
  EXPECT_EQ(Drawn("##rom_patch"), nullptr);
  EXPECT_EQ(Drawn("##mod_list"), nullptr);
  // Patching offered without a provider: the patch block alone.
  m->rom_patch_offered = true;
  Frame(m.get());
  EXPECT_NE(Drawn("##rom_patch"), nullptr);
  EXPECT_EQ(Drawn("##mod_list"), nullptr);
}

TEST_F(ModView, PackagesPageWithoutFeatureSlots) {
  FakePackages fake;
  fake.Add("a.pack", "Alpha", false, 1);
  fake.Add("b.pack", "Beta", true);
  fake.Add("c.pack", "Gamma", true);
  fake.load_errors = 2;
  ModelBox m(&fake.table);
  // Index 7 names no package, so the first listed package, index 0, is selected.
  m->mod_selected_package = 7;  // names nothing: the first listed takes over
  Frame(m.get());
  Frame(m.get());
  EXPECT_EQ(m->mod_page, 1) << "no feature slots: the packages page";
  EXPECT_EQ(m->mod_selected_package, 0);
  ASSERT_NE(Drawn("##mod_list"), nullptr);
  ASSERT_NE(Drawn("##mod_detail"), nullptr);
  EXPECT_EQ(Drawn("##mod_feature_list"), nullptr);

  // The package's "Enabled" box and its option go through the provider.
  ASSERT_TRUE(ClickItem(m.get(), "##mod_detail", "Enabled"));
  EXPECT_EQ(fake.log, "enable a.pack 1\n");
  fake.log.clear();
  fake.refuse_options = true;
  ImGuiWindow *detail = Drawn("##mod_detail");
  ASSERT_NE(detail, nullptr);
  // The option's widget sits under an ID scope named after the option id "fast". The test pushes
  // that scope on the detail window's stack to compute the ID and pops it again.
  detail->IDStack.push_back(detail->GetID("fast"));
  const ImGuiID option = detail->GetID("Fast mode");
  detail->IDStack.pop_back();
  bool clicked = false;
  ImGuiIO &io = ImGui::GetIO();
  // Only the left 200 pixels of the detail window are scanned for the option.
  for (float y = detail->Pos.y + 2; y < detail->Pos.y + detail->Size.y && !clicked; y += 6)
    for (float x = detail->Pos.x + 2; x < detail->Pos.x + 200 && !clicked; x += 12) {
      io.AddMousePosEvent(x, y);
      Frame(m.get());
      if (ImGui::GetHoveredID() == option) {
        io.AddMouseButtonEvent(0, true);
        Frame(m.get());
        io.AddMouseButtonEvent(0, false);
        Frame(m.get());
        clicked = true;
      }
    }
  ASSERT_TRUE(clicked);
  // Kind 0 with the value "false" is a checkbox, and the click writes "true". The refusal's text
  // then shows in mod_message.
  EXPECT_EQ(fake.log, "set a.pack fast=true\n");
  EXPECT_STREQ(m->mod_message, "options are locked");

  // Removing the package at index 2 moves the selection up by one; at 0 it
  // stays.
  fake.log.clear();
  // Gamma, at index 2, is removed, and the selection moves up to 1 because the list got shorter.
  m->mod_selected_package = 2;
  Frame(m.get());
  ASSERT_TRUE(ClickItem(m.get(), "##mod_detail", "Remove"));
  ASSERT_NE(Drawn("Remove mod package?"), nullptr);
  // The confirm popup has its own "Remove" button, found by using the popup's title as the window.
  ASSERT_TRUE(ClickItem(m.get(), "Remove mod package?", "Remove"));
  EXPECT_EQ(fake.log, "remove c.pack 1.0\n");
  EXPECT_EQ(m->mod_selected_package, 1);
  EXPECT_EQ(Drawn("Remove mod package?"), nullptr);
  // Removing Alpha at index 0 keeps the selection at 0, where Beta now is.
  m->mod_selected_package = 0;
  Frame(m.get());
  ASSERT_TRUE(ClickItem(m.get(), "##mod_detail", "Remove"));
  ASSERT_TRUE(ClickItem(m.get(), "Remove mod package?", "Remove"));
  EXPECT_EQ(fake.log, "remove c.pack 1.0\nremove a.pack 1.0\n");
  EXPECT_EQ(m->mod_selected_package, 0);
}

}  // namespace
