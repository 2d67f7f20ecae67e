#include <gtest/gtest.h>

#include <string>

#include "mods/mod_runtime.h"
#include "support/test_support.h"

using namespace Corvane;

namespace {

// Sixty-four lowercase hex characters, the length of a SHA-256 hex digest; the uppercase-target
// case swaps in 'A' and is rejected, so the lowercase form is what keeps kHead valid.
const std::string kSha(64, 'a');

// Lines 1-11; the cases append from line 12 on.
const std::string kHead =
    "id = \"a.mod\"\n"
    "name = \"A\"\n"
    "version = \"1.0.0\"\n"
    "format_version = 1\n"
    "\n"
    "[[target]]\n"
    "game_id = \"thistlemoor\"\n"
    "rom_sha256 = \"" + kSha + "\"\n"
    "[[feature]]\n"
    "id = \"main\"\n"
    "name = \"Main\"\n";

// Holds the outcome of one read_manifest call, so a case can check the success flag, the error
// text and the parsed Package together.
struct Read {
  bool ok;
  std::string error;
  Package pkg;
};

// Each call makes its own TempDir, so no case sees another's file; the read runs while dir is
// still in scope. A failed write is recorded as a test failure, but the read is still attempted
// and its result returned.
Read read_text(const std::string &text) {
  testsupport::TempDir dir("corvane-manifest");
  std::string path = dir / "manifest.toml";
  EXPECT_TRUE(testsupport::write_file(path, text));
  Read r;
  r.ok = read_manifest(path, &r.pkg, &r.error);
  return r;
}

// Each case is a whole manifest plus the error it must produce.
TEST(ModManifest, EdgeCases) {
  struct Case {
    const char *what;
    std::string text;  // whole file
    const char *error;  // empty: accepted
  };
  const std::string opt = "[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"Speed\"\n";
  const std::string var = "[[variant]]\nfeature = \"main\"\nid = \"v\"\nmodule = \"m\"\n";
  // Some expectations here are not obvious. A byte-order mark is not stripped and becomes part of
  // the first key's name. An option id may repeat under a different feature, but a variant id may
  // not. A one-line file with a bad field reports that field, not the missing-package-fields
  // error. The version cases show that a version must be one non-empty path component, free of
  // spaces, and shorter than 32 characters.
  const Case cases[] = {
      {"plain", kHead, ""},
      {"format 2 fails on its line",
       "id = \"a.mod\"\nformat_version = 2\n", "invalid or unsupported manifest field 'format_version' on line 2"},
      {"no format_version", "id = \"a.mod\"\nname = \"A\"\nversion = \"1\"\n[[target]]\ngame_id = \"g\"\nrom_sha256 = \"" +
                                kSha + "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n",
       "manifest is missing required package fields"},
      {"unquoted string", kHead + "description = hello\n",
       "invalid or unsupported manifest field 'description' on line 12"},
      {"hash inside quotes kept, after quotes a comment", kHead + "description = \"a # b\" # note\n", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + kHead, "invalid or unsupported manifest field '\xEF\xBB\xBFid' on line 1"},
      {"unknown top key", "id = \"a.mod\"\ncolour = \"red\"\n",
       "invalid or unsupported manifest field 'colour' on line 2"},
      {"single-bracket header", kHead + "[feature]\n", "invalid manifest line 12"},
      {"spaces inside brackets", kHead + "[[ feature ]]\nid = \"second\"\nname = \"Second\"\n", ""},
      {"unknown section", kHead + "[[gadget]]\n", "unsupported manifest section [[gadget]]"},
      {"choice before option", kHead + "[[option.choice]]\n", "option.choice appears before option"},
      {"bad escape", kHead + "description = \"a\\qb\"\n",
       "invalid or unsupported manifest field 'description' on line 12"},
      {"backslash before closing quote", kHead + "description = \"ab\\\"\n",
       "invalid or unsupported manifest field 'description' on line 12"},
      {"bare true default", kHead + opt + "default = true\n", ""},
      {"quoted true default", kHead + opt + "default = \"true\"\n", ""},
      {"bare integer default", kHead + opt + "type = \"integer\"\nmin = 0\nmax = 10\nstep = 5\ndefault = 5\n", ""},
      {"integer without default", kHead + opt + "type = \"integer\"\nmax = 10\n",
       "Speed is outside its allowed range"},
      {"integer off grid", kHead + opt + "type = \"integer\"\nmax = 10\nstep = 5\ndefault = 3\n",
       "Speed is outside its allowed range"},
      {"step 0", kHead + opt + "type = \"integer\"\nmax = 10\nstep = 0\ndefault = 0\n",
       "Speed is outside its allowed range"},
      {"choice without default", kHead + opt + "type = \"choice\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"A\"\n",
       "Speed has an unknown choice"},
      {"choice with empty label",
       kHead + opt + "type = \"choice\"\ndefault = \"a\"\n[[option.choice]]\nvalue = \"a\"\nlabel = \"\"\n",
       "choice option has no valid choices"},
      {"same option id under two features",
       kHead + "[[feature]]\nid = \"two\"\nname = \"Two\"\n" + opt + "[[option]]\nfeature = \"two\"\nid = \"o\"\nlabel = \"L\"\n",
       ""},
      {"duplicate option", kHead + opt + opt, "manifest has an invalid option"},
      {"plugin before its feature",
       "[[plugin]]\nid = \"p\"\nfeature = \"main\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n", "plugin has an invalid feature or id"},
      {"empty plugin section", kHead + "[[plugin]]\n", ""},
      {"plugin with bad id", kHead + "[[plugin]]\nid = \"P\"\nfeature = \"main\"\n",
       "plugin has an invalid feature or id"},
      {"pokes with trailing comma", kHead + var + "boot_pokes = \"0x7E0000=1, 0x7E0001=2,\"\n", ""},
      {"nine pokes", kHead + var + "boot_pokes = \"1=1,2=2,3=3,4=4,5=5,6=6,7=7,8=8,9=9\"\n",
       "invalid or unsupported manifest field 'boot_pokes' on line 16"},
      {"poke value 256", kHead + var + "boot_pokes = \"1=256\"\n",
       "invalid or unsupported manifest field 'boot_pokes' on line 16"},
      {"boot_entry 0x1000000", kHead + var + "boot_entry = 0x1000000\n",
       "invalid or unsupported manifest field 'boot_entry' on line 16"},
      {"wram 0x1F000", kHead + var + "selector_wram = \"0x1F000=3\"\n", ""},
      {"wram 0x20000", kHead + var + "selector_wram = \"0x20000=3\"\n",
       "invalid or unsupported manifest field 'selector_wram' on line 16"},
      {"same variant id under two features",
       kHead + "[[feature]]\nid = \"two\"\nname = \"Two\"\n" + var +
           "[[variant]]\nfeature = \"two\"\nid = \"v\"\nmodule = \"m\"\n",
       "manifest has an invalid or duplicate variant"},
      {"variant source_rom of another feature",
       kHead + "[[feature]]\nid = \"two\"\nname = \"Two\"\n[[external_rom]]\nfeature = \"two\"\nid = \"r\"\nlabel = \"R\"\n" +
           var + "source_rom = \"r\"\n",
       "variant 'v' names a source_rom that is not an external_rom of its feature"},
      {"variant patch undeclared", kHead + var + "patch = \"p\"\n",
       "variant 'v' names a patch that is not declared by its feature"},
      {"patch with drive letter", kHead + "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"C:x.bps\"\n",
       "manifest has an invalid patch"},
      {"patch climbing", kHead + "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"a/../../x.bps\"\n",
       "manifest has an invalid patch"},
      {"uppercase target", "id = \"a.mod\"\nname = \"A\"\nversion = \"1\"\nformat_version = 1\n[[target]]\n"
                           "game_id = \"g\"\nrom_sha256 = \"" + std::string(64, 'A') + "\"\n[[feature]]\nid = \"f\"\nname = \"F\"\n",
       "manifest has an invalid target"},
      {"duplicate feature", kHead + "[[feature]]\nid = \"main\"\nname = \"Again\"\n",
       "manifest has an invalid or duplicate feature"},
      {"resource size 0", kHead + "[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\nsize = 0\n",
       "invalid or unsupported manifest field 'size' on line 16"},
      {"resource sha1 uppercase",
       kHead + "[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\nnormalized_sha1 = \"" + std::string(40, 'F') + "\"\n",
       "manifest has an invalid resource sha1"},
      {"shared key invalid", kHead + "[[resource]]\nfeature = \"main\"\nid = \"r\"\nlabel = \"R\"\nshared_key = \".x\"\n",
       "manifest has an invalid shared resource key or sha256"},
      {"resolver other", kHead + "resolver = \"magic\"\n", "invalid or unsupported manifest field 'resolver' on line 12"},
      // A version becomes a folder name: only one safe path component.
      {"version with slash", "version = \"../x\"\n", "invalid or unsupported manifest field 'version' on line 1"},
      {"version dot-dot", "version = \"..\"\n", "invalid or unsupported manifest field 'version' on line 1"},
      {"version 32 chars", "version = \"" + std::string(32, '1') + "\"\n",
       "invalid or unsupported manifest field 'version' on line 1"},
      {"version with space", "version = \"1 0\"\n", "invalid or unsupported manifest field 'version' on line 1"},
      {"version empty", "version = \"\"\n", "invalid or unsupported manifest field 'version' on line 1"},
  };
  // The `what` label goes with every expectation, so a failure names its case.
  for (const Case &c : cases) {
    Read r = read_text(c.text);
    // An empty expected error, whose first character is the terminator, means the file must be
    // accepted.
    if (!*c.error) {
      EXPECT_TRUE(r.ok) << c.what << ": " << r.error;
    } else {
      EXPECT_FALSE(r.ok) << c.what;
      EXPECT_EQ(r.error, c.error) << c.what;
    }
  }
}

// Checks that values come out the same whatever their written form. Bare and quoted defaults are
// both kept as text, and a quoted hex boot_entry equals a bare decimal one. Values left out get
// defaults: the feature's group and each variant's display and save names. The external_rom
// section is stored in resources, after the folder resource.
TEST(ModManifest, ValuesAreStoredAsRead) {
  Read r = read_text(
      kHead +
      "[[option]]\nfeature = \"main\"\nid = \"on\"\nlabel = \"On\"\ndefault = true\n"
      "[[option]]\nfeature = \"main\"\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = -5\nmax = 5\ndefault = -5\n"
      "[[plugin]]\nid = \"thistlemoor.widescreen\"\nfeature = \"main\"\n"
      "[[resource]]\nfeature = \"main\"\nid = \"folder\"\nlabel = \"Folder\"\nformat = \"folder\"\n"
      "[[external_rom]]\nfeature = \"main\"\nid = \"rom\"\nlabel = \"Rom\"\nformat = \"n64\"\nrequired = false\n"
      "[[patch]]\nfeature = \"main\"\nid = \"p\"\nfile = \"p.bps\"\n"
      "[[variant]]\nfeature = \"main\"\nid = \"v\"\nmodule = \"m\"\nboot_entry = \"0x8000\"\n"
      "boot_pokes = \"0x7E0000=1, 0x7E0001=0x22,\"\npatch = \"p\"\nsource_rom = \"rom\"\n"
      "[[variant]]\nfeature = \"main\"\nid = \"w\"\nmodule = \"m\"\nboot_entry = 32768\n");
  // Stops the test on a failed read, so the indexing below never touches an empty package.
  ASSERT_TRUE(r.ok) << r.error;
  const Package &p = r.pkg;
  EXPECT_EQ(p.format_version, 1);
  // Both the bare true here and the bare -5 below come back as strings ("true", "-5"), not typed
  // values.
  EXPECT_EQ(p.options[0].default_value, "true");
  EXPECT_EQ(p.options[1].default_value, "-5");
  ASSERT_EQ(p.features[0].plugins.size(), 1u);
  EXPECT_EQ(p.features[0].plugins[0], "thistlemoor.widescreen");
  // The feature section sets no group, so this is the value filled in when none is given.
  EXPECT_EQ(p.features[0].group, "General");
  // A folder resource keeps empty patterns; an n64 image gets its own.
  EXPECT_EQ(p.resources[0].file_patterns, "");
  EXPECT_EQ(p.resources[0].file_description, "");
  EXPECT_EQ(p.resources[1].file_patterns, "*.z64,*.v64,*.n64");
  EXPECT_EQ(p.resources[1].file_description, "Nintendo 64 ROM");
  EXPECT_FALSE(p.resources[1].required);
  // Checking the sizes first keeps variants[1] and boot_pokes[1] from reading past the end.
  ASSERT_EQ(p.variants.size(), 2u);
  EXPECT_EQ(p.variants[0].boot_entry, p.variants[1].boot_entry);  // quoted 0x8000 == bare 32768
  // The trailing comma after the second poke adds no third, empty entry.
  ASSERT_EQ(p.variants[0].boot_pokes.size(), 2u);
  EXPECT_EQ(p.variants[0].boot_pokes[1].address, 0x7E0001u);
  EXPECT_EQ(p.variants[0].boot_pokes[1].value, 0x22);
  // Neither name is set in the section, so both fall back to the variant's id.
  EXPECT_EQ(p.variants[0].display_name, "v");
  EXPECT_EQ(p.variants[0].save_namespace, "v");
}

// The path is never created; the error repeats it word for word after a fixed prefix.
TEST(ModManifest, MissingFileNamesThePath) {
  Package p;
  std::string error;
  EXPECT_FALSE(read_manifest("/nonexistent/manifest.toml", &p, &error));
  EXPECT_EQ(error, "cannot open manifest: /nonexistent/manifest.toml");
}

// valid_id allows up to 96 characters: 96 passes, 97 fails. It rejects a leading or trailing dot,
// uppercase letters and the empty string.
TEST(ModManifest, IdAndOptionRules) {
  EXPECT_TRUE(valid_id("a"));
  EXPECT_TRUE(valid_id(std::string(96, 'a')));
  EXPECT_FALSE(valid_id(std::string(97, 'a')));
  EXPECT_FALSE(valid_id(".a"));
  EXPECT_FALSE(valid_id("a."));
  EXPECT_FALSE(valid_id("Abc"));
  EXPECT_FALSE(valid_id(""));
  Option o;
  o.label = "Step";
  o.type = OptionType::Integer;
  o.min = 0;
  o.max = 10;
  o.step = 5;
  // The grid is min 0 with step 5, up to max 10. " 5 " passes, so spaces around the number are
  // ignored.
  for (const char *good : {"0", "5", "10", " 5 "}) EXPECT_TRUE(validate_option_value(o, good, nullptr)) << good;
  // "3" is off the step grid, "11" is above max, and "5x" shows that trailing characters are not
  // ignored.
  for (const char *bad : {"3", "11", "5x", "", "-0x1"}) EXPECT_FALSE(validate_option_value(o, bad, nullptr)) << bad;
  // Setting the full int64 range makes the distance from min exceed INT64_MAX for most values.
  o.min = INT64_MIN;
  o.max = INT64_MAX;
  o.step = 3;
  // The distance from the minimum is taken without overflowing.
  EXPECT_TRUE(validate_option_value(o, "9223372036854775807", nullptr));  // distance 2^64 - 1, a multiple of 3
  // The distance here is 2^64 - 2, which leaves remainder 2 when divided by 3, so the value is off
  // the grid even though it is in range.
  EXPECT_FALSE(validate_option_value(o, "9223372036854775806", nullptr));
  // Only the label is set. The expected sentence shows that an Option left at its defaults is
  // checked as true or false, with the label placed at the start of the message.
  Option b;
  b.label = "Flag";
  std::string sentence;
  // The check is case-sensitive: "TRUE" is rejected, and the sentence is written through the
  // pointer.
  EXPECT_FALSE(validate_option_value(b, "TRUE", &sentence));
  EXPECT_EQ(sentence, "Flag must be true or false");
}

}  // namespace
