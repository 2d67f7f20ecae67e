// Tier-2 capture: the setting's sources, tuples and their journal rows, the
// limits, the paths, and the journal and manifest as JSON a reader parses
// (checked with Python's json module, members in order).
#include "runtime/cpu/tier2_capture.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "runtime/cpu/interp_tier.h"
#include "support/test_support.h"
#include "synthetic_cart.h"

namespace {

// Each of these variables is unset before and after every Capture, so a setting one test makes
// cannot reach the next; the constructor then points CORVANE_COVERAGE_DIR at the scratch folder.
const char *kSwitches[] = {"CORVANE_TIER2_CAPTURE", "CORVANE_TIER2",        "CORVANE_TIER2_JOURNAL",
                           "CORVANE_TIER2_MANIFEST", "CORVANE_COVERAGE_DIR", "CORVANE_TIER2_VERBOSE"};

// A clean capture whose files go to a scratch folder.
struct Capture {
  // Members are built before the constructor body runs, so dir.path already names the scratch
  // folder when it is exported below.
  testsupport::TempDir dir{"corvane-tier2"};
  // With on true, capture is switched on with a launch value of 1, the same third argument the
  // SettingSources table calls launch; with on false the capture stays reset so a test can export
  // variables and configure it itself.
  explicit Capture(bool on = true) {
    for (const char *n : kSwitches) unsetenv(n);
    setenv("CORVANE_COVERAGE_DIR", dir.path.c_str(), 1);
    // The reset comes after the folder variable is set; tests that change other variables call it
    // again after setenv for the same reason.
    tier2_capture_reset_for_tests();
    if (on) quiet([] { tier2_capture_configure(0, -1, 1); });
  }
  // The final reset runs under quiet, so anything it prints to stderr is swallowed rather than
  // mixed into the test output.
  ~Capture() {
    quiet([] { tier2_capture_reset_for_tests(); });
    for (const char *n : kSwitches) unsetenv(n);
  }
  template <class F>
  static std::string quiet(F f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
  }
};

using testsupport::python_check;

// Only pieces ending in a newline are kept: "a\nb" gives just "a", and empty text gives no lines,
// so the count equals the number of finished journal rows.
std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    out.push_back(text.substr(start, nl - start));
  return out;
}

// The cases rank the sources: launch off beats everything, then CORVANE_TIER2_CAPTURE, with
// CORVANE_TIER2 used when the first is empty, then the journal variable, then config, then the mod
// selection, then the game default.
TEST(Tier2Capture, SettingSources) {
  struct Case {
    const char *name;
    int default_on, selection;  // selection -1: the mods never spoke
    int config, launch;
    const char *capture_env, *tier2_env, *journal_env;  // null: unset
    int active;
    const char *source;
    const char *message;  // a line that must appear, or null
  };
  // "maybe" is rejected with a warning and config decides, while "definitely" is dropped silently
  // and the default decides; "Yes" is accepted, and a journal variable of "0" counts as unset.
  static const Case cases[] = {
      {"nothing", 0, -1, -1, -1, nullptr, nullptr, nullptr, 0, "default", nullptr},
      {"game default", 1, -1, -1, -1, nullptr, nullptr, nullptr, 1, "default", nullptr},
      {"mod selection", 0, 1, -1, -1, nullptr, nullptr, nullptr, 1, "mod", nullptr},
      {"config beats default", 1, -1, 0, -1, nullptr, nullptr, nullptr, 0, "config", nullptr},
      {"Yes", 0, -1, -1, -1, "Yes", nullptr, nullptr, 1, "environment", nullptr},
      {"maybe", 0, -1, 1, -1, "maybe", nullptr, nullptr, 1, "config",
       "[coverage] invalid boolean 'maybe'; override ignored\n"},
      {"long value ignored", 1, -1, -1, -1, "definitely", nullptr, nullptr, 1, "default", nullptr},
      {"second variable when the first is empty", 1, -1, -1, -1, "", "OFF", nullptr, 0, "environment", nullptr},
      {"journal variable", 0, -1, -1, -1, nullptr, nullptr, "/nonexistent/j.jsonl", 1, "journal environment", nullptr},
      {"journal variable 0", 0, -1, -1, -1, nullptr, nullptr, "0", 0, "default", nullptr},
      {"environment beats the journal variable", 0, -1, -1, -1, "no", nullptr, "/x.jsonl", 0, "environment", nullptr},
      {"launch off beats everything", 1, 1, 1, 0, "yes", nullptr, "/x.jsonl", 0, "launch", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Capture cap(false);
    if (c.capture_env) setenv("CORVANE_TIER2_CAPTURE", c.capture_env, 1);
    if (c.tier2_env) setenv("CORVANE_TIER2", c.tier2_env, 1);
    if (c.journal_env) setenv("CORVANE_TIER2_JOURNAL", c.journal_env, 1);
    // Reset again so the variables exported for this case are the ones the capture sees.
    tier2_capture_reset_for_tests();
    std::string err = Capture::quiet([&] {
      tier2_capture_set_default_enabled(c.default_on);
      if (c.selection >= 0) tier2_capture_set_selection(c.selection);
      tier2_capture_configure(1, c.config, c.launch);
    });
    EXPECT_EQ(tier2_capture_enabled(), c.active);
    EXPECT_EQ(g_tier2_capture_active, c.active);
    EXPECT_STREQ(tier2_capture_setting_source(), c.source);
    // Exposure stays 1 in every case, whether capture ends up on or off.
    EXPECT_EQ(tier2_capture_exposed(), 1);
    if (c.message) {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    } else {
      // With no expected message, no invalid-boolean line may appear at all, which keeps the
      // "definitely" case silent.
      EXPECT_EQ(err.find("invalid boolean"), std::string::npos) << err;
    }
  }
}

// With capture off, discover and record return -1 and the instruction and tick calls leave the
// tuple table empty.
TEST(Tier2Capture, OffRecordsNothing) {
  Capture cap(false);
  EXPECT_EQ(tier2_discover(0x8000, 0x9000, 3, 0, -1), -1);
  EXPECT_EQ(tier2_record(0x8000, 0x9000, 3, 0, kTier2Completed), -1);
  tier2_capture_instruction(0x8000, 3, 0, 2);
  Tier2CoverageTick();
  EXPECT_EQ(interp_tier2_stats(nullptr, nullptr, nullptr), 0u);
}

TEST(Tier2Capture, TupleEnteredThreeTimesCompletedOnceJournalsTwoRows) {
  Capture cap;
  tier2_capture_set_identity("ab\"cd", "main", "prog", "lorom");
  // The same tuple each time, so every entry returns index 0.
  for (int i = 0; i < 3; i++) EXPECT_EQ(tier2_discover(0x008123, 0x018000, 3, kTierSiteIndirectDispatch, -1), 0);
  EXPECT_EQ(tier2_record(0x008123, 0x018000, 3, kTierSiteIndirectDispatch, kTier2Completed), 0);
  uint32_t count = 0;
  uint64_t completed = 0;
  interp_tier2_stats(&count, &completed, nullptr);
  EXPECT_EQ(count, 1u);
  // One tuple, one completion; the other two entries remain pending, which the second journal row
  // reports as pending_hits 2.
  EXPECT_EQ(completed, 1u);
  std::string journal = tier2_capture_journal_path("unknown");
  tier2_capture_flush();
  std::vector<std::string> rows = lines_of(testsupport::read_file(journal));
  ASSERT_EQ(rows.size(), 2u) << testsupport::read_file(journal);
  EXPECT_NE(rows[1].find("\"completed_hits\":1,\"yielded_hits\":0,\"pending_hits\":2"), std::string::npos) << rows[1];
  // The double quote in the first identity text is written as an underscore.
  EXPECT_NE(rows[0].find("\"rom_sha256\":\"ab_cd\""), std::string::npos) << "quotes in identity texts become _";

  // Every row is one JSON object with the members in order.
  std::string check = R"(
import json, sys
want_top = ["schema", "capture_id", "rom_title", "sequence", "identity", "row"]
want_id = ["rom_sha256", "module_id", "program_digest", "build_digest", "generation_digest", "mapper"]
want_row = ["site_pc24", "target_pc24", "entry_mx", "emulation", "site_kind", "fallback_reason", "observed_hits",
            "completed_hits", "yielded_hits", "pending_hits", "bail_hits", "sequence", "first_frame", "last_frame"]
seqs = []
for line in open(sys.argv[1]):
    o = json.loads(line, object_pairs_hook=lambda p: p)
    d = dict(o)
    if [k for k, _ in o] != want_top: print("top", [k for k, _ in o]); sys.exit(1)
    if [k for k, _ in d["identity"]] != want_id: print("identity"); sys.exit(1)
    if [k for k, _ in d["row"]] != want_row: print("row", [k for k, _ in d["row"]]); sys.exit(1)
    if d["schema"] != "corvane tier2 discovery v2": print("schema"); sys.exit(1)
    row = dict(d["row"])
    if row["site_pc24"] != "0x008123" or row["entry_mx"] != "M1X1" or row["site_kind"] != "indirect_dispatch": sys.exit(2)
    seqs.append(d["sequence"])
if seqs != sorted(seqs) or len(set(seqs)) != len(seqs): print("sequence", seqs); sys.exit(1)
)";
  // python_check returns an empty string when the script exits 0; the next line shows that a
  // failing exit gives a non-empty result, so the empty one means something.
  EXPECT_EQ(python_check(check, journal), "");
  EXPECT_NE(python_check("import sys; sys.exit(3)", journal), "") << "the checker reports failures";
}

TEST(Tier2Capture, TupleTableHoldsAtMost65536) {
  Capture cap;
  uint64_t overflow0 = g_tier2_cov_overflow;
  // Targets of 0x7E0000 ^ i keep all 65536 tuples distinct, and each gets the next index in order.
  for (uint32_t i = 0; i < 65536; i++) ASSERT_EQ(tier2_discover(i, 0x7E0000 ^ i, 0, 0, 0), (int)i);
  // The 65537th new tuple is refused with -1 and counted once in the overflow counter.
  EXPECT_EQ(tier2_discover(0xFFFFFF, 0xFFFFFF, 0, 0, 0), -1);
  EXPECT_EQ(g_tier2_cov_overflow - overflow0, 1u);
  EXPECT_EQ(tier2_discover(5, 0x7E0000 ^ 5, 0, 0, 0), 5) << "known tuples are still found";
  EXPECT_EQ(interp_tier2_stats(nullptr, nullptr, nullptr), 65536u);
}

// A manifest ending in lowercase .json has that ending replaced by .jsonl; any other ending,
// uppercase .JSON included, gets .jsonl appended.
TEST(Tier2Capture, JournalPathFollowsTheManifestPath) {
  struct Case {
    const char *manifest;
    const char *journal;
  };
  static const Case cases[] = {
      {"/data/run.json", "/data/run.jsonl"},
      {"/data/run.out", "/data/run.out.jsonl"},
      {"/data/run.JSON", "/data/run.JSON.jsonl"},
  };
  for (const Case &c : cases) {
    Capture cap(false);
    setenv("CORVANE_TIER2_MANIFEST", c.manifest, 1);
    tier2_capture_reset_for_tests();
    Capture::quiet([&] {
      EXPECT_STREQ(tier2_capture_manifest_path("t"), c.manifest);
      EXPECT_STREQ(tier2_capture_journal_path("t"), c.journal);
    });
  }
  // The default place: <folder>/<title>/<capture id>.json, title made safe.
  Capture cap;
  std::string manifest = tier2_capture_manifest_path("My Game!");
  EXPECT_EQ(manifest.rfind(cap.dir.path + "/My_Game_/My_Game__", 0), 0u) << manifest;
  EXPECT_EQ(manifest.substr(manifest.size() - 5), ".json");
  struct stat sb;
  EXPECT_EQ(stat((cap.dir.path + "/My_Game_").c_str(), &sb), 0);
}

// Counts *.json files anywhere under the folder through a shell pipeline, and gives 0 when the
// command cannot run or prints no number.
uint32_t count_files(const std::string &folder) {
  std::string cmd = "find '" + folder + "' -name '*.json' | wc -l";
  FILE *p = popen(cmd.c_str(), "r");
  unsigned n = 0;
  if (p) {
    if (fscanf(p, "%u", &n) != 1) n = 0;
    pclose(p);
  }
  return n;
}

// Without an identity no default manifest is written; once one is set, exactly one file appears.
TEST(Tier2Capture, DefaultManifestNeedsAnIdentity) {
  Capture cap;
  Tier2CoverageWriteDefaultManifest("game");
  EXPECT_EQ(count_files(cap.dir.path), 0u);
  tier2_capture_set_identity("00ff", "main", "", "");
  Tier2CoverageWriteDefaultManifest("game");
  EXPECT_EQ(count_files(cap.dir.path), 1u);
}

TEST(Tier2Capture, ManifestParsesWithItsMembersInOrder) {
  synth::Cart cart;
  synth::Machine m(cart);
  Capture cap;
  tier2_capture_set_identity("00112233", "main", "progdigest", "lorom");
  tier2_capture_set_build_digest("gen-1");
  // These RAM bytes sit at $7E:1000, the target of the tuple below, so they show up in the
  // ram_routines entry, whose bytes field begins "A960" and holds 512 bytes as 1024 hex digits.
  g_ram[0x1000] = 0xA9;
  g_ram[0x1001] = 0x60;
  // The entry_mx value is shown as bit 1 for M and bit 0 for X: 2 reads "M1X0", 3 "M1X1", 1 "M0X1"
  // and 0 "M0X0".
  tier2_discover(0x008010, 0x7E1000, 2, kTierSiteIndirectDispatch, -1);
  tier2_record(0x008010, 0x7E1000, 2, kTierSiteIndirectDispatch, kTier2Completed);
  tier2_record(0x008010, 0x7E1000, 2, kTierSiteIndirectDispatch, kTier2Completed);
  // Two completions of one tuple plus this second tuple give distinct_sites 2.
  tier2_record(0x008020, 0x018000, 5, kTierSiteGotoGap, kTier2Observed);
  tier2_capture_instruction(0x008000, 3, 0, 2);
  // Two instructions at one site are summed into one cost record: 2 instructions and 2 + 3 = 5
  // guest cycles.
  tier2_capture_instruction(0x008000, 3, 0, 3);
  // An SA-1 instruction is kept as its own cost record with processor "sa1", and its address is
  // reported as target_pc24.
  tier2_capture_cpu_instruction(kTier2Sa1, 0x00C000, 0, 0, 4);
  std::string path = cap.dir.path + "/m.json";
  Tier2CoverageWriteManifest(path.c_str(), "Game");
  std::string check = R"(
import json, sys
text = open(sys.argv[1]).read()
o = json.loads(text, object_pairs_hook=lambda p: p)
keys = [k for k, _ in o]
want = ["schema", "capture_id", "rom_title", "sequence", "identity", "total_tier_hits", "distinct_sites",
        "overflowed_tuples", "journal_write_failures", "discoveries", "ram_routines_overflow", "ram_routines",
        "dropped_cost_samples", "costs", "checkpoint_complete"]
if keys != want: print(keys); sys.exit(1)
d = dict(o)
if d["schema"] != "corvane tier2 coverage v2" or d["checkpoint_complete"] is not True: sys.exit(2)
ident = dict(d["identity"])
if ident["program_digest"] != "progdigest" or ident["generation_digest"] != "gen-1" or len(ident["build_digest"]) != 64:
    print(ident); sys.exit(3)
if d["distinct_sites"] != 2 or len(d["discoveries"]) != 2: sys.exit(4)
r = [dict(x) for x in d["ram_routines"]]
want_ram = ["entry_pc24", "likely_len", "terminated", "hash", "hits", "first_frame", "first_caller", "entry_mx",
            "emulation", "nondeterministic", "bytes"]
if [k for k, _ in d["ram_routines"][0]] != want_ram: sys.exit(5)
if len(r) != 1 or r[0]["entry_pc24"] != "0x7E1000" or r[0]["hits"] != 2 or r[0]["likely_len"] != 512: print(r); sys.exit(6)
if not r[0]["bytes"].startswith("A960") or len(r[0]["bytes"]) != 1024 or r[0]["entry_mx"] != "M1X0": sys.exit(7)
costs = [dict(c) for c in d["costs"]]
want_cost = ["record_kind", "site_pc24", "processor", "target_pc24", "entry_mx", "emulation",
             "interpreted_instructions", "guest_cycles"]
if [k for k, _ in d["costs"][0]] != want_cost: sys.exit(8)
main = [c for c in costs if c["processor"] == "snes_cpu"]
sa1 = [c for c in costs if c["processor"] == "sa1"]
if len(main) != 1 or main[0]["interpreted_instructions"] != 2 or main[0]["guest_cycles"] != 5: print(costs); sys.exit(9)
if len(sa1) != 1 or sa1[0]["target_pc24"] != "0x00C000" or sa1[0]["entry_mx"] != "M0X0": sys.exit(10)
lines = text.split("\n")
if not lines[1].startswith("  {") or text[-1] != "\n": sys.exit(11)
)";
  EXPECT_EQ(python_check(check, path), "") << testsupport::read_file(path);

  // A checkpoint that cannot be written keeps the previous file.
  std::string before = testsupport::read_file(path);
  // A directory in the way of the .tmp file makes the checkpoint write fail, and the file already
  // at path has to come through unchanged.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0700), 0);
  // A new tuple, so a successful write would have produced different contents.
  tier2_record(0x008030, 0x018000, 3, 0, kTier2Completed);
  std::string err = Capture::quiet([&] { Tier2CoverageWriteManifest(path.c_str(), "Game"); });
  EXPECT_NE(err.find("[coverage] cannot write checkpoint: " + path + "\n"), std::string::npos) << err;
  EXPECT_EQ(testsupport::read_file(path), before);
  rmdir((path + ".tmp").c_str());

  // The post-mortem fragment is a member of a JSON object.
  std::string frag_path = cap.dir.path + "/frag.json";
  FILE *f = fopen(frag_path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // The dump is a single member followed by a comma, so it is wrapped in braces with one more
  // member after it to make a whole object; the tuple added above makes distinct_sites 3.
  fputs("{\n", f);
  Tier2CoverageDumpJson(f);
  fputs("  \"end\": 1\n}\n", f);
  fclose(f);
  std::string frag_check = R"(
import json, sys
o = dict(json.load(open(sys.argv[1])))["tier2_coverage"]
if list(o) != ["total_tier_hits", "distinct_sites", "overflowed_tuples", "journal_write_failures", "discoveries"]:
    sys.exit(1)
if o["distinct_sites"] != 3 or len(o["discoveries"]) != 3: sys.exit(2)
)";
  EXPECT_EQ(python_check(frag_check, frag_path), "") << testsupport::read_file(frag_path);

  // A reset writes the final manifest to the default place and forgets the tuples.
  Tier2CoverageReset();
  EXPECT_EQ(interp_tier2_stats(nullptr, nullptr, nullptr), 0u);
  EXPECT_EQ(interp_tier_hit_count(), 0u);
}

TEST(Tier2Capture, AppendedDiscoveriesAndTheCostOnlyCheckpoint) {
  Capture cap;
  tier2_capture_set_identity("77", "main", "", "");
  struct Case {
    int len;
    const char *counts;
  };
  // The length picks the counter: a positive length is counted as observed, 0 as a bail and -1 as
  // pending; frame 12 becomes both first_frame and last_frame.
  static const Case cases[] = {
      {4, "\"observed_hits\":1,\"bail_hits\":0,\"pending_hits\":0"},
      {0, "\"observed_hits\":0,\"bail_hits\":1,\"pending_hits\":0"},
      {-1, "\"observed_hits\":0,\"bail_hits\":0,\"pending_hits\":1"},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(tier2_capture_append_discovery("g", 0x00C123, 0x7E4000, "M0X1", "call_gap", c.len, 12));
  tier2_capture_flush();
  std::vector<std::string> rows = lines_of(testsupport::read_file(tier2_capture_journal_path("g")));
  ASSERT_EQ(rows.size(), 3u);
  for (size_t i = 0; i < 3; i++) {
    EXPECT_NE(rows[i].find(std::string("\"row\":{\"site_pc24\":\"0x00C123\",\"target_pc24\":\"0x7E4000\","
                                       "\"entry_mx\":\"M0X1\",\"site_kind\":\"call_gap\",") +
                           cases[i].counts + ",\"first_frame\":12,\"last_frame\":12}}"),
              std::string::npos)
        << rows[i];
  }

  // Arguments are site, entry_mx, emulation and cycles, so the cost record below shows "M0X1",
  // emulation 1 and 7 cycles.
  tier2_capture_instruction(0x008000, 1, 1, 7);
  ASSERT_TRUE(tier2_capture_write_cost_checkpoint("g"));
  // The cost-only checkpoint lists no discoveries even though three rows were just journaled.
  std::string check = R"(
import json, sys
o = json.load(open(sys.argv[1]), object_pairs_hook=lambda p: p)
keys = [k for k, _ in o]
if keys != ["schema", "capture_id", "rom_title", "sequence", "identity", "dropped_cost_samples", "costs",
            "capture_scope", "discoveries", "checkpoint_complete"]: print(keys); sys.exit(1)
d = dict(o)
if d["capture_scope"] != "instruction_costs_only" or d["discoveries"] != []: sys.exit(2)
c = dict(d["costs"][0])
if c["emulation"] != 1 or c["entry_mx"] != "M0X1" or c["guest_cycles"] != 7: print(c); sys.exit(3)
)";
  EXPECT_EQ(python_check(check, tier2_capture_manifest_path("g")), "");
}

int s_hook_calls = 0;
int count_hook() { return ++s_hook_calls; }
// Names a reason only for target $01:8000; any other target returns null.
const char *probe(uint32_t target, uint32_t) { return target == 0x018000 ? "missing_entry" : nullptr; }

TEST(Tier2Capture, EntryProbeNamesTheFallbackAndTheHookRunsWhenCaptureStops) {
  Capture cap;
  // Without a probe, and wherever the probe returns null, the reason is "exact_entry_unavailable".
  EXPECT_STREQ(tier2_capture_entry_reason(0x018000, 3), "exact_entry_unavailable");
  tier2_capture_set_entry_probe(probe);
  tier2_capture_set_checkpoint_hook(count_hook);
  EXPECT_STREQ(tier2_capture_entry_reason(0x018000, 3), "missing_entry");
  EXPECT_STREQ(tier2_capture_entry_reason(0x018001, 3), "exact_entry_unavailable");
  tier2_discover(0x008000, 0x018000, 3, 0, 0);
  std::string path = cap.dir.path + "/frag.txt";
  FILE *f = fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  Tier2CoverageDumpJson(f);
  fclose(f);
  EXPECT_NE(testsupport::read_file(path).find("\"fallback_reason\":\"missing_entry\""), std::string::npos);
  // The hook runs when capture is turned off; a second off call while already off does not run it
  // again.
  s_hook_calls = 0;
  Capture::quiet([] { tier2_capture_configure(0, -1, 0); });
  EXPECT_EQ(s_hook_calls, 1);
  Capture::quiet([] { tier2_capture_configure(0, -1, 0); });
  EXPECT_EQ(s_hook_calls, 1) << "only when capture turns off";
}

TEST(Tier2Capture, ExplicitManifestIsArchivedWhenTheIdentityChanges) {
  Capture cap;
  std::string path = cap.dir.path + "/fixed.json";
  setenv("CORVANE_TIER2_MANIFEST", path.c_str(), 1);
  tier2_capture_reset_for_tests();
  Capture::quiet([] { tier2_capture_configure(0, -1, 1); });
  tier2_capture_set_identity("aa", "main", "", "");
  Capture::quiet([] { Tier2CoverageWriteDefaultManifest("g"); });
  ASSERT_TRUE(testsupport::file_exists(path));
  tier2_capture_set_identity("bb", "main", "", "");
  // Changing the identity moves the written manifest away from its fixed path but keeps it in the
  // folder, so one .json file is still counted.
  EXPECT_FALSE(testsupport::file_exists(path));
  EXPECT_EQ(count_files(cap.dir.path), 1u) << "the previous checkpoint was set aside, not lost";
}

}  // namespace
