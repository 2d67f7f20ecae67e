#include "launcher/binds/launcher_patch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "launcher/binds/launcher_hashes.h"
#include "support/patch_encoders.h"

namespace {

using namespace testsupport;

struct Result {
  bool ok;
  Bytes out;
};

Result Apply(const Bytes &src, const Bytes &patch) {
  uint8_t *buf = reinterpret_cast<uint8_t *>(8);
  uint64_t len = 77;
  bool ok = rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), &buf, &len);
  Result r{ok, {}};
  if (ok) {
    r.out.assign(buf, buf + len);
    free(buf);
  } else {
    // A failure hands back nothing.
    EXPECT_EQ(buf, reinterpret_cast<uint8_t *>(8));
    EXPECT_EQ(len, 77u);
  }
  return r;
}

TEST(LauncherPatch, DetectFormat) {
  struct Case {
    const char *bytes;
    size_t length;
    int format;
  } cases[] = {
      {"PATCH", 5, 1}, {"IPS32", 5, 2}, {"BPS1", 4, 3}, {"PATC", 4, 0}, {"BPS", 3, 0}, {"XXXXXX", 6, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ips_detect_format(reinterpret_cast<const uint8_t *>(c.bytes), c.length), c.format) << c.bytes;
  EXPECT_EQ(ips_detect_format(nullptr, 10), 0);
}

TEST(LauncherPatch, IpsCases) {
  Bytes src50 = random_bytes(50, 1);
  // A record past the end grows the output and zero-fills the gap.
  Result r = Apply(src50, Ips().record(100, {1, 2, 3, 4}).eof().b);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.out.size(), 104u);
  EXPECT_TRUE(std::equal(src50.begin(), src50.end(), r.out.begin()));
  for (int i = 50; i < 100; i++) EXPECT_EQ(r.out[i], 0) << i;
  EXPECT_EQ(r.out[103], 4);

  // A run inside the image.
  Bytes src64 = random_bytes(64, 2);
  r = Apply(src64, Ips().fill(10, 3, 0xFF).eof().b);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.out.size(), 64u);
  for (int i = 10; i < 13; i++) EXPECT_EQ(r.out[i], 0xFF);
  EXPECT_EQ(r.out[13], src64[13]);

  // A run of 0 beyond the end still lengthens with zeros.
  r = Apply(src64, Ips().fill(80, 0, 0xAA).eof().b);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out.size(), 80u);

  // An offset spelling "EOF" ends the records.
  r = Apply(src64, Ips().record(0x454F46, {9}).b);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, src64);

  // Cut after a whole record: applied. Cut inside one: refused.
  Bytes whole = Ips().record(5, {7, 7}).b;
  r = Apply(src64, whole);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out[5], 7);
  Bytes cut = Ips().record(5, {7, 7, 7, 7}).record(9, {1, 2, 3, 4, 5}).b;
  cut.resize(cut.size() - 2);
  EXPECT_FALSE(Apply(src64, cut).ok);

  // An empty source starts from nothing.
  r = Apply({}, Ips().record(2, {5}).eof().b);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, (Bytes{0, 0, 5}));

  // Too short or unknown headers.
  EXPECT_FALSE(Apply(src64, Bytes{'P', 'A', 'T', 'C', 'H', 'E', 'O'}).ok);
  EXPECT_FALSE(Apply(src64, Bytes{'N', 'O', 'P', 'E', '!', 'E', 'O', 'F'}).ok);
}

TEST(LauncherPatch, Ips32ReachesPast16MiB) {
  const uint32_t at = (16u << 20) + 10;
  Result r = Apply(random_bytes(100, 3), Ips(true).record(at, {0xAB}).eof().b);
  ASSERT_TRUE(r.ok);
  ASSERT_EQ(r.out.size(), (size_t)at + 1);
  EXPECT_EQ(r.out[at], 0xAB);
  // An offset past the output limit is refused rather than allocated.
  EXPECT_FALSE(Apply(random_bytes(100, 3), Ips(true).record(0xFFFFFF00u, {1}).eof().b).ok);
}

struct BpsCase {
  Bytes source = random_bytes(300, 11);
  Bytes target;
  Bps actions;
  BpsCase() {
    target = Bytes(source.begin(), source.begin() + 100);
    Bytes lit = {1, 2, 3, 4, 5};
    target.insert(target.end(), lit.begin(), lit.end());
    target.insert(target.end(), source.begin() + 200, source.begin() + 250);
    target.insert(target.end(), target.begin() + 10, target.begin() + 30);
    actions.source_read(100).target_read(lit).source_copy(50, 200).target_copy(20, 10);
  }
  Bytes patch() const { return actions.build(source, target); }
};

TEST(LauncherPatch, BpsAppliesEveryActionKind) {
  BpsCase c;
  Result r = Apply(c.source, c.patch());
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, c.target);
}

TEST(LauncherPatch, BpsTargetCopyRepeatsItsOwnOutput) {
  Bytes src = {0x10};
  Bytes target = {0x42, 0x42, 0x42, 0x42, 0x42};
  Bytes patch = Bps().target_read({0x42}).target_copy(4, 0).build(src, target);
  Result r = Apply(src, patch);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.out, target);
}

TEST(LauncherPatch, BpsRefusals) {
  BpsCase c;
  Bytes good = c.patch();
  // Patch CRC wrong.
  Bytes bad = good;
  bad[bad.size() - 1] ^= 1;
  EXPECT_FALSE(Apply(c.source, bad).ok);
  // Made for another source: CRC differs, or the size.
  Bytes other = c.source;
  other[0] ^= 1;
  EXPECT_FALSE(Apply(other, good).ok);
  Bytes shorter(c.source.begin(), c.source.end() - 1);
  EXPECT_FALSE(Apply(shorter, c.actions.build_sizes(shorter.size() + 1, c.target.size(), shorter, c.target)).ok);
  // Extra bytes between the last action and the footer.
  Bps extra = c.actions;
  extra.actions.push_back(0x80);
  EXPECT_FALSE(Apply(c.source, extra.build(c.source, c.target)).ok);
  // Target CRC wrong.
  Bytes wrong_target = c.target;
  wrong_target[0] ^= 1;
  EXPECT_FALSE(Apply(c.source, c.actions.build(c.source, wrong_target)).ok);
  // A target copy reading at or after the output position.
  Bytes t2 = {1, 2};
  EXPECT_FALSE(Apply(c.source, Bps().target_read({1}).target_copy(1, 1).build(c.source, t2)).ok);
  // A source copy moving before the start.
  EXPECT_FALSE(Apply(c.source, Bps().source_copy(1, -1).build(c.source, Bytes{c.source[0]})).ok);
  // A declared target above the limit is refused before allocation.
  EXPECT_FALSE(Apply(c.source, Bps().build_sizes(c.source.size(), kLauncherPatchMaxOutput + 1, c.source, {})).ok);
  // An empty target goes straight to the checks.
  Result r = Apply(c.source, Bps().build(c.source, {}));
  ASSERT_TRUE(r.ok);
  EXPECT_TRUE(r.out.empty());
  // Too short, and a 10-byte number that does not end in 0x80.
  EXPECT_FALSE(Apply({}, Bytes{'B', 'P', 'S', '1', 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}).ok);
  Bytes long_number = {'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x81, 0x80, 0x80};
  for (int i = 0; i < 12; i++) long_number.push_back(0);
  reseal(long_number);
  EXPECT_FALSE(Apply({}, long_number).ok);
}

TEST(LauncherPatch, RandomPatchesReproduceTheirTargets) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::mt19937 rng(seed);
    Bytes src = random_bytes(1 + rng() % 3000, seed);
    Bytes target = src;
    target.resize(1 + rng() % 4000, 0x5A);
    for (int k = 0; k < 25; k++) target[rng() % target.size()] = (uint8_t)rng();
    Bps b;
    Ips ips(seed & 1);
    size_t i = 0;
    while (i < target.size()) {
      size_t j = i;
      bool same = i < src.size() && src[i] == target[i];
      while (j < target.size() && j - i < 0xFFFF && (j < src.size() && src[j] == target[j]) == same) j++;
      if (same) {
        b.source_read(j - i);
      } else {
        Bytes lit(target.begin() + i, target.begin() + j);
        b.target_read(lit);
        ips.record((uint32_t)i, lit);
      }
      i = j;
    }
    Result r = Apply(src, b.build(src, target));
    ASSERT_TRUE(r.ok) << seed;
    EXPECT_EQ(r.out, target) << seed;
    if (target.size() >= src.size()) {  // IPS never shortens
      Result ri = Apply(src, ips.eof().b);
      ASSERT_TRUE(ri.ok) << seed;
      EXPECT_EQ(ri.out, target) << seed;
    }
  }
}

// Every truncation and many single-byte corruptions of valid patches fail or
// apply cleanly, never crash (run under the sanitizers in CI). A longer run:
// --gtest_shuffle --gtest_random_seed=N varies the corruptions.
TEST(LauncherPatch, TruncatedAndCorruptedPatchesNeverCrash) {
  BpsCase c;
  Bytes patches[] = {c.patch(), Ips().record(3, {1, 2, 3}).fill(40, 9, 7).eof().b,
                     Ips(true).record(70000, {4}).fill(5, 2, 1).eof().b};
  std::mt19937 rng(99 + (uint32_t)testing::UnitTest::GetInstance()->random_seed());
  for (const Bytes &p : patches) {
    for (size_t n = 0; n < p.size(); n++) {
      Bytes cut(p.begin(), p.begin() + n);
      Apply(c.source, cut);
    }
    for (int k = 0; k < 150; k++) {
      Bytes bad = p;
      bad[rng() % bad.size()] = (uint8_t)rng();
      if (rng() & 1)
        reseal(bad);
      Apply(c.source, bad);
    }
  }
}

}  // namespace
