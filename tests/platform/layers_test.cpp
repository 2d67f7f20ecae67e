// The source tree keeps its layers: no weak symbols anywhere, and the lower
// layers include nothing from above (the build's layer checks catch calls;
// this catches headers, which a link never sees), from the console up to
// the launcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

std::string read_file(const std::filesystem::path &path) { return testsupport::read_file(path.string()); }

template <typename F>
void for_each_source(const fs::path &root, F f) {
  for (const auto &entry : fs::recursive_directory_iterator(root)) {
    std::string ext = entry.path().extension().string();
    if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".c"))
      f(fs::relative(entry.path(), root).string(), read_file(entry.path()));
  }
}

TEST(Layers, NoWeakSymbols) {
  const std::regex weak(R"(#\s*pragma\s+weak|__attribute__\s*\(\(\s*weak|\[\[\s*gnu::weak)");
  for (const char *dir : {"src", "tests", "bench"}) {
    for_each_source(fs::path(CORVANE_SOURCE_DIR) / dir, [&](const std::string &rel, const std::string &text) {
      if (rel == "platform/layers_test.cpp") return;  // this test's own pattern
      EXPECT_FALSE(std::regex_search(text, weak)) << dir << "/" << rel;
    });
  }
}

TEST(Layers, LowerLayersIncludeNothingFromAbove) {
  struct Case {
    const char *dir;
    const char *allowed;  // include prefixes this layer may use
  } cases[] = {
      {"platform", "^platform/"},
      {"runtime/cpu", "^(platform|runtime/(cpu|snes|ppu))/"},
      {"runtime/snes", "^(platform|runtime/(cpu|snes|ppu))/"},
      {"runtime/ppu", "^(platform|runtime/(cpu|snes|ppu))/"},
      {"runtime/rtl", "^(platform|runtime)/"},
      {"mods", "^(platform|runtime|mods)/"},
      {"title", "^(platform|runtime|mods|title)/"},
      {"host", "^(platform|runtime|mods|title|host)/"},
      {"launcher", "^(platform|runtime|mods|title|host|launcher)/"},
  };
  const std::regex include(R"(#\s*include\s+\"([^\"]+)\")");
  for (const Case &c : cases) {
    const std::regex allowed(c.allowed);
    for_each_source(fs::path(CORVANE_SOURCE_DIR) / "src" / c.dir, [&](const std::string &rel, const std::string &text) {
      // Program entry points sit above every layer (they stay out of the
      // libraries) and may include anything.
      if (rel.size() >= 8 && rel.compare(rel.size() - 8, 8, "main.cpp") == 0) return;
      for (std::sregex_iterator it(text.begin(), text.end(), include), end; it != end; ++it) {
        std::string header = (*it)[1].str();
        if (header.find('/') == std::string::npos) continue;  // a neighbour or a system header
        EXPECT_TRUE(std::regex_search(header, allowed)) << "src/" << c.dir << "/" << rel << " includes " << header;
      }
    });
  }
}

}  // namespace
