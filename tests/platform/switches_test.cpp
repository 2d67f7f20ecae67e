// The registry of environment switches: it is well formed, its lookups follow
// the host's rules, docs/switches.md is the registry's current text, and no
// code reads a variable the registry does not declare.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "platform/switches.h"
#include "support/test_support.h"

namespace {

std::string read_file(const std::filesystem::path &path) { return testsupport::read_file(path.string()); }

TEST(SwitchRegistry, DeclarationsAreWellFormedAndUnique) {
  int count = 0;
  const SwitchInfo *table = switch_table(&count);
  ASSERT_EQ(count, (int)Switch::kCount);
  std::set<std::string> names;
  for (int i = 0; i < count; i++) {
    const SwitchInfo &s = table[i];
    SCOPED_TRACE(s.name);
    EXPECT_TRUE(names.insert(s.name).second) << "declared twice";
    EXPECT_TRUE(std::regex_match(s.name, std::regex("[A-Z][A-Z0-9_]*")));
    std::string d = s.description;
    EXPECT_FALSE(d.empty());
    EXPECT_EQ(d.find('\n'), std::string::npos);
    EXPECT_EQ(d.back(), '.');
    EXPECT_EQ(&switch_info((Switch)i), &s);
    EXPECT_EQ(switch_find(s.name), &s);
  }
  EXPECT_EQ(switch_find("CORVANE_NOT_A_SWITCH"), nullptr);
  EXPECT_EQ(switch_find(nullptr), nullptr);
}

using testsupport::ScopedEnv;

TEST(SwitchRegistry, LookupsFollowTheirRules) {
  struct Case {
    const char *corvane;  // CORVANE_KEYMAP_DUMP
    const char *titled;   // TST_KEYMAP_DUMP
    const char *prefix;
    const char *expect;
  } cases[] = {
      {nullptr, nullptr, "TST", nullptr},
      {"1", "2", "TST", "1"},      // CORVANE_ wins
      {"", "2", "TST", "2"},       // empty counts as unset
      {nullptr, "2", "TST", "2"},  // then the title's prefix
      {nullptr, "2", nullptr, nullptr},
      {nullptr, "2", "", nullptr},
  };
  for (const Case &c : cases) {
    ScopedEnv a("CORVANE_KEYMAP_DUMP", c.corvane), b("TST_KEYMAP_DUMP", c.titled);
    switch_set_title_prefix(c.prefix);
    const char *v = switch_get(Switch::KEYMAP_DUMP);
    const char *h = switch_host_lookup("KEYMAP_DUMP", c.prefix);
    if (c.expect) {
      ASSERT_NE(v, nullptr);
      EXPECT_STREQ(v, c.expect);
      ASSERT_NE(h, nullptr);
      EXPECT_STREQ(h, c.expect);
    } else {
      EXPECT_EQ(v, nullptr);
      EXPECT_EQ(h, nullptr);
    }
  }
  switch_set_title_prefix(nullptr);
  // Plain switches are the variable exactly, an empty value included.
  ScopedEnv p("CORVANE_FPS", "");
  ASSERT_NE(switch_get(Switch::CORVANE_FPS), nullptr);
  EXPECT_STREQ(switch_get(Switch::CORVANE_FPS), "");
  ScopedEnv q("CORVANE_FPS", nullptr);
  EXPECT_EQ(switch_get(Switch::CORVANE_FPS), nullptr);
}

TEST(SwitchRegistry, DocsAreTheRegistrysCurrentText) {
  std::string checked_in = read_file(std::filesystem::path(CORVANE_SOURCE_DIR) / "docs" / "switches.md");
  EXPECT_EQ(checked_in, switch_markdown())
      << "docs/switches.md is out of date: copy the build's docs/switches.md over it";
}

// Every environment read in src/ goes through the registry: raw reads only
// inside it, and every name given to the host's lookup declared there.
TEST(SwitchRegistry, CodeReadsOnlyDeclaredSwitches) {
  const std::filesystem::path src = std::filesystem::path(CORVANE_SOURCE_DIR) / "src";
  const std::regex raw(R"((^|[^\w])(secure_getenv|SDL_getenv|getenv)\s*\()");
  const std::regex host(R"(HostGetenv\s*\(\s*([^)]*)\))");
  int files = 0;
  for (const auto &entry : std::filesystem::recursive_directory_iterator(src)) {
    std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".c")) continue;
    std::string rel = std::filesystem::relative(entry.path(), src).string();
    std::string text = read_file(entry.path());
    files++;
    if (rel != "platform/switches.cpp") {
      EXPECT_FALSE(std::regex_search(text, raw)) << rel << " reads the environment around the switch registry";
    }
    for (std::sregex_iterator it(text.begin(), text.end(), host), end; it != end; ++it) {
      std::string arg = (*it)[1].str();
      if (arg == "const char *name") continue;  // the declaration itself
      std::smatch lit;
      ASSERT_TRUE(std::regex_match(arg, lit, std::regex(R"(\s*\"(\w+)\"\s*)")))
          << rel << ": HostGetenv needs a literal name the registry declares, got " << arg;
      const SwitchInfo *s = switch_find(("CORVANE_" + lit[1].str()).c_str());
      EXPECT_TRUE(s && s->lookup == SwitchLookup::Host) << rel << ": " << lit[1] << " is not a declared host switch";
    }
  }
  EXPECT_GT(files, 50);
}

}  // namespace
