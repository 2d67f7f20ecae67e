// [SECTION] Setting
// [SECTION] Identity and paths
// [SECTION] Recording
// [SECTION] Files
#include "runtime/cpu/tier2_capture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_tier.h"
#include "runtime/cpu/hashes.h"

extern uint32_t snes_frame_counter;

// Global on/off flag read by the hot recording paths; only refresh and the test reset write it.
uint8_t g_tier2_capture_active = 0;
// Counts journal rows that could not be written, whether the journal failed to open or a write
// errored.
uint64_t g_tier2_journal_failures = 0;
uint64_t g_tier2_cov_overflow = 0;
uint64_t g_ram_routine_overflow = 0;

namespace {

enum : uint32_t {
  // The lookup table has 131072 slots, twice kMaxTuples, so it is never more than half full and
  // linear probing always reaches an empty slot.
  kMaxTuples = 65536,
  kLookupSlots = 1u << 17,
  kCostSlots = 1u << 17,
  kMaxRamRoutines = 64,
  // Bytes copied from each WRAM routine's entry for hashing and export.
  kSnapshotBytes = 512,
  kJournalBuffer = 64 * 1024,
  // The interpreter checkpoints every 16384 recorded instructions.
  kCheckpointEvery = 16384,
};

// One row per distinct (site, target, mode, kind); the counters split hits by outcome.
struct Tuple {
  uint32_t site;
  uint32_t target;
  uint8_t mode;
  uint8_t kind;
  uint64_t completed;
  uint64_t observed;
  uint64_t yielded;
  // Number of discoveries entered and not yet finished; each non-observed outcome takes one away,
  // never below zero.
  uint64_t pending;
  uint64_t sequence;
  uint32_t journal_flags;  // bit 0: first row; bit 1 + outcome: that outcome's row
  // Points at the probe's string or a literal and is not copied, so the probe's strings must stay
  // alive.
  const char *fallback_reason;
  uint64_t bail;
  uint32_t first_frame;
  uint32_t last_frame;
};

// A routine run from WRAM banks $7E/$7F, keyed by entry address and mode.
struct RamRoutine {
  uint32_t entry;
  uint32_t first_caller;
  uint8_t mode;
  // Set once a re-hash differs from the first snapshot; after that no more checks are made.
  uint8_t nondeterministic;
  uint16_t known_length;  // 0: none stored
  uint32_t hash;
  uint64_t hits;
  uint32_t first_frame;
  uint8_t snapshot[kSnapshotBytes];
};

// Aggregate per instruction address, mode, emulation flag and processor; used tells an empty slot
// from a claimed one.
struct CostSlot {
  uint32_t address;
  uint8_t mode;
  uint8_t e;
  uint8_t used;
  uint8_t processor;
  uint64_t instructions;
  uint64_t cycles;
};

struct Tier2State {
  // The registered game's id, named in the journal and manifests; it belongs
  // to the registration, so the test reset keeps it.
  const char *title = nullptr;
  // Setting.
  bool default_enabled = false;
  // selection is the mod packages' request; selection_given switches the reported source from
  // "default" to "mod".
  bool selection = false;
  bool selection_given = false;  // the mod packages have spoken
  // config and launch are -1 when unset, otherwise 0 or 1; launch outranks every other input, and
  // config outranks the default and the mods.
  int config = -1;
  int launch = -1;
  // Only reported back through tier2_capture_exposed; it does not affect whether capture is on.
  bool exposed = false;
  bool initialized = false;
  // Always a literal naming which input decided the current setting.
  const char *source = "default";
  // Called when capture turns from on to off, before the journal is flushed.
  int (*checkpoint_hook)(void) = nullptr;
  // Gives the fallback reason for a target and mode; a null result becomes
  // "exact_entry_unavailable".
  const char *(*entry_probe)(uint32_t, uint32_t) = nullptr;
  // Switches, read once.
  bool switches_read = false;
  // Copies of the switch values; each *_set flag tells an unset switch from an empty one.
  std::string env_capture, env_journal, env_manifest, env_coverage_dir;
  bool env_capture_set = false, env_journal_set = false, env_manifest_set = false, env_coverage_dir_set = false;
  bool verbose = false;
  // Identity.
  char rom[65] = "";
  char module[128] = "main";
  char program[65] = "";
  char mapper[32] = "unknown";
  char build[65] = "";
  char executable_digest[65] = "";
  // Counters.
  uint64_t sequence = 0;
  // Counts samples lost when the cost table cannot be allocated or all 32 probe slots are taken by
  // other keys.
  uint64_t dropped_costs = 0;
  // Sticky: once set, the journal is not reopened and rows stop, until tier2_capture_set_identity
  // clears it.
  bool journal_failed = false;
  // Records.
  Tuple *tuples = nullptr;
  uint32_t tuple_count = 0;
  uint32_t tuple_capacity = 0;
  // Each slot holds a tuple index + 1, with 0 marking an empty slot.
  uint32_t *lookup = nullptr;
  RamRoutine *ram = nullptr;
  uint32_t ram_count = 0;
  // Allocated on first sample; freed on identity change and reset.
  CostSlot *costs = nullptr;
  // Paths and journal.
  bool paths_resolved = false;
  // paths_on records whether capture was on when the paths were resolved, so refresh can force a
  // new resolve once capture turns on.
  bool paths_on = false;
  std::string manifest_path, journal_path, capture_id;
  // Set when the previous manifest could not be renamed aside; the next resolve then writes next
  // to it.
  bool archive_failed = false;
  // Per-process counter that keeps capture ids distinct when two are made within the same second.
  uint32_t capture_counter = 0;
  FILE *journal = nullptr;
  // The buffer given to setvbuf; it must outlive the FILE and is freed only after fclose.
  char *journal_buffer = nullptr;
  // Checkpoints.
  bool checkpoint_started = false;
  long long checkpoint_time = 0;
  // Starts at -1 so that the first tick always flushes.
  long long last_flushed = -1;
  uint32_t instructions_since = 0;
};
// Made on first use and kept for the whole process: the crash and exit
// reports read it last, after static destructors may have run.
Tier2State *s_t2 = nullptr;

// Created lazily, and deleted only by the test reset.
Tier2State &st() {
  if (!s_t2) s_t2 = new Tier2State();
  return *s_t2;
}

// [SECTION] Setting

void read_switches() {
  // Reads the switches once; later changes to them are not seen.
  Tier2State &t = st();
  if (t.switches_read) return;
  t.switches_read = true;
  auto take = [](Switch id, std::string &out, bool &set) {
    const char *v = switch_get(id);
    set = v != nullptr;
    out = v ? v : "";
  };
  take(Switch::CORVANE_TIER2_CAPTURE, t.env_capture, t.env_capture_set);
  // CORVANE_TIER2 is consulted only when CORVANE_TIER2_CAPTURE is unset or empty.
  if (!t.env_capture_set || t.env_capture.empty()) take(Switch::CORVANE_TIER2, t.env_capture, t.env_capture_set);
  take(Switch::CORVANE_TIER2_JOURNAL, t.env_journal, t.env_journal_set);
  take(Switch::CORVANE_TIER2_MANIFEST, t.env_manifest, t.env_manifest_set);
  take(Switch::CORVANE_COVERAGE_DIR, t.env_coverage_dir, t.env_coverage_dir_set);
  const char *v = switch_get(Switch::CORVANE_TIER2_VERBOSE);
  // Verbose is on for any non-empty value that does not start with '0'.
  t.verbose = v && *v && v[0] != '0';
}

bool journal_env_names_file() {
  Tier2State &t = st();
  // The journal switch names a file unless it is empty or exactly "0".
  return t.env_journal_set && !t.env_journal.empty() && t.env_journal != "0";
}

void flush_journal() {
  Tier2State &t = st();
  if (!t.journal) return;
  // A failed flush sets journal_failed, which stops later rows and any reopen of the journal.
  if (fflush(t.journal) != 0 || ferror(t.journal)) {
    fprintf(stderr, "[coverage] journal flush failed\n");
    t.journal_failed = true;
  }
}

// Works out the setting in order: config if set, else default OR mod. A valid environment boolean
// replaces that, or a journal file switch forces it on, and launch overrides everything. Example:
// config 0, environment "yes", launch unset gives on from "environment".
void refresh() {
  Tier2State &t = st();
  read_switches();
  bool was_on = t.initialized && g_tier2_capture_active;
  int value;
  const char *source;
  if (t.config >= 0) {
    value = t.config;
    source = "config";
  } else {
    value = (t.default_enabled || t.selection) ? 1 : 0;
    source = t.selection_given ? "mod" : "default";
  }
  int env_value = -1;
  if (t.env_capture_set && !t.env_capture.empty()) {
    // Values of 8 or more characters are ignored silently, so "disabled" changes nothing without a
    // message, while a shorter unrecognized word like "enabled" is reported.
    if (t.env_capture.size() < 8) {
      std::string lower = t.env_capture;
      for (char &c : lower) c = (char)tolower((unsigned char)c);
      if (lower == "1" || lower == "true" || lower == "on" || lower == "yes") env_value = 1;
      else if (lower == "0" || lower == "false" || lower == "off" || lower == "no") env_value = 0;
      else fprintf(stderr, "[coverage] invalid boolean '%s'; override ignored\n", lower.c_str());
    }
  }
  if (env_value >= 0) {
    value = env_value;
    source = "environment";
  } else if (journal_env_names_file()) {
    value = 1;
    source = "journal environment";
  }
  if (t.launch >= 0) {
    value = t.launch;
    source = "launch";
  }
  g_tier2_capture_active = value ? 1 : 0;
  t.source = source;
  t.initialized = true;
  // When capture turns off, the checkpoint hook runs first and the journal is flushed so the rows
  // reach the file.
  if (was_on && !value) {
    if (t.checkpoint_hook) t.checkpoint_hook();
    flush_journal();
  }
  // Paths resolved while capture was off created no folders. Forgetting them makes the next
  // init_paths create the folders and report the new state.
  if (!was_on && value && t.paths_resolved && !t.paths_on) t.paths_resolved = false;
}

// Identity texts go into JSON unescaped: anything that would need escaping
// becomes "_".
void store_text(char *dst, size_t capacity, const char *src) {
  // Copies at most capacity - 1 characters and always terminates; a null src gives an empty
  // string.
  size_t n = 0;
  if (src)
    for (; src[n] && n + 1 < capacity; n++) {
      unsigned char c = (unsigned char)src[n];
      dst[n] = (c == '\\' || c == '"' || c < 0x20) ? '_' : (char)c;
    }
  dst[n] = 0;
}

// Keeps at most limit characters, with the same substitution as store_text.
std::string safe_text(const char *src, size_t limit) {
  std::string out;
  if (!src) return out;
  for (size_t i = 0; src[i] && i < limit; i++) {
    unsigned char c = (unsigned char)src[i];
    out += (c == '\\' || c == '"' || c < 0x20) ? '_' : (char)c;
  }
  return out;
}

// Keeps letters, digits and '-', turns anything else into '_', and stops at 79 characters, so "My
// Title!" becomes "My_Title_". A null or empty title gives "unknown".
std::string file_title(const char *title) {
  std::string out;
  if (title)
    for (size_t i = 0; title[i] && out.size() < 79; i++) {
      char c = title[i];
      out += (c == '-' || isalnum((unsigned char)c)) ? c : '_';
    }
  return out.empty() ? "unknown" : out;
}

void compute_executable_digest() {
  Tier2State &t = st();
  uint8_t *bytes = nullptr;
  size_t size = 0;
  // Reads the process's own executable, up to 256 MiB. On failure the digest stays empty and the
  // next caller tries again; free of a null pointer is a no-op.
  if (platform_read_regular_file("/proc/self/exe", 256u << 20, &bytes, &size) == kPlatformReadOk && size > 0) {
    uint8_t digest[32];
    sha256_compute(bytes, size, digest);
    hash_to_hex(digest, t.executable_digest);
  }
  free(bytes);
}

// Hashing the executable reads tens of megabytes: do it where the capture is
// switched on or given its identity, before any frame runs, never inside the
// first frame that records a row (a stalled frame can trip the watchdog).
void prepare_executable_digest() {
  Tier2State &t = st();
  if (g_tier2_capture_active && !t.executable_digest[0]) compute_executable_digest();
}

// paths_resolved stays true, so init_paths keeps reporting failure until an identity change or
// refresh clears it.
bool paths_fail() {
  Tier2State &t = st();
  t.manifest_path.clear();
  t.journal_path.clear();
  t.journal_failed = true;
  fprintf(stderr, "[coverage] cannot create capture directory/path\n");
  return false;
}

// An existing non-directory fails; a missing path is created with all its parents.
bool make_folder(const std::string &path) {
  struct stat sb;
  if (stat(path.c_str(), &sb) == 0) return S_ISDIR(sb.st_mode);
  return platform_mkdir_p(path.c_str());
}

// Builds a capture id of the form <title>_<seconds since epoch>_p<pid>_s<counter>. The manifest
// goes to the manifest switch's fixed path or to <folder>/<title>/<id>.json, and the journal path
// is derived from it.
bool init_paths(const char *title) {
  Tier2State &t = st();
  // Once resolved, success simply means a manifest path exists.
  if (t.paths_resolved) return !t.manifest_path.empty();
  if (!t.initialized) refresh();
  bool on = g_tier2_capture_active != 0;
  t.paths_resolved = true;
  t.paths_on = on;
  if (on && !t.executable_digest[0]) compute_executable_digest();
  std::string name = file_title(title);
  char id[256];
  snprintf(id, sizeof id, "%s_%lld_p%ld_s%u", name.c_str(), (long long)time(nullptr), (long)getpid(),
           ++t.capture_counter);
  t.capture_id = id;
  if (t.env_manifest_set && !t.env_manifest.empty()) {
    t.manifest_path = t.env_manifest;
    if (t.archive_failed) {
      // The previous checkpoint could not be set aside: write beside it.
      t.archive_failed = false;
      // Example: with the switch set to M.json, a failed archive makes this capture write
      // M.json.<capture_id>.json.
      t.manifest_path = t.env_manifest + "." + t.capture_id + ".json";
    }
  } else {
    std::string folder;
    if (t.env_coverage_dir_set && !t.env_coverage_dir.empty()) {
      folder = t.env_coverage_dir;
    } else {
      std::string base = platform_data_home();
      // Without a coverage-dir switch the folder is corvane-coverage under the platform data home,
      // or under the current directory when that is empty.
      folder = (base.empty() ? std::string(".") : base) + "/corvane-coverage";
    }
    std::string sub = folder + "/" + name;
    if (folder.size() > 1023 || sub.size() > 1023) return paths_fail();
    // Folders are created only while capture is on; the paths are still computed when it is off.
    if (on && (!make_folder(folder) || !make_folder(sub))) return paths_fail();
    t.manifest_path = sub + "/" + t.capture_id + ".json";
  }
  if (journal_env_names_file()) {
    t.journal_path = t.env_journal;
  } else {
    std::string base = t.manifest_path;
    // Replaces a trailing ".json" with ".jsonl", so a/x.json gives a/x.jsonl, while a/x.txt gives
    // a/x.txt.jsonl.
    if (base.size() >= 5 && base.compare(base.size() - 5, 5, ".json") == 0) base.resize(base.size() - 5);
    t.journal_path = base + ".jsonl";
  }
  if (t.manifest_path.size() > 1023 || t.journal_path.size() > 1023) return paths_fail();
  fprintf(stderr, "[coverage] %s (%s); export: %s\n", on ? "enabled" : "disabled", t.source, t.manifest_path.c_str());
  return true;
}

void close_journal() {
  Tier2State &t = st();
  if (t.journal) {
    // fclose must run before the buffer is freed, because setvbuf's buffer stays in use until the
    // stream closes.
    if (fclose(t.journal) != 0) fprintf(stderr, "[coverage] journal close failed\n");
    t.journal = nullptr;
  }
  free(t.journal_buffer);
  t.journal_buffer = nullptr;
}

// [SECTION] Recording

const char *kind_name(uint8_t kind) {
  switch (kind) {
    case kTierSiteIndirectGoto: return "indirect_goto";
    case kTierSiteBankMiss: return "bank_miss";
    case kTierSiteCallGap: return "call_gap";
    case kTierSiteGotoGap: return "goto_gap";
    // Any unknown kind is reported as "indirect_dispatch".
    default: return "indirect_dispatch";
  }
}

const char *mx_name(uint8_t mode) {
  static const char *kNames[4] = {"M0X0", "M0X1", "M1X0", "M1X1"};
  // Bit 1 of mode is M and bit 0 is X; bit 2 is reported separately as emulation. Mode 6 gives
  // "M1X0" with emulation 1.
  return kNames[((mode >> 1) & 1) << 1 | (mode & 1)];
}

uint32_t lookup_start(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind) {
  // kind is XORed in after masking; since it is at most 255, the slot stays below kLookupSlots.
  return ((site ^ (uint32_t)mode << 8 ^ target * 96689u) & (kLookupSlots - 1)) ^ kind;
}

// The tuple's index, created when absent; -1 when it cannot be kept.
int find_tuple(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind) {
  // Linear probing stops at the first empty slot; when the tuple is absent, that same slot
  // receives the new index.
  Tier2State &t = st();
  if (!g_tier2_capture_active) return -1;
  if (!t.lookup) {
    t.lookup = static_cast<uint32_t *>(calloc(kLookupSlots, sizeof(uint32_t)));
    if (!t.lookup) {
      g_tier2_cov_overflow++;
      return -1;
    }
  }
  uint32_t slot = lookup_start(site, target, mode, kind);
  for (uint32_t probe = 0; probe < kLookupSlots; probe++, slot = (slot + 1) & (kLookupSlots - 1)) {
    uint32_t v = t.lookup[slot];
    if (v == 0) break;
    const Tuple &u = t.tuples[v - 1];
    if (u.site == site && u.target == target && u.mode == mode && u.kind == kind) return (int)(v - 1);
  }
  // At 65536 tuples nothing more is added, which keeps the lookup table at most half full.
  if (t.tuple_count >= kMaxTuples) {
    g_tier2_cov_overflow++;
    return -1;
  }
  if (t.tuple_count == t.tuple_capacity) {
    // Capacity starts at 256 and doubles; if realloc fails, the old array stays intact and the
    // tuple is counted as overflow.
    uint32_t capacity = t.tuple_capacity ? t.tuple_capacity * 2 : 256;
    Tuple *grown = static_cast<Tuple *>(realloc(t.tuples, capacity * sizeof(Tuple)));
    if (!grown) {
      g_tier2_cov_overflow++;
      return -1;
    }
    t.tuples = grown;
    t.tuple_capacity = capacity;
  }
  uint32_t index = t.tuple_count++;
  Tuple &u = t.tuples[index];
  memset(&u, 0, sizeof u);
  u.site = site;
  u.target = target;
  u.mode = mode;
  u.kind = kind;
  // The fallback reason is asked for once, when the tuple is created, and not refreshed later.
  u.fallback_reason = t.entry_probe ? t.entry_probe(target, mode) : "exact_entry_unavailable";
  if (!u.fallback_reason) u.fallback_reason = "exact_entry_unavailable";
  u.first_frame = u.last_frame = snes_frame_counter;
  // slot is still the empty slot where probing stopped.
  t.lookup[slot] = index + 1;
  return (int)index;
}

uint32_t fnv1a(const uint8_t *bytes, size_t n) {
  // FNV-1a, 32-bit, using the standard offset basis and prime.
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) {
    h ^= bytes[i];
    h *= 16777619u;
  }
  return h;
}

void snapshot(uint32_t target, uint8_t *out) {
  uint8_t bank = (uint8_t)(target >> 16);
  // Reads through cpu_read8 within the target's bank; the 16-bit offset wraps, so $7EFF80 reads
  // $7EFF80-$7EFFFF and then $7E0000 onward.
  for (uint32_t i = 0; i < kSnapshotBytes; i++) out[i] = cpu_read8(&g_cpu, bank, (uint16_t)(target + i));
}

// Only the first 64 routines are kept, and existing entries are found by a linear scan.
void note_ram_routine(uint32_t site, uint32_t target, uint8_t mode) {
  Tier2State &t = st();
  RamRoutine *r = nullptr;
  for (uint32_t i = 0; i < t.ram_count; i++)
    if (t.ram[i].entry == target && t.ram[i].mode == mode) r = &t.ram[i];
  if (!r) {
    if (t.ram_count >= kMaxRamRoutines) {
      g_ram_routine_overflow++;
      return;
    }
    // The whole 64-entry table is allocated on the first new routine.
    if (!t.ram) t.ram = static_cast<RamRoutine *>(calloc(kMaxRamRoutines, sizeof(RamRoutine)));
    if (!t.ram) {
      g_ram_routine_overflow++;
      return;
    }
    r = &t.ram[t.ram_count++];
    memset(r, 0, sizeof *r);
    r->entry = target;
    r->first_caller = site;
    r->mode = mode;
    r->first_frame = snes_frame_counter;
    snapshot(target, r->snapshot);
    r->hash = fnv1a(r->snapshot, kSnapshotBytes);
    r->hits = 1;
    return;
  }
  // Re-hash often at first, then every 256th hit: enough to see code that
  // is rewritten between runs without hashing 512 bytes on every call.
  if (!r->nondeterministic && (r->hits < 64 || r->hits % 256 == 0)) {
    uint8_t now[kSnapshotBytes];
    snapshot(target, now);
    // Any change in the 512 bytes marks the routine nondeterministic for good; the stored snapshot
    // and hash stay from the first hit.
    if (fnv1a(now, kSnapshotBytes) != r->hash) r->nondeterministic = 1;
  }
  r->hits++;
}

// [SECTION] Files

void write_tuple(FILE *f, const Tuple &u) {
  // The mode byte is split into the M/X name and the emulation bit; the reason text is sanitized
  // and cut to 127 characters.
  fprintf(f,
          "{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,\"site_kind\":\"%s\","
          "\"fallback_reason\":\"%s\",\"observed_hits\":%llu,\"completed_hits\":%llu,\"yielded_hits\":%llu,"
          "\"pending_hits\":%llu,\"bail_hits\":%llu,\"sequence\":%llu,\"first_frame\":%u,\"last_frame\":%u}",
          u.site, u.target, mx_name(u.mode), (u.mode >> 2) & 1u, kind_name(u.kind),
          safe_text(u.fallback_reason, 127).c_str(), (unsigned long long)u.observed, (unsigned long long)u.completed,
          (unsigned long long)u.yielded, (unsigned long long)u.pending, (unsigned long long)u.bail,
          (unsigned long long)u.sequence, u.first_frame, u.last_frame);
}

void write_ram_routine(FILE *f, const RamRoutine &r) {
  // Exports known_length bytes, or the whole snapshot, capped at 512 bytes, which is at most 1024
  // hex characters.
  uint32_t len = r.known_length ? r.known_length : (uint32_t)kSnapshotBytes;
  if (len > kSnapshotBytes) len = kSnapshotBytes;
  fprintf(f,
          "{\"entry_pc24\":\"0x%06X\",\"likely_len\":%u,\"terminated\":%s,\"hash\":\"0x%08X\",\"hits\":%llu,"
          "\"first_frame\":%u,\"first_caller\":\"0x%06X\",\"entry_mx\":\"%s\",\"emulation\":%u,\"nondeterministic\":%s,"
          "\"bytes\":\"",
          r.entry, len, r.known_length ? "true" : "false", r.hash, (unsigned long long)r.hits, r.first_frame,
          r.first_caller, mx_name(r.mode), (r.mode >> 2) & 1u, r.nondeterministic ? "true" : "false");
  for (uint32_t i = 0; i < len; i++) fprintf(f, "%02X", r.snapshot[i]);
  fprintf(f, "\"}");
}

bool tmp_path_for(const std::string &path, std::string *tmp) {
  *tmp = path + ".tmp";
  // Paths whose temporary name reaches 1100 characters are refused, and the checkpoint is not
  // written.
  return tmp->size() < 1100;
}

const char *current_title() { return st().title ? st().title : "unknown"; }

}  // namespace

// [SECTION] Setting (interface)

void tier2_capture_set_title(const char *title) { st().title = title; }

void tier2_capture_set_default_enabled(int on) {
  st().default_enabled = on != 0;
  // Each setter stores its input and calls refresh again, so the precedence is reapplied every
  // time.
  refresh();
}

int tier2_capture_set_selection(int on) {
  st().selection = on != 0;
  st().selection_given = true;
  refresh();
  // Returns the resulting state, which config, the environment or launch may have overridden.
  return g_tier2_capture_active;
}

void tier2_capture_configure(int exposed, int config, int launch) {
  Tier2State &t = st();
  t.exposed = exposed != 0;
  // Negative means unset; any other nonzero value becomes 1.
  t.config = config < 0 ? -1 : (config ? 1 : 0);
  t.launch = launch < 0 ? -1 : (launch ? 1 : 0);
  refresh();
  // Hashes the executable now, before frames run, when this call turned capture on.
  prepare_executable_digest();
}

int tier2_capture_enabled(void) {
  // The first query resolves the setting if no setter has done so.
  if (!st().initialized) refresh();
  return g_tier2_capture_active;
}

int tier2_capture_exposed(void) { return st().exposed ? 1 : 0; }

const char *tier2_capture_setting_source(void) {
  if (!st().initialized) refresh();
  return st().source;
}

void tier2_capture_set_checkpoint_hook(int (*hook)(void)) { st().checkpoint_hook = hook; }
void tier2_capture_set_entry_probe(const char *(*probe)(uint32_t, uint32_t)) { st().entry_probe = probe; }

// Uses the same fallback text as tuple creation.
const char *tier2_capture_entry_reason(uint32_t target, uint32_t mode) {
  const char *r = st().entry_probe ? st().entry_probe(target, mode) : nullptr;
  return r ? r : "exact_entry_unavailable";
}

// [SECTION] Identity and paths (interface)

void tier2_capture_set_identity(const char *rom_sha256, const char *module_id, const char *program_digest,
                                const char *mapper) {
  Tier2State &t = st();
  read_switches();
  close_journal();
  // Sets the previous manifest aside only when the manifest switch gives a fixed path, an earlier
  // identity existed and a path was resolved; M.json becomes M.json.<capture_id>.previous.json. If
  // the rename fails, archive_failed makes the next resolve write beside it.
  if (t.env_manifest_set && !t.env_manifest.empty() && t.rom[0] && t.paths_resolved && !t.manifest_path.empty()) {
    struct stat sb;
    if (stat(t.manifest_path.c_str(), &sb) == 0) {
      std::string archived = t.manifest_path + "." + t.capture_id + ".previous.json";
      if (rename(t.manifest_path.c_str(), archived.c_str()) != 0) {
        fprintf(stderr, "[coverage] could not archive prior checkpoint: %s\n", t.manifest_path.c_str());
        t.archive_failed = true;
      }
    }
  }
  t.paths_resolved = false;
  t.manifest_path.clear();
  t.journal_path.clear();
  // Clearing the sticky failure lets the new identity open its journal.
  t.journal_failed = false;
  // Cost samples are discarded, while tuples and RAM routines carry over.
  free(t.costs);
  t.costs = nullptr;
  t.dropped_costs = 0;
  store_text(t.rom, 65, rom_sha256);
  store_text(t.module, 128, module_id && *module_id ? module_id : "main");
  store_text(t.program, 65, program_digest);
  store_text(t.mapper, 32, mapper && *mapper ? mapper : "unknown");
  // Before the first refresh the on/off state is unknown, so hashing waits.
  if (t.initialized) prepare_executable_digest();
}

const char *tier2_capture_set_build_digest(const char *digest) {
  store_text(st().build, 65, digest);
  return st().build;
}

// An empty ROM hash, for example when no image was given, means no identity, and the default
// manifest is then never written.
bool tier2_capture_has_identity(void) { return st().rom[0] != 0; }

const char *tier2_capture_manifest_path(const char *title) {
  init_paths(title);
  return st().manifest_path.c_str();
}

const char *tier2_capture_journal_path(const char *title) {
  init_paths(title);
  return st().journal_path.c_str();
}

// [SECTION] Recording (interface)

int tier2_discover(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int entering) {
  site &= 0xFFFFFF;
  target &= 0xFFFFFF;
  int index = find_tuple(site, target, mode, kind);
  // A non-negative entering only finds or creates the tuple; a negative one counts a pending entry
  // and writes the tuple's first journal row once.
  if (index < 0 || entering >= 0) return index;
  Tuple &u = st().tuples[index];
  u.pending++;
  u.sequence = tier2_capture_next_sequence();
  if (!(u.journal_flags & 1)) {
    u.journal_flags |= 1;
    tier2_journal_row(index);
  }
  return index;
}

int tier2_record(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int outcome) {
  site &= 0xFFFFFF;
  target &= 0xFFFFFF;
  int index = find_tuple(site, target, mode, kind);
  if (index < 0) return -1;
  {
    Tuple &u = st().tuples[index];
    if (outcome == kTier2Observed) {
      u.observed++;
    } else {
      // Every outcome other than observed settles one pending entry; anything not yielded or
      // completed counts as a bail.
      if (u.pending > 0) u.pending--;
      if (outcome == kTier2Yielded) u.yielded++;
      else if (outcome == kTier2Completed) u.completed++;
      else u.bail++;
    }
    u.sequence = tier2_capture_next_sequence();
    u.last_frame = snes_frame_counter;
  }
  // Targets in $7E0000-$7FFFFF also snapshot and track the WRAM routine.
  if (target >= 0x7E0000 && target <= 0x7FFFFF) note_ram_routine(site, target, mode);
  Tuple &u = st().tuples[index];
  // Each outcome gets one journal row per tuple: outcome & 3 picks bits 1 to 4, so outcome 2 uses
  // bit 3 (value 8). Outcomes with the same low two bits share a row.
  uint32_t bit = 1u << (1 + (outcome & 3));
  if (!(u.journal_flags & bit)) {
    u.journal_flags |= bit;
    tier2_journal_row(index);
  }
  return index;
}

void tier2_capture_cpu_instruction(uint8_t processor, uint32_t pc24, uint8_t mode, uint8_t e, int cycles) {
  Tier2State &t = st();
  if (!g_tier2_capture_active) return;
  if (!t.costs) {
    t.costs = static_cast<CostSlot *>(calloc(kCostSlots, sizeof(CostSlot)));
    if (!t.costs) {
      t.dropped_costs++;
      return;
    }
  }
  pc24 &= 0xFFFFFF;
  e &= 1;
  // Open addressing with at most 32 probes; slots are never freed until the table is.
  uint32_t slot = (pc24 * 96689u + mode * 17u + processor * 97u + e) & (kCostSlots - 1);
  for (int probe = 0; probe < 32; probe++, slot = (slot + 1) & (kCostSlots - 1)) {
    CostSlot &c = t.costs[slot];
    if (!c.used) {
      // An empty slot is claimed and then counted in the same pass by falling through to the
      // increments.
      c = CostSlot{pc24, mode, e, 1, processor, 0, 0};
    } else if (c.address != pc24 || c.mode != mode || c.e != e || c.processor != processor) {
      continue;
    }
    c.instructions++;
    // Negative cycle counts add nothing.
    c.cycles += (uint64_t)(cycles > 0 ? cycles : 0);
    return;
  }
  t.dropped_costs++;
}

void tier2_capture_instruction(uint32_t pc24, uint8_t mode, uint8_t e, int cycles) {
  tier2_capture_cpu_instruction(kTier2MainCpu, pc24, mode, e, cycles);
  // The interpreter's own checkpoint, for runs that do not reach a frame end.
  if (g_tier2_capture_active && ++st().instructions_since >= kCheckpointEvery) {
    st().instructions_since = 0;
    Tier2CoverageTick();
  }
}

// Pre-increment, so the first sequence number handed out is 1.
uint64_t tier2_capture_next_sequence(void) { return ++st().sequence; }
uint64_t tier2_capture_dropped_costs(void) { return st().dropped_costs; }
bool tier2_capture_journal_failed(void) { return st().journal_failed; }

// Sums completed and bail hits over all tuples; both output pointers are optional.
uint32_t interp_tier2_stats(uint32_t *out_count, uint64_t *out_completed, uint64_t *out_bails) {
  Tier2State &t = st();
  uint64_t completed = 0, bails = 0;
  for (uint32_t i = 0; i < t.tuple_count; i++) {
    completed += t.tuples[i].completed;
    bails += t.tuples[i].bail;
  }
  if (out_count) *out_count = t.tuple_count;
  if (out_completed) *out_completed = completed;
  if (out_bails) *out_bails = bails;
  return t.tuple_count;
}

// [SECTION] Files (interface)

FILE *tier2_capture_journal(const char *title) {
  Tier2State &t = st();
  // The stream is opened once and cached, and an earlier failure is not retried.
  if (t.journal) return t.journal;
  if (t.journal_failed) return nullptr;
  if (!init_paths(title) || t.journal_path.empty()) return nullptr;
  // Opened in append mode, so reopening the same path after an identity change continues the file.
  FILE *f = fopen(t.journal_path.c_str(), "ab");
  if (!f) {
    t.journal_failed = true;
    return nullptr;
  }
  t.journal_buffer = static_cast<char *>(malloc(kJournalBuffer));
  // If the buffer cannot be allocated, the stream keeps the C library's default buffering.
  if (t.journal_buffer) setvbuf(f, t.journal_buffer, _IOFBF, kJournalBuffer);
  t.journal = f;
  return f;
}

void tier2_capture_flush(void) { flush_journal(); }

void tier2_capture_close(void) { close_journal(); }

bool tier2_capture_replace(const char *from, const char *to) {
  if (!from || !to) return false;
  int fd = open(from, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // The temporary file is synced before the rename, so the replaced file holds complete data;
  // false if it cannot be opened or synced, or the rename fails.
  bool synced = fsync(fd) == 0;
  close(fd);
  if (!synced || rename(from, to) != 0) return false;
  std::string folder = to;
  size_t slash = folder.rfind('/');
  // Directory of the target: "a/b.json" gives "a", "/x" gives "/", and "x" gives ".".
  folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : folder.substr(0, slash));
  int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    // Syncing the directory makes the rename itself durable; a failure here is ignored.
    fsync(dfd);
    close(dfd);
  }
  return true;
}

void tier2_capture_write_header(FILE *f, const char *title, bool discovery) {
  Tier2State &t = st();
  // Writes an unterminated JSON object ending in a comma for callers to extend and close; each
  // header takes one sequence number.
  fprintf(f,
          "{\"schema\":\"corvane tier2 %s v2\",\"capture_id\":\"%s\",\"rom_title\":\"%s\",\"sequence\":%llu,"
          "\"identity\":{\"rom_sha256\":\"%s\",\"module_id\":\"%s\",\"program_digest\":\"%s\",\"build_digest\":\"%s\","
          "\"generation_digest\":\"%s\",\"mapper\":\"%s\"},",
          discovery ? "discovery" : "coverage", safe_text(t.capture_id.c_str(), 255).c_str(),
          safe_text(title, 127).c_str(), (unsigned long long)tier2_capture_next_sequence(), t.rom, t.module, t.program,
          t.executable_digest, t.build, t.mapper);
}

void tier2_capture_write_costs(FILE *f) {
  Tier2State &t = st();
  fprintf(f, "\"dropped_cost_samples\":%llu,\"costs\":[", (unsigned long long)t.dropped_costs);
  bool first = true;
  // Scans all 131072 slots and writes the used ones in slot order.
  if (t.costs)
    for (uint32_t i = 0; i < kCostSlots; i++) {
      const CostSlot &c = t.costs[i];
      if (!c.used) continue;
      fprintf(f,
              "%s{\"record_kind\":\"instruction\",\"site_pc24\":0,\"processor\":\"%s\",\"target_pc24\":\"0x%06X\","
              "\"entry_mx\":\"M%uX%u\",\"emulation\":%u,\"interpreted_instructions\":%llu,\"guest_cycles\":%llu}",
              first ? "" : ",", c.processor == kTier2Sa1 ? "sa1" : "snes_cpu", c.address, (c.mode >> 1) & 1u,
              c.mode & 1u, c.e, (unsigned long long)c.instructions, (unsigned long long)c.cycles);
      first = false;
    }
  fprintf(f, "]");
}

int tier2_journal_row(int tuple_index) {
  Tier2State &t = st();
  if (tuple_index < 0 || (uint32_t)tuple_index >= t.tuple_count) return 0;
  const char *title = current_title();
  FILE *f = tier2_capture_journal(title);
  // A missing or failed journal counts the row as lost; only a write error in this call sets the
  // sticky failure.
  if (!f || t.journal_failed || ferror(f)) {
    g_tier2_journal_failures++;
    return 0;
  }
  // Each line is a self-contained JSON object carrying its own header, so the journal can be read
  // as JSON Lines.
  tier2_capture_write_header(f, title, true);
  fprintf(f, "\"row\":");
  write_tuple(f, t.tuples[tuple_index]);
  fprintf(f, "}\n");
  if (ferror(f)) {
    g_tier2_journal_failures++;
    t.journal_failed = true;
    return 0;
  }
  return 1;
}

bool tier2_capture_append_discovery(const char *title, uint32_t site, uint32_t target, const char *entry_mx,
                                    const char *site_kind, int len, int frame) {
  Tier2State &t = st();
  FILE *f = tier2_capture_journal(title);
  if (!f || t.journal_failed || ferror(f)) return false;
  tier2_capture_write_header(f, title, true);
  fprintf(f,
          "\"row\":{\"site_pc24\":\"0x%06X\",\"target_pc24\":\"0x%06X\",\"entry_mx\":\"%s\",\"site_kind\":\"%s\","
          "\"observed_hits\":%d,\"bail_hits\":%d,\"pending_hits\":%d,\"first_frame\":%d,\"last_frame\":%d}}\n",
          site & 0xFFFFFF, target & 0xFFFFFF, safe_text(entry_mx, 15).c_str(), safe_text(site_kind, 31).c_str(),
          len > 0 ? 1 : 0, len == 0 ? 1 : 0, len < 0 ? 1 : 0, frame, frame);
  if (ferror(f)) {
    t.journal_failed = true;
    return false;
  }
  return true;
}

void tier2_emit_discoveries(FILE *f, int indent) {
  Tier2State &t = st();
  for (uint32_t i = 0; i < t.tuple_count; i++) {
    fprintf(f, "%*s", indent, "");
    write_tuple(f, t.tuples[i]);
    fprintf(f, "%s\n", i + 1 < t.tuple_count ? "," : "");
  }
}

void Tier2CoverageWriteManifest(const char *path, const char *title) {
  Tier2State &t = st();
  if (!g_tier2_capture_active || !path || !*path) return;
  std::string tmp;
  // Writes to path.tmp and renames over path only on full success, so the previous export survives
  // a failed write.
  FILE *f = tmp_path_for(path, &tmp) ? fopen(tmp.c_str(), "wb") : nullptr;
  if (!f) {
    fprintf(stderr, "[coverage] cannot write checkpoint: %s\n", path);
    return;
  }
  tier2_capture_write_header(f, title, false);
  fprintf(f,
          "\"total_tier_hits\":%u,\"distinct_sites\":%u,\"overflowed_tuples\":%llu,\"journal_write_failures\":%llu,"
          "\"discoveries\":[\n",
          interp_tier_hit_count(), t.tuple_count, (unsigned long long)g_tier2_cov_overflow,
          (unsigned long long)(g_tier2_journal_failures + (t.journal_failed ? 1 : 0)));
  tier2_emit_discoveries(f, 2);
  fprintf(f, "],\"ram_routines_overflow\":%llu,\"ram_routines\":[\n", (unsigned long long)g_ram_routine_overflow);
  for (uint32_t i = 0; i < t.ram_count; i++) {
    fprintf(f, "  ");
    write_ram_routine(f, t.ram[i]);
    fprintf(f, "%s\n", i + 1 < t.ram_count ? "," : "");
  }
  fprintf(f, "],");
  tier2_capture_write_costs(f);
  fprintf(f, ",\"checkpoint_complete\":true}\n");
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (ok) ok = tier2_capture_replace(tmp.c_str(), path);
  if (!ok) {
    remove(tmp.c_str());
    fprintf(stderr, "[coverage] checkpoint failed; previous export retained: %s\n", path);
  }
  flush_journal();
}

void Tier2CoverageWriteDefaultManifest(const char *title) {
  if (!g_tier2_capture_active || !tier2_capture_has_identity()) return;
  const char *path = tier2_capture_manifest_path(title);
  // An empty path means path resolution failed, so nothing is written.
  if (!*path) return;
  Tier2CoverageWriteManifest(path, title);
  if (st().verbose) fprintf(stderr, "[tier2] per-run coverage manifest: %s\n", path);
}

bool tier2_capture_write_cost_checkpoint(const char *title) {
  Tier2State &t = st();
  // With capture off there is nothing to save, and that counts as success.
  if (!g_tier2_capture_active) return true;
  const char *path = tier2_capture_manifest_path(title);
  std::string tmp;
  FILE *f = (*path && tmp_path_for(path, &tmp)) ? fopen(tmp.c_str(), "wb") : nullptr;
  if (!f) {
    t.journal_failed = true;
    return false;
  }
  tier2_capture_write_header(f, title, false);
  tier2_capture_write_costs(f);
  fprintf(f, ",\"capture_scope\":\"instruction_costs_only\",\"discoveries\":[],\"checkpoint_complete\":true}\n");
  bool ok = !ferror(f);
  if (fclose(f) != 0) ok = false;
  if (ok) ok = tier2_capture_replace(tmp.c_str(), path);
  if (!ok) {
    remove(tmp.c_str());
    t.journal_failed = true;
  }
  return ok;
}

void Tier2CoverageTick(void) {
  Tier2State &t = st();
  if (!g_tier2_capture_active) return;
  long long now = (long long)time(nullptr);
  if (!t.checkpoint_started) {
    t.checkpoint_started = true;
    t.checkpoint_time = now;
  }
  // Flushes the journal at most once per wall-clock second.
  if (now != t.last_flushed) {
    flush_journal();
    t.last_flushed = now;
  }
  // Writes a manifest once more than 4 seconds have passed, so at most every 5 seconds; the first
  // tick only starts the clock.
  if (now - t.checkpoint_time > 4) {
    Tier2CoverageWriteDefaultManifest(current_title());
    t.checkpoint_time = now;
  }
}

void Tier2CoverageReset(void) {
  Tier2State &t = st();
  // Saves a final manifest before the records are freed. Identity, sequence and the open journal
  // are kept.
  if (tier2_capture_has_identity()) Tier2CoverageWriteDefaultManifest(current_title());
  free(t.tuples);
  t.tuples = nullptr;
  t.tuple_count = t.tuple_capacity = 0;
  free(t.lookup);
  t.lookup = nullptr;
  free(t.ram);
  t.ram = nullptr;
  t.ram_count = 0;
  free(t.costs);
  t.costs = nullptr;
  g_tier2_cov_overflow = 0;
  g_tier2_journal_failures = 0;
  g_ram_routine_overflow = 0;
  interp_tier_reset_hits();
}

void Tier2CoverageDumpJson(FILE *f) {
  Tier2State &t = st();
  fprintf(f, "  \"tier2_coverage\": {\n");
  fprintf(f, "    \"total_tier_hits\": %u,\n", interp_tier_hit_count());
  fprintf(f, "    \"distinct_sites\": %u,\n", t.tuple_count);
  fprintf(f, "    \"overflowed_tuples\": %llu,\n", (unsigned long long)g_tier2_cov_overflow);
  fprintf(f, "    \"journal_write_failures\": %llu,\n",
          (unsigned long long)(g_tier2_journal_failures + (t.journal_failed ? 1 : 0)));
  fprintf(f, "    \"discoveries\": [\n");
  tier2_emit_discoveries(f, 6);
  fprintf(f, "    ]\n  },\n");
}

void tier2_capture_reset_for_tests(void) {
  Tier2CoverageReset();
  // The journal is closed before the state is deleted so its FILE and buffer are released; the
  // title survives the reset.
  close_journal();
  const char *title = st().title;
  delete s_t2;
  s_t2 = new Tier2State();
  s_t2->title = title;
  g_tier2_capture_active = 0;
}
