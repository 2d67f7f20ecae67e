/*
 * Tests the variant registry through its C interface: registering title builtins and
 * package-declared variants, deriving save folders, storing and reading the last selection,
 * checking a variant's image (digest, IPS patch, program module), checking declared variants
 * through the mod package services, and preparing a variant, which switches the active module,
 * game record and save root. The fixture swaps in fake content services whose answers come from
 * the shared g_mods. It empties the variant and module registries and points the save root at a
 * temporary folder. TearDown puts the services, module selection, save root and title record back,
 * so each test starts from the same globals.
 */
#include "runtime/rtl/snes_variants.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "runtime/cpu/program_module.h"
#include "runtime/rtl/battery_ram.h"
#include "runtime/rtl/game_registration.h"
#include "runtime/cpu/hashes.h"
#include "runtime/snes/rtl_services.h"
#include "support/test_support.h"
#include "title/game_info.h"

namespace {

using testsupport::TempDir;

// What the mod packages would answer, set per test.
struct FakeMods {
  // Answer of variant_feature_enabled for every package and feature; tests set it to false to see
  // the "enable it in Mods" refusal.
  bool enabled = true;
  // Path handed back by variant_resource_path; an empty path reads as "no ROM selected".
  std::string rom_path;
};
FakeMods g_mods;

// Both name arguments are ignored: one switch decides the feature for every variant.
int fake_feature_enabled(const char *, const char *) { return g_mods.enabled ? 1 : 0; }
// The buffer always gets the path, cut to `size` by snprintf, but only a non-empty path reports
// success, so an empty one still leaves an empty string in `buf`.
int fake_resource_path(const char *, const char *, const char *, char *buf, size_t size) {
  snprintf(buf, size, "%s", g_mods.rom_path.c_str());
  return g_mods.rom_path.empty() ? 0 : 1;
}

// Counts calls of the session_reset hook of a bound game record; a builtin preparation is expected
// to call it once.
int g_session_resets = 0;
void count_session_reset(void) { g_session_resets++; }

// Deterministic filler bytes: a linear congruential step per byte, keeping the top 8 bits of the
// state, so one seed always gives the same image and the same digests.
std::vector<uint8_t> pattern(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed;
  for (size_t i = 0; i < n; i++) {
    x = x * 1664525u + 1013904223u;
    v[i] = (uint8_t)(x >> 24);
  }
  return v;
}

// `out` must hold 32 bytes, the size of a SHA-256 digest.
void digest_of(const std::vector<uint8_t> &bytes, uint8_t out[32]) { sha256_compute(bytes.data(), bytes.size(), out); }

// An IPS patch of byte records (offset, bytes).
std::vector<uint8_t> ips(const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> &records) {
  // IPS layout: the "PATCH" header, then per record a 3-byte big-endian offset, a 2-byte
  // big-endian length and the data, then "EOF". One record of 2 bytes therefore gives 5 + 7 + 3 =
  // 15 bytes.
  std::vector<uint8_t> p = {'P', 'A', 'T', 'C', 'H'};
  for (const auto &r : records) {
    // Only the low 24 bits of the offset are written, so 0xFFFFFF is the furthest offset a record
    // can name.
    p.push_back((uint8_t)(r.first >> 16));
    p.push_back((uint8_t)(r.first >> 8));
    p.push_back((uint8_t)r.first);
    // The length keeps only its low 16 bits; every record here has a non-empty payload.
    p.push_back((uint8_t)(r.second.size() >> 8));
    p.push_back((uint8_t)r.second.size());
    p.insert(p.end(), r.second.begin(), r.second.end());
  }
  p.insert(p.end(), {'E', 'O', 'F'});
  return p;
}

// Fixture shared by every test below; the registries it clears are process globals, so tests
// depend on SetUp running first.
class Variants : public testing::Test {
 protected:
  void SetUp() override {
    // Kept whole so TearDown can install the services exactly as they were.
    saved_content_ = g_rtl_content;
    // Starts from the installed services so only the two variant hooks differ.
    RtlContentServices fake = g_rtl_content;
    fake.variant_feature_enabled = fake_feature_enabled;
    fake.variant_resource_path = fake_resource_path;
    RtlInstallContentServices(&fake);
    // Back to enabled with no ROM path, whatever the last test left.
    g_mods = FakeMods{};
    g_session_resets = 0;
    snes_variant_reset_for_tests();
    program_module_reset_for_tests();
    // The temporary folder must exist; base_ is the "saves" folder inside it that later tests
    // compare RtlSaveRoot() against.
    ASSERT_FALSE(dir_.path.empty());
    base_ = dir_ / "saves";
    RtlSetSaveRoot(base_.c_str());
  }
  // Preparation can change the selected module, save root and g_rtl_game_info, so each is restored
  // here, the title's own record last.
  void TearDown() override {
    snes_variant_reset_for_tests();
    snes_program_module_select(nullptr);
    program_module_reset_for_tests();
    RtlInstallContentServices(&saved_content_);
    RtlSetSaveRoot(nullptr);
    RtlRegisterGame(&kGameInfo);
  }
  // Zeroed first so every field not set here is empty; registration fills display name, save
  // namespace and selector group from those blanks, as the registry tests check.
  static SnesVariantDeclaration declaration(const char *id, const char *module = "alt") {
    SnesVariantDeclaration d;
    memset(&d, 0, sizeof(d));
    snprintf(d.id, sizeof(d.id), "%s", id);
    snprintf(d.module, sizeof(d.module), "%s", module);
    snprintf(d.package, sizeof(d.package), "pkg");
    snprintf(d.feature, sizeof(d.feature), "feat");
    return d;
  }
  // Runs fn with stderr captured and returns what it printed, so the registry's diagnostics can be
  // compared word for word.
  static std::string stderr_of(const std::function<void()> &fn) {
    testing::internal::CaptureStderr();
    fn();
    return testing::internal::GetCapturedStderr();
  }
  RtlContentServices saved_content_;
  TempDir dir_;
  std::string base_;
};

// [SECTION] Registry

TEST_F(Variants, BuiltinsRegisterOnceUpToThirtyTwo) {
  // Empty display name, null module and empty group fall back to the id, "main" and "default"; the
  // save namespace is the id.
  SnesVariant *first = snes_variant_register_builtin("base", "", nullptr, "", 0, 0, 0, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->decl.display_name, "base");
  EXPECT_STREQ(first->decl.module, "main");
  EXPECT_STREQ(first->decl.selector_group, "default");
  EXPECT_STREQ(first->decl.save_namespace, "base");
  EXPECT_EQ(first->builtin, 1);
  EXPECT_EQ(first->usable, 1);
  EXPECT_STREQ(first->status, "");
  // The first builtin becomes active at once, on profile 1.
  EXPECT_EQ(snes_variant_active(), first);
  EXPECT_EQ(snes_variant_active_profile(), 1);
  // A null or empty id is refused.
  EXPECT_EQ(snes_variant_register_builtin(nullptr, "", "", "", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(snes_variant_register_builtin("", "", "", "", 0, 0, 0, 0), nullptr);
  EXPECT_EQ(stderr_of([] { EXPECT_EQ(snes_variant_register_builtin("base", "", "", "", 0, 0, 0, 0), nullptr); }),
            "[variant] duplicate builtin id 'base'\n");
  // 31 more builtins bring the registry to 32 entries, indexes 0 to 31.
  for (int i = 1; i < 32; i++)
    ASSERT_NE(snes_variant_register_builtin(("b" + std::to_string(i)).c_str(), "B", "m", "g", i, 0, 0, 0), nullptr);
  EXPECT_EQ(snes_variant_count(), 32u);
  EXPECT_EQ(stderr_of([] { EXPECT_EQ(snes_variant_register_builtin("extra", "", "", "", 0, 0, 0, 0), nullptr); }),
            "[variant] registry full (32); 'extra' dropped\n");
  // A dropped registration leaves the active variant alone.
  EXPECT_EQ(snes_variant_active(), first);  // the first stays active
  EXPECT_EQ(snes_variant_at(32), nullptr);
  EXPECT_EQ(snes_variant_find(nullptr), nullptr);
  // find() returns the same pointer as at() for the entry's registration index.
  EXPECT_EQ(snes_variant_find("b31"), snes_variant_at(31));
}

TEST_F(Variants, DeclarationsReplaceEachOtherButNotBuiltins) {
  snes_variant_register_builtin("base", "Base", "main", "", 0, 0, 0, 0);
  SnesVariantDeclaration d = declaration("hard");
  // 12 boot pokes are asked for; the stored copy keeps 8.
  d.boot_policy.poke_count = 12;
  SnesVariant *v = snes_variant_register_declared(&d);
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v->decl.display_name, "hard");
  EXPECT_STREQ(v->decl.save_namespace, "hard");
  EXPECT_STREQ(v->decl.selector_group, "default");
  EXPECT_EQ(v->decl.boot_policy.poke_count, 8u);
  EXPECT_EQ(v->builtin, 0);
  // A declared variant is not usable until a check passes, and has no program module yet.
  EXPECT_EQ(v->usable, 0);
  EXPECT_STREQ(v->status, "not yet checked");
  EXPECT_EQ(v->program_module, nullptr);

  snprintf(d.display_name, sizeof(d.display_name), "Hard mode");
  // Same id again: updated in place, same pointer, count still 2.
  SnesVariant *again = snes_variant_register_declared(&d);
  EXPECT_EQ(again, v);
  EXPECT_EQ(snes_variant_count(), 2u);
  EXPECT_STREQ(v->decl.display_name, "Hard mode");

  // A declared variant may not take a builtin's id.
  SnesVariantDeclaration clash = declaration("base");
  EXPECT_EQ(stderr_of([&] { EXPECT_EQ(snes_variant_register_declared(&clash), nullptr); }),
            "[variant] package variant 'base' collides with the title's builtin variant; ignored\n");
  EXPECT_EQ(snes_variant_count(), 2u);
  // An empty id and a null declaration are both refused.
  SnesVariantDeclaration empty = declaration("");
  EXPECT_EQ(snes_variant_register_declared(&empty), nullptr);
  EXPECT_EQ(snes_variant_register_declared(nullptr), nullptr);
}

TEST_F(Variants, SaveFolderNamesMustBePlain) {
  // With an empty namespace the id is the folder name, so "../up" and ".." fail on the id, while
  // "a/b" passes because its namespace "ok" is used. Refused: dot entries, either slash, space,
  // colon and a non-ASCII byte; letters, digits, dash, underscore and inner dots pass.
  struct Case {
    const char *id, *ns;
    bool ok;
  } cases[] = {
      {"hard", "", true},          {"hard", "Hard-1_v2.0", true}, {"hard", "..", false},
      {"hard", ".", false},        {"hard", "a/b", false},        {"hard", "a\\b", false},
      {"hard", "sp ace", false},   {"../up", "", false},          {"..", "", false},
      {"a/b", "ok", true},         {"hard", "x:y", false},        {"hard", "\xc3\xa9", false},
  };
  for (const Case &c : cases) {
    // Reset per case so the count check below sees only this case's registration.
    snes_variant_reset_for_tests();
    SnesVariantDeclaration d = declaration(c.id);
    snprintf(d.save_namespace, sizeof(d.save_namespace), "%s", c.ns);
    std::string err = stderr_of([&] { EXPECT_EQ(snes_variant_register_declared(&d) != nullptr, c.ok) << c.id << " " << c.ns; });
    if (c.ok) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find("unusable save folder name"), std::string::npos) << err;
      EXPECT_EQ(snes_variant_count(), 0u);
    }
  }
}

// Builtins and declared variants are registered interleaved to show that clearing compacts the
// builtins without reordering them.
TEST_F(Variants, ClearingKeepsBuiltinsInOrderAndTheActiveBuiltin) {
  snes_variant_register_builtin("a", "", "", "", 0, 0, 0, 0);
  SnesVariantDeclaration d1 = declaration("d1"), d2 = declaration("d2");
  snes_variant_register_declared(&d1);
  snes_variant_register_builtin("b", "", "", "", 0, 0, 0, 0);
  snes_variant_register_declared(&d2);
  snes_variant_register_builtin("c", "", "", "", 0, 0, 0, 0);
  // Make "c" active through a preparation.
  std::vector<uint8_t> rom = pattern(1024, 1);
  const uint8_t *img;
  size_t len;
  int owned;
  char msg[160];
  // Profile 2 of a builtin with no registered module still succeeds and makes "c" active.
  ASSERT_EQ(snes_variant_prepare("c", 2, rom.data(), rom.size(), &img, &len, &owned, msg, sizeof(msg)), 1) << msg;
  // Removes d1 and d2; "c" moves from index 4 to index 2 and must still be the active one.
  snes_variant_clear_declared();
  ASSERT_EQ(snes_variant_count(), 3u);
  EXPECT_STREQ(snes_variant_at(0)->decl.id, "a");
  EXPECT_STREQ(snes_variant_at(1)->decl.id, "b");
  EXPECT_STREQ(snes_variant_at(2)->decl.id, "c");
  ASSERT_NE(snes_variant_active(), nullptr);
  EXPECT_STREQ(snes_variant_active()->decl.id, "c");
}

// [SECTION] Save roots and the last selection

TEST_F(Variants, SaveRoots) {
  // The declared variant gets namespace "hardns", which its folders use in place of the id.
  SnesVariant *b = snes_variant_register_builtin("base", "", "", "", 0, 0, 0, 0);
  SnesVariantDeclaration d = declaration("hard");
  snprintf(d.save_namespace, sizeof(d.save_namespace), "hardns");
  SnesVariant *h = snes_variant_register_declared(&d);
  // Profile 1 of a builtin is the base itself; every other profile, and every profile of a
  // declared variant, is base/variants/<namespace>/p<n>. Profiles clamp to 1..3 (5 gives p3, 0 and
  // -4 give 1). A null or empty base means "saves", a null variant returns the base, and the
  // return value is the length written.
  struct Case {
    const SnesVariant *v;
    int profile;
    const char *base, *want;
  } cases[] = {
      {b, 1, nullptr, "saves"},          {b, 0, "root", "root"},
      {b, 5, nullptr, "saves/variants/base/p3"}, {b, 2, "r", "r/variants/base/p2"},
      {h, 1, "", "saves/variants/hardns/p1"},     {h, -4, "r", "r/variants/hardns/p1"},
      {nullptr, 3, "r", "r"},
  };
  for (const Case &c : cases) {
    char buf[96];
    // 96 bytes holds every expected path here.
    int n = snes_variant_save_root(c.v, c.profile, c.base, buf, sizeof(buf));
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(n, (int)strlen(c.want));
  }
}

// The file lives at <base>/variants/last-selection.txt and holds the id line, then the profile
// line.
TEST_F(Variants, LastSelectionFile) {
  SnesVariant *b = snes_variant_register_builtin("base", "", "", "", 0, 0, 0, 0);
  ASSERT_EQ(snes_variant_store_last_selection(base_.c_str(), b, 2), 1);
  EXPECT_EQ(testsupport::read_file(base_ + "/variants/last-selection.txt"), "base\n2\n");
  char id[128];
  int profile = 0;
  EXPECT_EQ(snes_variant_load_last_selection(base_.c_str(), id, sizeof(id), &profile), 1);
  EXPECT_STREQ(id, "base");
  EXPECT_EQ(profile, 2);

  // On reading, a profile outside 1..3 becomes 1 (7 gives 1, unlike the save root's clamp to 3),
  // CRLF endings are accepted and a missing profile line means 1. An unregistered id returns 0 but
  // still fills id and profile; an empty file gives an empty id and profile 1.
  struct Case {
    const char *text;
    int result, profile;
    const char *id;
  } cases[] = {
      {"base\n0\n", 1, 1, "base"}, {"base\n7\n", 1, 1, "base"},   {"base\r\n3\r\n", 1, 3, "base"},
      {"base\n", 1, 1, "base"},    {"other\n2\n", 0, 2, "other"}, {"", 0, 1, ""},
  };
  for (const Case &c : cases) {
    ASSERT_TRUE(testsupport::write_file(base_ + "/variants/last-selection.txt", std::string(c.text)));
    profile = 0;
    EXPECT_EQ(snes_variant_load_last_selection(base_.c_str(), id, sizeof(id), &profile), c.result) << c.text;
    EXPECT_EQ(profile, c.profile) << c.text;
    EXPECT_STREQ(id, c.id);
  }
  // No file under that folder: 0.
  EXPECT_EQ(snes_variant_load_last_selection((dir_ / "none").c_str(), id, sizeof(id), &profile), 0);
  // A null variant is stored as an empty id line.
  EXPECT_EQ(snes_variant_store_last_selection(base_.c_str(), nullptr, 1), 1);
  EXPECT_EQ(testsupport::read_file(base_ + "/variants/last-selection.txt"), "\n1\n");
}

// [SECTION] Checks

struct ModuleFixture {
  // Only the id, size and SHA-256 are set: the parts of a module that an image is checked against.
  ProgramModule module{};
  explicit ModuleFixture(const char *id, const std::vector<uint8_t> &image) {
    module.id = id;
    module.rom_size = (uint32_t)image.size();
    sha256_compute(image.data(), image.size(), module.rom_sha256);
  }
};

TEST_F(Variants, ImageStepsDigestPatchAndModule) {
  std::vector<uint8_t> source = pattern(4096, 7);
  std::vector<uint8_t> target = source;
  target[0x10] = 0xAA;
  target[0x11] = 0xBB;
  std::string patch_path = dir_ / "p.ips";
  // 15 bytes: header, one record of 3 + 2 + 2 bytes, trailer.
  ASSERT_TRUE(testsupport::write_file(patch_path, ips({{0x10, {0xAA, 0xBB}}}).data(), 5 + 7 + 3));
  ModuleFixture alt("alt", target);

  SnesVariantDeclaration d = declaration("hard");
  digest_of(source, d.source_sha256);
  d.has_source_sha256 = 1;
  snprintf(d.patch, sizeof(d.patch), "%s", patch_path.c_str());
  digest_of(target, d.target_sha256);
  d.has_target_sha256 = 1;

  char status[160];
  uint8_t *out = nullptr;
  size_t out_len = 0;
  // On success `out` is a new heap buffer with the patched image that the caller frees, and the
  // status is empty.
  ASSERT_EQ(snes_variant_check_image(&d, &alt.module, source.data(), source.size(), &out, &out_len, status,
                                     sizeof(status)),
            1)
      << status;
  EXPECT_STREQ(status, "");
  ASSERT_EQ(out_len, target.size());
  EXPECT_EQ(memcmp(out, target.data(), out_len), 0);
  free(out);

  // Each case changes one copy of the passing setup, and the status names the check that refused
  // it; a missing module gets the same message as a module of another image.
  struct Case {
    const char *what;
    void (*change)(SnesVariantDeclaration &, std::vector<uint8_t> &, ProgramModule &);
    const char *status;
  } cases[] = {
      {"wrong target digest", [](SnesVariantDeclaration &d, std::vector<uint8_t> &, ProgramModule &) { d.target_sha256[0] ^= 1; },
       "patched ROM does not match its declared digest"},
      {"wrong source digest", [](SnesVariantDeclaration &d, std::vector<uint8_t> &, ProgramModule &) { d.source_sha256[31] ^= 1; },
       "ROM does not match the required image"},
      {"module of another image", [](SnesVariantDeclaration &, std::vector<uint8_t> &, ProgramModule &m) { m.rom_sha256[5] ^= 1; },
       "image does not match module 'alt'"},
      {"no module", [](SnesVariantDeclaration &, std::vector<uint8_t> &, ProgramModule &m) { m.id = nullptr; },
       "image does not match module 'alt'"},
      {"missing patch", [](SnesVariantDeclaration &d, std::vector<uint8_t> &, ProgramModule &) { strcat(d.patch, ".gone"); },
       "patch file missing"},
      {"empty source", [](SnesVariantDeclaration &, std::vector<uint8_t> &s, ProgramModule &) { s.clear(); },
       "no source ROM"},
  };
  for (const Case &c : cases) {
    SnesVariantDeclaration dc = d;
    std::vector<uint8_t> src = source;
    ProgramModule m = alt.module;
    c.change(dc, src, m);
    // A cleared id stands for "no module", passed as a null pointer.
    const ProgramModule *mp = m.id ? &m : nullptr;
    // A non-null value beforehand shows that a refusal writes nullptr back.
    out = (uint8_t *)1;
    EXPECT_EQ(snes_variant_check_image(&dc, mp, src.data(), src.size(), &out, &out_len, status, sizeof(status)), 0)
        << c.what;
    EXPECT_STREQ(status, c.status) << c.what;
    EXPECT_EQ(out, nullptr);
  }

  // A patch whose output would pass 16 MiB.
  std::string big = dir_ / "big.ips";
  // Two bytes at 0xFFFFFF end at 0x1000001, one byte past 16 MiB; the null output pointers show a
  // check may run with no image wanted.
  std::vector<uint8_t> far = ips({{0xFFFFFF, {1, 2}}});
  ASSERT_TRUE(testsupport::write_file(big, far.data(), far.size()));
  SnesVariantDeclaration db = d;
  snprintf(db.patch, sizeof(db.patch), "%s", big.c_str());
  EXPECT_EQ(snes_variant_check_image(&db, &alt.module, source.data(), source.size(), nullptr, nullptr, status,
                                     sizeof(status)),
            0);
  EXPECT_STREQ(status, "patched result exceeds the size limit");

  // Without a patch the image is a copy of the source.
  ModuleFixture plain("alt", source);
  SnesVariantDeclaration dn = d;
  dn.patch[0] = 0;
  dn.has_target_sha256 = 0;
  ASSERT_EQ(snes_variant_check_image(&dn, &plain.module, source.data(), source.size(), &out, &out_len, status,
                                     sizeof(status)),
            1);
  // Even unpatched, the image is a fresh copy and not the caller's buffer.
  EXPECT_NE(out, source.data());
  EXPECT_EQ(std::vector<uint8_t>(out, out + out_len), source);
  free(out);
}

TEST_F(Variants, DeclaredCheckReadsTheSourceThroughTheModPackages) {
  // A 4 MiB source with a copier header: hashed and patched as its last 4 MiB.
  std::vector<uint8_t> image = pattern(4194304, 3);
  std::vector<uint8_t> file(512, 0xEE);
  file.insert(file.end(), image.begin(), image.end());
  // 4 MiB plus the 512-byte header.
  ASSERT_EQ(file.size(), 4194816u);
  std::string rom = dir_ / "source.sfc";
  ASSERT_TRUE(testsupport::write_file(rom, file.data(), file.size()));
  std::vector<uint8_t> target = image;
  // The patch offset counts from the image, not from the start of the file with its header.
  target[0x7FC0] = 'T';
  std::string patch = dir_ / "t.ips";
  std::vector<uint8_t> p = ips({{0x7FC0, {'T'}}});
  ASSERT_TRUE(testsupport::write_file(patch, p.data(), p.size()));
  ModuleFixture alt("alt", target);
  // Registered so the check can find module "alt" by name.
  ASSERT_EQ(snes_program_module_register(&alt.module), 1);

  SnesVariantDeclaration d = declaration("hard");
  // With a source ROM named, the source comes from the mod packages' path, not the launched bytes,
  // which here match nothing.
  snprintf(d.source_rom, sizeof(d.source_rom), "src");
  digest_of(image, d.source_sha256);
  d.has_source_sha256 = 1;
  snprintf(d.patch, sizeof(d.patch), "%s", patch.c_str());
  digest_of(target, d.target_sha256);
  d.has_target_sha256 = 1;
  SnesVariant *v = snes_variant_register_declared(&d);
  ASSERT_NE(v, nullptr);

  std::vector<uint8_t> launched = pattern(1024, 9);
  struct Case {
    bool enabled;
    const char *rom_path;
    const char *module;
    const char *status;
  } cases[] = {
      {false, "", "nope", "enable it in Mods"},  // whatever else is wrong
      {true, "", "nope", "module 'nope' is not part of this build"},
      {true, "", "alt", "select the required ROM in Mods"},
      {true, "/nonexistent/rom.sfc", "alt", "ROM file not found"},
      {true, rom.c_str(), "alt", ""},
  };
  for (const Case &c : cases) {
    g_mods.enabled = c.enabled;
    g_mods.rom_path = c.rom_path;
    snprintf(v->decl.module, sizeof(v->decl.module), "%s", c.module);
    int ok = snes_variant_check_declared(v, launched.data(), launched.size(), nullptr, nullptr);
    EXPECT_EQ(ok, c.status[0] == 0) << c.status;
    EXPECT_STREQ(v->status, c.status);
  }
  // A passing check binds the module to the variant.
  EXPECT_EQ(v->program_module, &alt.module);

  // The refresh marks it usable; builtins are always usable.
  snes_variant_register_builtin("base", "", "", "", 0, 0, 0, 0);
  // Refresh rechecks the declared variants and sets usable from the result.
  snes_variant_refresh(launched.data(), launched.size());
  EXPECT_EQ(v->usable, 1);
  EXPECT_EQ(snes_variant_find("base")->usable, 1);
  g_mods.enabled = false;
  snes_variant_refresh(launched.data(), launched.size());
  EXPECT_EQ(v->usable, 0);
  EXPECT_STREQ(v->status, "enable it in Mods");

  // Without the mod packages' answers the feature reads as disabled.
  RtlContentServices none = g_rtl_content;
  // A null hook stands for mod packages that give no answer.
  none.variant_feature_enabled = nullptr;
  RtlInstallContentServices(&none);
  g_mods.enabled = true;
  EXPECT_EQ(snes_variant_check_declared(v, launched.data(), launched.size(), nullptr, nullptr), 0);
  EXPECT_STREQ(v->status, "enable it in Mods");
}

// [SECTION] Preparation

TEST_F(Variants, PreparingABuiltinSelectsItsModuleAndGameRecord) {
  std::vector<uint8_t> rom = pattern(2048, 5);
  ModuleFixture main_module("main", rom);
  ASSERT_EQ(snes_program_module_register(&main_module.module), 1);
  // A copy of the title record with its own id and a counting reset hook.
  GameInfo game = kGameInfo;
  game.id = "variant-test";
  game.session_reset = count_session_reset;
  // Records for module "main" now resolve to this one.
  snes_variant_bind_game_info("main", &game);
  SnesVariant *b = snes_variant_register_builtin("base", "", "main", "", 0, 0, 0, 0);
  EXPECT_EQ(snes_variant_game_info_for(b), &game);

  const uint8_t *img = nullptr;
  size_t len = 0;
  int owned = -1;
  char msg[160];
  std::string err;
  int ok = 0;
  // A builtin with no patch hands back the launched ROM itself; owned 0 means the caller must not
  // free it.
  err = stderr_of([&] { ok = snes_variant_prepare("base", 1, rom.data(), rom.size(), &img, &len, &owned, msg, sizeof(msg)); });
  ASSERT_EQ(ok, 1) << msg;
  EXPECT_EQ(img, rom.data());
  EXPECT_EQ(len, rom.size());
  EXPECT_EQ(owned, 0);
  EXPECT_EQ(snes_program_module_active(), &main_module.module);
  EXPECT_EQ(b->program_module, &main_module.module);
  EXPECT_EQ(g_rtl_game_info, &game);
  EXPECT_EQ(g_session_resets, 1);
  // Profile 1 of a builtin keeps the base save root.
  EXPECT_STREQ(RtlSaveRoot(), base_.c_str());
  // Preparation logs the active variant, its module, profile and save folder on stderr.
  EXPECT_EQ(err, "[variant] active 'base' (module main) profile 1 saves=" + base_ + "\n");
  EXPECT_EQ(testsupport::read_file(base_ + "/variants/last-selection.txt"), "base\n1\n");

  // Profile 5 is profile 3 in a folder of its own, made on the way.
  ASSERT_EQ(snes_variant_prepare("base", 5, rom.data(), rom.size(), &img, &len, &owned, msg, sizeof(msg)), 1);
  const std::string p3 = base_ + "/variants/base/p3";
  EXPECT_STREQ(RtlSaveRoot(), p3.c_str());
  EXPECT_TRUE(testsupport::file_exists(p3));
  // The requested 5 is stored as 3.
  EXPECT_EQ(snes_variant_active_profile(), 3);
  // The base root stays the one from before the first preparation.
  EXPECT_EQ(testsupport::read_file(base_ + "/variants/last-selection.txt"), "base\n3\n");

  // Refusals change neither the active variant nor the save root.
  struct Case {
    const char *id;
    const uint8_t *rom;
    size_t len;
    const char *message;
  } cases[] = {{"nope", rom.data(), rom.size(), "unknown variant"},
               {"base", nullptr, 0, "no launched ROM"},
               {nullptr, rom.data(), rom.size(), "invalid variant request"}};
  for (const Case &c : cases) {
    EXPECT_EQ(snes_variant_prepare(c.id, 1, c.rom, c.len, &img, &len, &owned, msg, sizeof(msg)), 0);
    EXPECT_STREQ(msg, c.message);
    EXPECT_STREQ(RtlSaveRoot(), p3.c_str());
    EXPECT_EQ(snes_variant_active_profile(), 3);
  }
  // A null image pointer is refused as an invalid request.
  EXPECT_EQ(snes_variant_prepare("base", 1, rom.data(), rom.size(), nullptr, &len, &owned, msg, sizeof(msg)), 0);
  EXPECT_STREQ(msg, "invalid variant request");
}

TEST_F(Variants, PreparingADeclaredVariantHandsOverItsImage) {
  std::vector<uint8_t> launched = pattern(4096, 11);
  std::vector<uint8_t> target = launched;
  target[3] = 0x42;
  std::string patch = dir_ / "d.ips";
  std::vector<uint8_t> p = ips({{3, {0x42}}});
  ASSERT_TRUE(testsupport::write_file(patch, p.data(), p.size()));
  ModuleFixture alt("alt", target);
  ASSERT_EQ(snes_program_module_register(&alt.module), 1);
  snes_variant_register_builtin("base", "", "main", "", 0, 0, 0, 0);
  SnesVariantDeclaration d = declaration("hard");
  // A dot inside a namespace is allowed.
  snprintf(d.save_namespace, sizeof(d.save_namespace), "hard.ns");
  snprintf(d.patch, sizeof(d.patch), "%s", patch.c_str());
  d.boot_policy.poke_count = 1;
  // One poke (address, value) and the entry address go into the generic driver's boot policy on
  // preparation.
  d.boot_policy.pokes[0] = {0x7E0010, 0x99};
  d.boot_policy.entry_pc = 0x808000;
  SnesVariant *v = snes_variant_register_declared(&d);

  const uint8_t *img = nullptr;
  size_t len = 0;
  int owned = -1;
  char msg[160];
  int ok = 0;
  std::string err = stderr_of([&] { ok = snes_variant_prepare("hard", 2, launched.data(), launched.size(), &img, &len, &owned, msg, sizeof(msg)); });
  ASSERT_EQ(ok, 1) << msg;
  // owned 1: the patched image is a heap buffer the caller frees, as done below.
  EXPECT_EQ(owned, 1);
  ASSERT_EQ(len, target.size());
  EXPECT_EQ(memcmp(img, target.data(), len), 0);
  free((void *)img);
  EXPECT_EQ(v->usable, 1);
  EXPECT_EQ(snes_variant_active(), v);
  EXPECT_EQ(snes_program_module_active(), &alt.module);
  // No record bound for "alt": the generic frame driver runs it.
  EXPECT_EQ(g_rtl_game_info, snes_generic_frame_driver_game_info("hard"));
  EXPECT_STREQ(g_rtl_game_info->id, "hard");
  FrameBootPolicy policy = snes_generic_frame_driver_boot_policy();
  EXPECT_EQ(policy.poke_count, 1u);
  EXPECT_EQ(policy.entry_pc, 0x808000u);
  EXPECT_STREQ(RtlSaveRoot(), (base_ + "/variants/hard.ns/p2").c_str());
  EXPECT_NE(err.find("(module alt) profile 2"), std::string::npos) << err;

  // A failed check keeps everything where it was.
  g_mods.enabled = false;
  // The failed check marks the variant unusable but leaves the profile and save root of the
  // earlier preparation.
  EXPECT_EQ(snes_variant_prepare("hard", 1, launched.data(), launched.size(), &img, &len, &owned, msg, sizeof(msg)), 0);
  EXPECT_STREQ(msg, "enable it in Mods");
  EXPECT_EQ(v->usable, 0);
  EXPECT_EQ(snes_variant_active_profile(), 2);
  EXPECT_STREQ(RtlSaveRoot(), (base_ + "/variants/hard.ns/p2").c_str());

  // Back to the builtin: its boot policy is none.
  ASSERT_EQ(snes_variant_prepare("base", 1, launched.data(), launched.size(), &img, &len, &owned, msg, sizeof(msg)), 1);
  EXPECT_EQ(snes_generic_frame_driver_boot_policy().poke_count, 0u);
  // Nothing named "main" is registered in this test, so no module is active.
  EXPECT_EQ(snes_program_module_active(), nullptr);  // no "main" in this build
  EXPECT_STREQ(RtlSaveRoot(), base_.c_str());
}

TEST_F(Variants, ASaveRootThatWouldNotFitIsRefused) {
  // A 60-character folder plus a 40-character id pushes base/variants/<id>/p2 past what the save
  // root can hold.
  std::string deep = dir_.path + "/" + std::string(60, 'd');
  RtlSetSaveRoot(deep.c_str());
  std::vector<uint8_t> rom = pattern(1024, 2);
  snes_variant_register_builtin(std::string(40, 'v').c_str(), "", "", "", 0, 0, 0, 0);
  const uint8_t *img;
  size_t len;
  int owned;
  char msg[160];
  const std::string before = RtlSaveRoot();
  EXPECT_EQ(snes_variant_prepare(std::string(40, 'v').c_str(), 2, rom.data(), rom.size(), &img, &len, &owned, msg,
                                 sizeof(msg)),
            0);
  EXPECT_STREQ(msg, "save folder path too long");
  // The refusal leaves the save root as it was.
  EXPECT_EQ(RtlSaveRoot(), before);
}

// Empty and null module ids are ignored; binding an id again replaces its record.
TEST_F(Variants, GameRecordBindings) {
  GameInfo g1 = kGameInfo, g2 = kGameInfo;
  snes_variant_bind_game_info("", &g1);
  snes_variant_bind_game_info(nullptr, &g1);
  snes_variant_bind_game_info("m", &g1);
  snes_variant_bind_game_info("m", &g2);  // rebinding
  SnesVariant *v = snes_variant_register_builtin("x", "", "m", "", 0, 0, 0, 0);
  EXPECT_EQ(snes_variant_game_info_for(v), &g2);
  // With "m", m1 to m15 bound the table holds 16 ids, so "m16" is not kept and its variant falls
  // back to the generic frame driver's record.
  for (int i = 1; i < 16; i++) snes_variant_bind_game_info(("m" + std::to_string(i)).c_str(), &g1);
  snes_variant_bind_game_info("m16", &g1);  // a 17th id is ignored
  SnesVariant *w = snes_variant_register_builtin("y", "", "m16", "", 0, 0, 0, 0);
  EXPECT_EQ(snes_variant_game_info_for(w), snes_generic_frame_driver_game_info("y"));
  EXPECT_EQ(snes_variant_game_info_for(nullptr), nullptr);
}

}  // namespace
