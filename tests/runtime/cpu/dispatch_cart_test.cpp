// The cpu_dispatch test cartridge run whole, once interpreted and once with
// the hand-written program module of dispatch_cart_module.c registered and
// selected as the playable start-up does it: the same WRAM and picture
// every frame, bodies entered where they should be, the inline bytes
// skipped, non-local returns and unwinds carried through three levels, a
// rewritten WRAM routine sent to the interpreter, and a tier-2 capture of the
// run that Python's json reads back (the call it interprets, the WRAM routine
// it snapshots, the instruction costs).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "runtime/cpu/cpu_dispatch.h"
#include "runtime/cpu/program_module.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/session_fixture.h"
#include "support/test_support.h"

extern "C" {
extern unsigned dispatch_test_body_calls[16];
extern uint8_t dispatch_test_image_sha256[32];
void dispatch_test_register(GeneratedProgramInfo *out);
}

namespace {

enum { B_INL2, B_INL1, B_JT, B_JT0, B_JT1, B_JT3, B_GP_OUTER, B_GP_MID, B_SK_A, B_SK_B, B_SK_C, B_SK_D, B_UW_A,
       B_UW_B, B_UW_C, B_WRAM };

constexpr int kFrames = 60;

std::vector<FrameRecord> run_cart(std::string *stderr_text) {
  CartSession s;
  if (!s.open("cpu_dispatch")) {
    ADD_FAILURE() << "cpu_dispatch.sfc missing";
    return {};
  }
  testing::internal::CaptureStderr();
  std::vector<FrameRecord> frames = s.record(kFrames);
  std::string err = testing::internal::GetCapturedStderr();
  if (stderr_text) *stderr_text = err;
  EXPECT_EQ(g_recomp_stack_top, 0u) << "every body and run left its level";
  return frames;
}

using testsupport::python_check;

TEST(DispatchCart, CompiledBodiesGiveTheInterpretedFrames) {
  std::vector<uint8_t> rom = read_test_cart("cpu_dispatch.sfc");
  ASSERT_EQ(rom.size(), 32768u);
  uint64_t abandons0 = g_unresolved_abandon_total;

  program_module_reset_for_tests();
  std::vector<FrameRecord> interpreted = run_cart(nullptr);
  ASSERT_EQ(interpreted.size(), (size_t)kFrames);
  uint16_t passes = (uint16_t)(g_ram[0x1E] | g_ram[0x1F] << 8);
  ASSERT_GT(passes, 41) << "the cartridge rewrites its WRAM routine at pass 40";

  // The capture of the compiled run goes to a scratch folder.
  testsupport::TempDir dir("corvane-dispatch-cart");
  setenv("CORVANE_COVERAGE_DIR", dir.path.c_str(), 1);
  tier2_capture_reset_for_tests();
  testing::internal::CaptureStderr();
  tier2_capture_configure(0, -1, 1);
  testing::internal::GetCapturedStderr();

  // As the playable start-up: register, select "main", set the identity.
  sha256_compute(rom.data(), rom.size(), dispatch_test_image_sha256);
  memset(dispatch_test_body_calls, 0, sizeof dispatch_test_body_calls);
  testing::internal::CaptureStderr();
  const ProgramModule *module = program_module_adopt_generated(dispatch_test_register, rom.data(), rom.size());
  testing::internal::GetCapturedStderr();
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(snes_program_module_active(), module);
  EXPECT_TRUE(tier2_capture_has_identity());
  EXPECT_EQ(corvane_execution_optimization_count(), 1u);
  EXPECT_EQ(snes_program_module_rom_matches(module, rom.data(), rom.size()), 1);
  std::vector<uint8_t> changed = rom;
  changed[0x0400] ^= 0x01;
  EXPECT_EQ(snes_program_module_rom_matches(module, changed.data(), changed.size()), 0);

  uint64_t found0;
  cpu_dispatch_found_totals(&found0, nullptr);
  std::string err;
  std::vector<FrameRecord> compiled = run_cart(&err);
  ASSERT_EQ(compiled.size(), (size_t)kFrames);
  // WRAM and picture match frame by frame. The sound does not: compiled
  // bodies charge the master clock for their bus accesses only, so the audio
  // unit, paced from the CPU's clock, produces a different number of
  // (silent) samples per frame than under the interpreter's exact charges.
  for (int i = 0; i < kFrames; i++) {
    EXPECT_EQ(compiled[i].wram, interpreted[i].wram) << "frame " << i + 1;
    EXPECT_EQ(compiled[i].picture, interpreted[i].picture) << "frame " << i + 1;
  }
  EXPECT_EQ((uint16_t)(g_ram[0x1E] | g_ram[0x1F] << 8), passes);

  // Every pass bounced into the bodies; jt_dispatch's own bodies ran for the
  // three covered slots of the table.
  const unsigned *calls = dispatch_test_body_calls;
  EXPECT_EQ(calls[B_INL2], 2u * passes);
  EXPECT_EQ(calls[B_INL1], passes);
  EXPECT_EQ(calls[B_JT], passes);
  unsigned jt2_passes = 0;  // index (pass & 3) == 2 selects jt2
  for (unsigned pass = 1; pass <= passes; pass++) jt2_passes += (pass & 3) == 2;
  EXPECT_EQ(calls[B_JT0] + calls[B_JT1] + calls[B_JT3], passes - jt2_passes) << "jt2 is interpreted";
  for (int b : {B_GP_OUTER, B_GP_MID, B_SK_A, B_SK_B, B_SK_C, B_SK_D, B_UW_A, B_UW_B, B_UW_C})
    EXPECT_EQ(calls[b], passes) << "body " << b;
  // The WRAM routine's body runs until its bytes change at pass 40, then the
  // interpreter runs the new bytes.
  EXPECT_EQ(calls[B_WRAM], 40u);
  EXPECT_NE(err.find("[ram-guard] $7E2000 live WRAM bytes no longer match the recompiled snapshot (expected FNV "
                     "DC42616B, got "),
            std::string::npos)
      << err;
  // What the routines leave behind: inline bytes summed, never-reached code
  // never reached, the non-local returns landing where the guest code says.
  EXPECT_EQ(g_ram[0x10], (uint8_t)(passes * 0x14));
  EXPECT_EQ(g_ram[0x11], (uint8_t)(passes * 0x05));
  EXPECT_EQ(g_ram[0x12], (uint8_t)(passes * 0x07));
  EXPECT_EQ(g_ram[0x18], (uint8_t)(passes * 4));
  EXPECT_EQ(g_ram[0x19], 0);
  EXPECT_EQ(g_ram[0x1A], (uint8_t)(passes * 6));
  EXPECT_EQ(g_ram[0x1B], 0);
  EXPECT_EQ(g_ram[0x1C], (uint8_t)passes);
  EXPECT_EQ(g_ram[0x1D], (uint8_t)(passes * 0x11));
  EXPECT_EQ(g_unresolved_abandon_total, abandons0) << "no routine was abandoned";
  uint64_t found1;
  cpu_dispatch_found_totals(&found1, nullptr);
  EXPECT_GE(found1 - found0, 14u * passes);

  // The capture of that run: the journal and a manifest, read back as JSON.
  std::string journal = tier2_capture_journal_path("unknown");
  Tier2CoverageWriteDefaultManifest(rtl_game_title());
  std::string manifest = tier2_capture_manifest_path(rtl_game_title());
  tier2_capture_flush();
  char rom_hex[65];
  hash_to_hex(dispatch_test_image_sha256, rom_hex);
  std::string check_manifest = std::string(R"(
import json, sys
o = json.load(open(sys.argv[1]))
ident = o["identity"]
if ident["rom_sha256"] != ")") + rom_hex + R"(" or ident["module_id"] != "main": print(ident); sys.exit(1)
if ident["program_digest"] != "test-program-1" or ident["generation_digest"] != "test-generation-1": sys.exit(2)
if ident["mapper"] != "lorom": sys.exit(3)
found = {(d["site_pc24"], d["target_pc24"], d["site_kind"]): d for d in o["discoveries"]}
gp = found.get(("0x008520", "0x008540", "indirect_dispatch"))
if gp is None or gp["completed_hits"] < 1 or gp["pending_hits"] != 0: print(sorted(found)); sys.exit(4)
gaps = [d for d in o["discoveries"] if d["site_kind"] == "call_gap" and d["observed_hits"] > 0]
if not any(d["target_pc24"] == "0x7E2000" for d in gaps): print(gaps); sys.exit(5)
ram = [r for r in o["ram_routines"] if r["entry_pc24"] == "0x7E2000"]
if len(ram) != 1 or not ram[0]["bytes"].startswith("A5161869058516"): print(ram); sys.exit(6)
if not any(c["target_pc24"] == "0x008000" for c in o["costs"]): sys.exit(7)
)";
  EXPECT_EQ(python_check(check_manifest, manifest), "") << testsupport::read_file(manifest).substr(0, 2000);
  std::string check_journal = R"(
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
if not rows: sys.exit(1)
if any(r["schema"] != "corvane tier2 discovery v2" for r in rows): sys.exit(2)
seq = [r["sequence"] for r in rows]
if seq != sorted(seq): sys.exit(3)
)";
  EXPECT_EQ(python_check(check_journal, journal), "");

  testing::internal::CaptureStderr();
  tier2_capture_reset_for_tests();
  testing::internal::GetCapturedStderr();
  unsetenv("CORVANE_COVERAGE_DIR");
  program_module_reset_for_tests();
}

}  // namespace
