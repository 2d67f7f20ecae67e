// Tier-2 discovery and coverage capture: what the runtime learns whenever
// compiled code hands a routine to the interpreter, or the interpreter meets
// a call or indirect jump whose target has no compiled body, plus the
// interpreter's per-instruction cost and snapshots of routines run from
// WRAM. Written per run as a JSON-lines journal and a JSON manifest that the
// code generator reads to cover more of the game next time. Capture is a
// setting with six sources; while it is off nothing is recorded or written.
#pragma once
#include <cstdint>
#include <cstdio>

// The result of the setting; read on the interpreter's per-instruction path.
extern uint8_t g_tier2_capture_active;
extern uint64_t g_tier2_journal_failures;
extern uint64_t g_tier2_cov_overflow;
extern uint64_t g_ram_routine_overflow;

// Outcomes of a recorded run or transfer.
enum Tier2Outcome { kTier2Bail = 0, kTier2Completed = 1, kTier2Observed = 2, kTier2Yielded = 3 };
// Processors whose instruction costs are kept apart.
enum Tier2Processor : uint8_t { kTier2MainCpu = 0, kTier2Sa1 = 1 };

// [SECTION] Setting
// The registered game's id (null: "unknown"); the string must outlive the
// registration.
void tier2_capture_set_title(const char *title);
void tier2_capture_set_default_enabled(int on);
// The mod packages' choice; answers whether capture is on afterwards.
int tier2_capture_set_selection(int on);
// exposed: the option is shown to the player; config and launch: -1 unset,
// else 0 or 1 (the launch override beats every other source).
void tier2_capture_configure(int exposed, int config, int launch);
int tier2_capture_enabled(void);
int tier2_capture_exposed(void);
// "default", "mod", "config", "environment", "journal environment" or "launch".
const char *tier2_capture_setting_source(void);
void tier2_capture_set_checkpoint_hook(int (*hook)(void));
void tier2_capture_set_entry_probe(const char *(*probe)(uint32_t target, uint32_t mode));
const char *tier2_capture_entry_reason(uint32_t target, uint32_t mode);

// [SECTION] Identity and paths
void tier2_capture_set_identity(const char *rom_sha256, const char *module_id, const char *program_digest,
                                const char *mapper);
const char *tier2_capture_set_build_digest(const char *digest);
bool tier2_capture_has_identity(void);
// Empty text when the paths cannot be made.
const char *tier2_capture_manifest_path(const char *title);
const char *tier2_capture_journal_path(const char *title);

// [SECTION] Recording
// entering < 0: a run is entered (pending + 1, first row journaled).
int tier2_discover(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int entering);
int tier2_record(uint32_t site, uint32_t target, uint8_t mode, uint8_t kind, int outcome);
// One interpreted instruction of the main CPU: mode is X | M << 1.
void tier2_capture_instruction(uint32_t pc24, uint8_t mode, uint8_t e, int cycles);
// The same for any processor (kTier2Sa1 for the SA-1's interpreter).
void tier2_capture_cpu_instruction(uint8_t processor, uint32_t pc24, uint8_t mode, uint8_t e, int cycles);
uint64_t tier2_capture_next_sequence(void);
uint64_t tier2_capture_dropped_costs(void);
bool tier2_capture_journal_failed(void);

// [SECTION] Files
FILE *tier2_capture_journal(const char *title);
void tier2_capture_flush(void);
void tier2_capture_close(void);
// Replaces `to` with `from`, through to the disk (the folder entry included).
bool tier2_capture_replace(const char *from, const char *to);
void tier2_capture_write_header(FILE *f, const char *title, bool discovery);
void tier2_capture_write_costs(FILE *f);
int tier2_journal_row(int tuple_index);
bool tier2_capture_append_discovery(const char *title, uint32_t site, uint32_t target, const char *entry_mx,
                                    const char *site_kind, int len, int frame);
void tier2_emit_discoveries(FILE *f, int indent);
void Tier2CoverageWriteManifest(const char *path, const char *title);
void Tier2CoverageWriteDefaultManifest(const char *title);
bool tier2_capture_write_cost_checkpoint(const char *title);
// Once per frame; the bridge does the same every 16384 captured instructions.
void Tier2CoverageTick(void);
// Writes a final manifest (with an identity), then forgets every tuple, the
// WRAM routines, the costs and the counters.
void Tier2CoverageReset(void);
void Tier2CoverageDumpJson(FILE *f);

// Tests: forgets the setting, the switches read once, the identity and every
// record, closing the journal.
void tier2_capture_reset_for_tests(void);
