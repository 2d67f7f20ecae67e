/*
 * Tests applying IPS and BPS ROM patches through snes_rom_patch_apply, which returns a status and
 * a buffer the caller frees, and through the plain ApplyBps, which returns a buffer or null.
 * Patches are built with the Ips and Bps encoders from the test support, so each case states its
 * records and the output they should produce. apply_patch seeds the out values with junk and, on
 * any failure, checks that both were reset; on success it copies and frees the buffer. The BPS
 * failure cases also run through ApplyBps, which must accept exactly the patches that the main
 * applier accepts.
 */
#include "runtime/rtl/patches.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "runtime/cpu/hashes.h"
#include "support/patch_encoders.h"

namespace {

using namespace testsupport;

struct Applied {
  uint32_t status;
  Bytes out;
};

Applied apply_patch(const Bytes &src, const Bytes &patch, uint64_t max = 0x1000000) {
  // Non-null junk and a non-zero length, so the failure branch shows that the applier resets both
  // out values.
  uint8_t *buf = reinterpret_cast<uint8_t *>(1);
  uint64_t len = 99;
  uint32_t st = snes_rom_patch_apply(src.data(), src.size(), patch.data(), patch.size(), max,
                                     &buf, &len);
  Applied r{st, {}};
  if (st == kRomPatchOk) {
    r.out.assign(buf, buf + len);
    // The result belongs to the caller and is released with free.
    free(buf);
  } else {
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(len, 0u);
  }
  return r;
}

Bytes apply_plain(const Bytes &src, const Bytes &patch, bool *ok) {
  uint32_t size = 0;
  uint8_t *out = ApplyBps(src.data(), (uint32_t)src.size(), patch.data(), (uint32_t)patch.size(),
                          &size);
  *ok = out != nullptr;
  Bytes r;
  if (out) r.assign(out, out + size);
  // Calling free on a null result does nothing.
  free(out);
  return r;
}


// [SECTION] Detection and texts

TEST(Patches, DetectAndStatusTexts) {
  const Bytes ips8 = Ips().eof().b;
  const Bytes bps16 = Bps().build({}, {});
  // A complete IPS patch with only its end marker is 8 bytes, and the first 7 bytes alone are not
  // recognised; a BPS patch cut to 15 bytes is not recognised either.
  EXPECT_EQ(snes_rom_patch_detect(ips8.data(), ips8.size()), kRomPatchIps);
  EXPECT_EQ(snes_rom_patch_detect(ips8.data(), 7), kRomPatchNone);
  EXPECT_EQ(snes_rom_patch_detect(bps16.data(), bps16.size()), kRomPatchBps);
  EXPECT_EQ(snes_rom_patch_detect(bps16.data(), 15), kRomPatchNone);
  EXPECT_EQ(snes_rom_patch_detect(nullptr, 100), kRomPatchNone);
  // Codes 0, 2 and 5 have their own texts, while code 6 gets the generic text.
  EXPECT_STREQ(snes_rom_patch_status_text(0), "ok");
  EXPECT_STREQ(snes_rom_patch_status_text(2), "patch was made for a different source ROM");
  EXPECT_STREQ(snes_rom_patch_status_text(5), "out of memory");
  EXPECT_STREQ(snes_rom_patch_status_text(6), "unknown patch error");
}

TEST(Patches, RefusesMissingArguments) {
  Bytes src(16, 1), patch = Ips().eof().b;
  uint8_t *buf = nullptr;
  uint64_t len = 0;
  // A limit of 0 is reported as invalid, not as too large.
  EXPECT_EQ(snes_rom_patch_apply(src.data(), 16, patch.data(), patch.size(), 0, &buf, &len),
            kRomPatchInvalid);
  EXPECT_EQ(snes_rom_patch_apply(nullptr, 16, patch.data(), patch.size(), 64, &buf, &len),
            kRomPatchInvalid);
  EXPECT_EQ(snes_rom_patch_apply(src.data(), 16, nullptr, 8, 64, &buf, &len), kRomPatchInvalid);
  EXPECT_EQ(snes_rom_patch_apply(src.data(), 16, patch.data(), patch.size(), 64, nullptr, &len),
            kRomPatchInvalid);
  // A buffer with neither header is invalid.
  EXPECT_EQ(apply_patch(src, Bytes{'X', 'Y', 'Z', 'W', 1, 2, 3, 4, 5}).status, kRomPatchInvalid);
}

// [SECTION] IPS

TEST(Patches, IpsCases) {
  const Bytes src = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  struct Case {
    const char *what;
    Bytes patch;
    uint64_t max;
    uint32_t status;
    Bytes want;
  };
  Bytes long_tail(3, 0);
  // Each case gives a patch, an output limit, the expected status and, on success, the expected
  // output. Against the limit of 64, a 5-byte record at 60 ends at 65 and is too large, while a
  // 1-byte record at 63 ends exactly at 64 and is accepted, zero-filling from 10. A truncation
  // size after EOF can shorten the output but never lengthens it.
  const Case cases[] = {
      {"empty patch returns the source", Ips().eof().b, 64, kRomPatchOk, src},
      {"data record in place", Ips().record(2, {0xAA, 0xBB}).eof().b, 64, kRomPatchOk,
       {0, 1, 0xAA, 0xBB, 4, 5, 6, 7, 8, 9}},
      {"record past the end lengthens with zero gap", Ips().record(12, {0xCC}).eof().b, 64,
       kRomPatchOk, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0xCC}},
      {"fill record", Ips().fill(8, 4, 0xEE).eof().b, 64, kRomPatchOk,
       {0, 1, 2, 3, 4, 5, 6, 7, 0xEE, 0xEE, 0xEE, 0xEE}},
      {"shorter truncation shortens", Ips().eof().truncate(4).b, 64, kRomPatchOk, {0, 1, 2, 3}},
      {"longer truncation changes nothing", Ips().eof().truncate(40).b, 64, kRomPatchOk, src},
      {"fill run of 0", Ips().fill(0, 0, 1).eof().b, 64, kRomPatchInvalid, {}},
      {"data runs past the patch end", Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 0, 0, 9, 1, 2, 'E', 'O', 'F'},
       64, kRomPatchInvalid, {}},
      {"three bytes left at a record start", Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1}, 64,
       kRomPatchInvalid, {}},
      {"four bytes left at a record start", Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0}, 64,
       kRomPatchInvalid, {}},
      {"fill record cut short", Bytes{'P', 'A', 'T', 'C', 'H', 0, 0, 1, 0, 0, 0, 2}, 64,
       kRomPatchInvalid, {}},
      {"no EOF", Ips().record(0, {1}).b, 64, kRomPatchInvalid, {}},
      {"one byte after EOF", [] { Bytes b = Ips().eof().b; b.push_back(0); return b; }(), 64,
       kRomPatchInvalid, {}},
      {"four bytes after EOF", [] { Bytes b = Ips().eof().truncate(1).b; b.push_back(0); return b; }(),
       64, kRomPatchInvalid, {}},
      {"record beyond the limit", Ips().record(60, {1, 2, 3, 4, 5}).eof().b, 64, kRomPatchTooLarge, {}},
      {"fill beyond the limit", Ips().fill(60, 5, 1).eof().b, 64, kRomPatchTooLarge, {}},
      {"limit below the source", Ips().eof().b, 9, kRomPatchTooLarge, {}},
      {"record ending exactly at the limit", Ips().record(63, {7}).eof().b, 64, kRomPatchOk,
       [&] { Bytes b = src; b.resize(64); b[63] = 7; return b; }()},
  };
  for (const Case &c : cases) {
    Applied r = apply_patch(src, c.patch, c.max);
    EXPECT_EQ(r.status, c.status) << c.what;
    // Output is compared only on success; apply_patch already checks the out values on failure.
    if (c.status == kRomPatchOk) {
      EXPECT_EQ(r.out, c.want) << c.what;
    }
  }
}

TEST(Patches, IpsOffsetThatSpellsEofEndsTheRecords) {
  // A record at 0x454F46 reads as the end marker; what follows is then a
  // bad remainder, so the record can never be written.
  Bytes p = Ips().record(0x454F46, {1}).eof().b;
  EXPECT_EQ(apply_patch(Bytes(4, 0), p, 0x1000000).status, kRomPatchInvalid);
}

TEST(Patches, IpsGrowsPastTheStartingCapacity) {
  // A 40000-byte source grown to 200001 bytes forces the output well past the size of its source.
  Bytes src = random_bytes(40000, 7);
  Bytes want = src;
  want.resize(200001, 0);
  want[200000] = 0x5A;
  // The fill overwrites bytes 100 to 399, and the record at 200000 leaves 160000 zero bytes
  // between the source end and itself.
  std::fill(want.begin() + 100, want.begin() + 100 + 300, 0x11);
  Bytes p = Ips().fill(100, 300, 0x11).record(200000, {0x5A}).eof().b;
  Applied r = apply_patch(src, p);
  ASSERT_EQ(r.status, kRomPatchOk);
  EXPECT_EQ(r.out, want);
}

// [SECTION] BPS

// Random source and a target built from every action kind.
struct BpsFixture {
  Bytes src = random_bytes(3000, 11);
  Bytes target;
  Bps bps;
  BpsFixture() {
    bps.source_read(100);  // target[0..100) = src[0..100)
    target.insert(target.end(), src.begin(), src.begin() + 100);
    Bytes lit = {9, 8, 7, 6, 5};
    bps.target_read(lit);
    target.insert(target.end(), lit.begin(), lit.end());
    bps.source_copy(200, 2000);  // from src[2000]
    target.insert(target.end(), src.begin() + 2000, src.begin() + 2200);
    bps.source_copy(50, -1500);  // cursor 2200 - 1500 = 700
    target.insert(target.end(), src.begin() + 700, src.begin() + 750);
    bps.target_copy(30, 100);  // from target[100], the literal and on
    for (int i = 0; i < 30; i++) target.push_back(target[100 + i]);
    // After the previous copy the target cursor is at 100 + 30 = 130, and this offset moves it
    // onto the last byte written. Because each copied byte becomes the next one read, 7 copies
    // repeat that byte.
    bps.target_copy(7, (int64_t)target.size() - 1 - 130);  // repeat the last byte
    uint8_t last = target.back();
    for (int i = 0; i < 7; i++) target.push_back(last);
  }
};

TEST(Patches, BpsAppliesEveryActionKind) {
  BpsFixture f;
  // The applier must skip the metadata string.
  Bytes patch = f.bps.build(f.src, f.target, "<meta>skipped</meta>");
  Applied r = apply_patch(f.src, patch);
  ASSERT_EQ(r.status, kRomPatchOk);
  EXPECT_EQ(r.out, f.target);
  bool ok = false;
  // Both appliers must produce the same target.
  EXPECT_EQ(apply_plain(f.src, patch, &ok), f.target);
  EXPECT_TRUE(ok);
}

TEST(Patches, BpsTargetCopyOneBehindRepeatsTheByte) {
  Bytes src = {1, 2, 3};
  Bps b;
  b.target_read({0x42}).target_copy(5, 0);  // cursor 0 is one before output position 1
  Bytes target = {0x42, 0x42, 0x42, 0x42, 0x42, 0x42};
  Applied r = apply_patch(src, b.build(src, target));
  ASSERT_EQ(r.status, kRomPatchOk);
  EXPECT_EQ(r.out, target);
}

TEST(Patches, BpsFailureStatuses) {
  BpsFixture f;
  const Bytes good = f.bps.build(f.src, f.target);
  Bytes other_src = f.src;
  // One flipped bit changes the source CRC while keeping its size.
  other_src[5] ^= 1;

  struct Case {
    const char *what;
    Bytes src;
    Bytes patch;
    uint64_t max;
    uint32_t status;
  };
  std::vector<Case> cases;
  cases.push_back({"valid", f.src, good, 0x1000000, kRomPatchOk});
  {
    Bytes p = good;
    // The last byte belongs to the patch's own CRC, so flipping it breaks that check.
    p.back() ^= 0xFF;
    cases.push_back({"patch CRC wrong", f.src, p, 0x1000000, kRomPatchInvalid});
  }
  cases.push_back({"different source", other_src, good, 0x1000000, kRomPatchWrongSource});
  {
    Bytes shorter(f.src.begin(), f.src.end() - 1);
    cases.push_back({"source size differs", shorter, good, 0x1000000, kRomPatchWrongSource});
  }
  {
    Bytes p = good;
    // The trailer ends with the source CRC, the target CRC and the patch CRC, 4 bytes each, so
    // size - 8 is inside the target CRC. After reseal, only the result check is expected to fail.
    p[p.size() - 8] ^= 1;  // target CRC
    reseal(p);
    cases.push_back({"result fails its checksum", f.src, p, 0x1000000, kRomPatchBadChecksum});
  }
  // A limit one below the target size is too large, and a limit equal to it is accepted.
  cases.push_back({"target above the limit", f.src, good, f.target.size() - 1, kRomPatchTooLarge});
  cases.push_back({"target exactly at the limit", f.src, good, f.target.size(), kRomPatchOk});
  {
    Bytes p = {'B', 'P', 'S', '1', 0x80, 0x80, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    reseal(p);
    cases.push_back({"exactly 16 bytes", {}, p, 64, kRomPatchInvalid});
  }
  {
    // Nine continuation bytes: the ninth lacks bit 7.
    Bytes p = {'B', 'P', 'S', '1', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x80};
    Bytes empty;
    put_le32(p, 0);
    put_le32(p, 0);
    put_le32(p, 0);
    reseal(p);
    cases.push_back({"number of nine bytes", empty, p, 64, kRomPatchInvalid});
  }
  {
    // Declares a 4-byte target with no actions, so the output ends short of its declared size.
    Bytes p = Bps().build_sizes(f.src.size(), 4, f.src, {}, "");
    // Metadata size larger than what is left before the trailer.
    Bytes q = {'B', 'P', 'S', '1'};
    bps_number(q, 0);
    bps_number(q, 0);
    bps_number(q, 50);
    put_le32(q, 0);
    put_le32(q, 0);
    put_le32(q, 0);
    reseal(q);
    cases.push_back({"metadata past the trailer", {}, q, 64, kRomPatchInvalid});
    cases.push_back({"actions end before the target size", f.src, p, 64, kRomPatchInvalid});
  }
  // Builds a patch with the given actions and a declared target of target_size zero bytes, so each
  // case fails on its action rather than on its sizes.
  auto crafted = [&](Bps b, uint64_t target_size) {
    return b.build_sizes(f.src.size(), target_size, f.src, Bytes(target_size, 0));
  };
  cases.push_back({"action longer than the target", f.src, crafted(Bps().source_read(11), 10),
                   64, kRomPatchInvalid});
  cases.push_back({"source read past the source", Bytes(f.src.begin(), f.src.begin() + 4),
                   Bps().source_read(8).build_sizes(4, 8, Bytes(f.src.begin(), f.src.begin() + 4),
                                                    Bytes(8, 0)),
                   64, kRomPatchInvalid});
  {
    Bytes p = crafted(Bps().target_read({1, 2, 3, 4}), 4);
    // Claim 40 literal bytes where only a few remain before the trailer.
    Bytes q = {'B', 'P', 'S', '1'};
    bps_number(q, f.src.size());
    bps_number(q, 40);
    bps_number(q, 0);
    // A target-read action encodes (length - 1) << 2 with kind 1 in the low two bits; it asks for
    // 40 bytes, but only 3 literal bytes follow before the trailer.
    bps_number(q, (40 - 1) << 2 | 1);
    q.insert(q.end(), {1, 2, 3});
    put_le32(q, crc32_compute(f.src.data(), f.src.size()));
    put_le32(q, 0);
    put_le32(q, 0);
    reseal(q);
    cases.push_back({"target read past the trailer", f.src, q, 64, kRomPatchInvalid});
  }
  // An offset of -1 from source cursor 0 moves the cursor below 0.
  cases.push_back({"source copy moving below 0", f.src, crafted(Bps().source_copy(4, -1), 4), 64,
                   kRomPatchInvalid});
  // Starting at size - 2 leaves 2 source bytes, too few for a copy of 4.
  cases.push_back({"source copy past the source", f.src,
                   crafted(Bps().source_copy(4, (int64_t)f.src.size() - 2), 4), 64,
                   kRomPatchInvalid});
  // A target copy must read behind the output position; a cursor of 2, equal to the output
  // position, is refused.
  cases.push_back({"target copy at the output position", f.src,
                   crafted(Bps().source_read(2).target_copy(2, 2), 4), 64, kRomPatchInvalid});
  cases.push_back({"target copy moving below 0", f.src,
                   crafted(Bps().source_read(2).target_copy(2, -1), 4), 64, kRomPatchInvalid});

  for (const Case &c : cases) {
    Applied r = apply_patch(c.src, c.patch, c.max);
    EXPECT_EQ(r.status, c.status) << c.what;
    // ApplyBps takes no limit argument, so cases that fail only because of a small limit are left
    // out of its check.
    if (c.max >= 0x1000000 || c.status != kRomPatchTooLarge) {
      // The plain applier accepts exactly the valid patches.
      bool ok = true;
      apply_plain(c.src, c.patch, &ok);
      EXPECT_EQ(ok, c.status == kRomPatchOk) << "plain applier: " << c.what;
    }
  }
}

// The plain applier bounds its target like the main one.
TEST(Patches, PlainApplierRefusesHugeTargets) {
  Bytes src = {1};
  // Declares a target one byte over kApplyBpsMaxTarget; ApplyBps must refuse it even though its
  // single action is tiny.
  Bytes p = Bps().target_read({1}).build_sizes(1, (uint64_t)kApplyBpsMaxTarget + 1, src, {1});
  bool ok = true;
  apply_plain(src, p, &ok);
  EXPECT_FALSE(ok);
  Bytes q = Bps().target_read({7}).build(src, {7});
  EXPECT_EQ(apply_plain(src, q, &ok), Bytes{7});
  EXPECT_TRUE(ok);
}

TEST(Patches, RandomTargetsRoundTrip) {
  for (uint32_t seed = 1; seed <= 20; seed++) {
    std::mt19937 rng(seed);
    // The source is 1 to 5000 bytes and the target 1 to 6000 bytes, padded with 0x33 where it is
    // longer than the source, with 30 random bytes then overwritten.
    Bytes src = random_bytes(1 + rng() % 5000, seed);
    Bytes target = src;
    target.resize(1 + rng() % 6000, 0x33);
    for (int k = 0; k < 30; k++) target[rng() % target.size()] = (uint8_t)rng();
    // Encode: source reads where the bytes agree, literal runs elsewhere.
    Bps b;
    size_t i = 0;
    while (i < target.size()) {
      size_t j = i;
      // A run continues while each byte keeps its first byte's agree-or-differ state; positions
      // past the source end count as differing and become literals.
      bool same = i < src.size() && src[i] == target[i];
      while (j < target.size() && (j < src.size() && src[j] == target[j]) == same) j++;
      if (same) b.source_read(j - i);
      else b.target_read(Bytes(target.begin() + i, target.begin() + j));
      i = j;
    }
    Bytes patch = b.build(src, target);
    Applied r = apply_patch(src, patch);
    ASSERT_EQ(r.status, kRomPatchOk) << seed;
    EXPECT_EQ(r.out, target) << seed;
    bool ok = false;
    EXPECT_EQ(apply_plain(src, patch, &ok), target) << seed;
  }
}

}  // namespace
