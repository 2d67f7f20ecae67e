// The interpreter bridge: runs the main CPU's guest code in the 65816
// interpreter against g_cpu with exact master-clock accounting, hands calls
// to compiled bodies and back, recognises idle code, and keeps the resume
// state the frame drivers and save states rely on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CpuState;
struct Interp816;

// [SECTION] Runs
// Results: 0 step cap or contained bail; 1 normal end; n + 2 a nested
// bounce reported n frames to skip.
uint32_t interp_bridge_run(CpuState *cpu, uint32_t pc24);
uint32_t interp_bridge_resume_task(CpuState *cpu, uint32_t pc24, uint16_t exit_s, const uint32_t *resume_pcs,
                                   int count);
uint32_t interp_bridge_run_scheduler(CpuState *cpu, uint32_t pc24, uint32_t yield_pc, uint16_t flag_addr);
uint32_t interp_bridge_run_loop(CpuState *cpu, uint32_t pc24, uint32_t yield_pc, uint16_t flag_addr, uint8_t want);
uint32_t interp_bridge_run_until_quiescent(CpuState *cpu, uint32_t pc24);
uint32_t interp_bridge_run_interrupt(CpuState *cpu, uint32_t pc24);
uint32_t interp_bridge_run_ex2(CpuState *cpu, uint32_t pc24, uint16_t exit_s, uint32_t *first_step_pc_out,
                               uint32_t *return_pc_out, int32_t sched_yield, uint16_t flag_addr, uint8_t want,
                               int reset_steps_after_bounce, const uint32_t *resume_pcs, int resume_count,
                               int is_interrupt);

typedef void (*InterpBridgePcHook)(uint32_t pc24, uint8_t m, uint8_t x);
extern InterpBridgePcHook g_interp_bridge_pc_hook;
extern InterpBridgePcHook g_interp_bridge_bounce_hook;
extern uint64_t g_interp_bridge_steps;
extern uint64_t g_interp_bridge_bounces;
extern uint32_t g_interp_wlog_pc24;

// Bridge depth counters (for tests and diagnostics).
int32_t interp_bridge_depth(void);
int32_t interp_bridge_sched_depth(void);
// Puts every nesting variable back to its idle value; used when a frame is
// abandoned by the watchdog's jump, which skips the runs' own restores.
void interp_bridge_reset_nesting(void);
int32_t interp_bridge_set_scheduler_aot_policy(int policy);
// Step cap in force (reads "CORVANE_INTERP_STEP_CAP" once).
uint32_t interp_bridge_step_cap(void);
// Whether an idle loop's closed cycles are skipped whole (the default) or
// stepped one instruction at a time; both give the same machine, the switch
// is there to show it.
void interp_bridge_set_idle_skip(bool on);
// Whether a coprocessor that only the CPU's accesses can see is synced when
// they come (the default) or after every instruction; the same machine
// either way, the switch is there to show it.
void interp_bridge_set_lazy_boards(bool on);
// Forgets every switch read from the environment and the loaded target file,
// so the next run reads them again (tests, a fresh session).
void interp_bridge_reload_switches(void);

// [SECTION] Bus and synchronisation
uint8_t bridge_bus_read(void *user, uint32_t addr24);
void bridge_bus_write(void *user, uint32_t addr24, uint8_t value);
bool bridge_bus_read_word(void *user, uint32_t lo, uint32_t hi, uint16_t *out);
bool bridge_bus_write_word(void *user, uint32_t lo, uint32_t hi, uint16_t value, bool read_modify_write);
void sync_cpu_to_interp(const CpuState *cpu, Interp816 *in);
void sync_interp_to_cpu(const Interp816 *in, CpuState *cpu);
void bridge_apu_flush(CpuState *cpu);
void bridge_cooperative_yield(CpuState *cpu, const Interp816 *in, uint32_t pc24, int32_t sched_yield, uint8_t site);
void interp_edge_note(uint32_t from, uint32_t to, uint8_t kind, uint8_t opcode, uint16_t s);
void interp_bridge_reset_dynamic_cache(void);

extern uint64_t g_interp_bridge_write_epoch;
uint64_t interp_bridge_volatile_read_epoch(void);
uint64_t interp_bridge_continuous_read_epoch(void);
uint64_t interp_bridge_dynamic_progress_epoch(void);
uint64_t interp_bridge_apu_pending_master(void);

struct InterpTraceStep {
  uint32_t pc24;
  uint8_t opcode;
};
void itrace_dump(uint32_t entry_pc, const InterpTraceStep *head, int head_count, const InterpTraceStep *last256,
                 long total_steps);

// [SECTION] Hooks and targets
typedef void (*InterpBridgePreOpcodeHook)(CpuState *cpu, uint32_t pc24);
int interp_bridge_add_pre_opcode_hook(uint32_t pc24, InterpBridgePreOpcodeHook hook);
void interp_bridge_set_pre_opcode_hook(uint32_t pc24, InterpBridgePreOpcodeHook hook);
void interp_bridge_pre_opcode_redirect(uint32_t pc24);
int interp816_opcode_hook(void);
void interp_bridge_set_lle_bounce_exclusions(const uint32_t *list, size_t count);
void ensure_interp_file_targets_loaded(void);
int interp_file_target_cmp(const void *a, const void *b);
bool rtl_aot_node_denied(uint32_t pc24);
bool interp_bridge_has_direct_paired_bounce(void);
bool interp_bridge_return_targets_owner(uint16_t return_s, uint16_t s);
// The sorted target-file list (after loading).
size_t interp_bridge_file_targets(const uint32_t **list);

// [SECTION] Rings
struct InterpBridgeResumeEntry {
  uint32_t from;
  uint32_t to;
  int32_t frame;
  uint16_t s;
  uint8_t site;
  uint8_t kind;
  uint8_t depth;
  uint8_t sched;
};

struct InterpBridgeEdge {
  uint32_t from;
  uint32_t to;
  uint32_t first_frame;
  uint32_t last_frame;
  uint32_t hits;
  uint16_t s;
  uint8_t kind;
  uint8_t opcode;
};

struct InterpBridgeStep {
  uint32_t pc24;
  uint32_t frame;
  uint16_t s;
  uint8_t opcode;
  uint8_t zero;
};

enum InterpResumeSite : uint8_t {
  kResumeIrqPending = 0,
  kResumeDeadline = 1,
  kResumeD9Irq = 2,
  kResumeD9Deadline = 3,
  kResumeQuiescent = 4,
  kResumeStablePoll = 5,
  kResumeJoypadWait = 6,
  kResumeNestedHandoff = 7,
  kResumeYieldFlag = 8,
  kResumeWai = 9,
  kResumeDeadlineUnwind = 10,
  kResumeYieldUnwind = 11,
  kResumeYieldPrimitive = 12,
  kResumeStepCap = 13,
  kResumeExternal = 14,
  kResumeRollback = 15,
  kResumeStop = 16,  // an STP stopped the CPU
};
enum InterpResumeKind : uint8_t { kResumeSet = 0, kResumeUnwindArm = 1, kResumeUnwindConsume = 2, kResumeRestore = 3 };
enum InterpEdgeKind : uint8_t {
  kEdgeBranch = 1,
  kEdgeJump = 2,
  kEdgeCall = 3,
  kEdgeReturn = 4,
  kEdgeVector = 5,
  kEdgeExternal = 6,
  kEdgeAotCall = 7,
  kEdgeEntry = 8,
};

uint64_t interp_bridge_resume_total(void);
uint32_t interp_bridge_resume_capacity(void);
bool interp_bridge_resume_get(uint64_t index, InterpBridgeResumeEntry *out);
const char *interp_bridge_resume_site_name(int site);
const char *interp_bridge_resume_kind_name(int kind);
uint64_t interp_bridge_edge_total(void);
uint32_t interp_bridge_edge_capacity(void);
bool interp_bridge_edge_get(uint64_t index, InterpBridgeEdge *out);
const char *interp_bridge_edge_kind_name(int kind);
uint64_t interp_bridge_step_total(void);
void interp_bridge_dump_resume_ring(int n, FILE *f);
void interp_bridge_dump_recent_edges(int n, FILE *f);
void interp_bridge_dump_recent_steps(int n, FILE *f);
void interp_bridge_dump_recent(int n, FILE *f);
void itrace_install_dump_hook(void);
extern void (*g_interp_recent_dump_hook)(int count, FILE *out);

// Ring writers used by the run loop.
void interp_resume_ring_push(uint8_t site, uint8_t kind, uint32_t from, uint32_t to, uint16_t s);
void interp_step_ring_push(uint32_t pc24, uint16_t s, uint8_t opcode);

// [SECTION] Resume state and rollback block
struct InterpBridgeRbState {
  uint8_t bytes[584];
};
static_assert(sizeof(InterpBridgeRbState) == 584, "the bridge block is part of the execution state");

uint32_t interp_bridge_rb_state_size(void);
void interp_bridge_rb_state_save(InterpBridgeRbState *out);
void interp_bridge_rb_state_load(const InterpBridgeRbState *in);
// A stored block is outside input: true when it carries the magic, its
// reserved bytes are zero, addresses are 24-bit, the flags are 0 or 1 and
// every valid cache entry sits in the slot its address hashes to.
bool interp_bridge_rb_state_valid(const InterpBridgeRbState *in);
uint32_t interp_bridge_lle_resume_pc(void);
void interp_bridge_set_lle_resume_pc(uint32_t pc24);
void lle_resume_set(uint32_t pc24, uint8_t site, uint16_t s);
void interp_bridge_set_master_deadline(uint64_t deadline);
uint64_t interp_bridge_master_deadline(void);
int interp_bridge_lle_took_wai(void);
int interp_bridge_lle_took_quiescent(void);
bool interp_bridge_in_lle_scheduler(void);
bool interp_bridge_lle_master_deadline_reached(const CpuState *cpu);
uint32_t interp_bridge_lle_yield_unwind(CpuState *cpu, uint32_t resume_pc);
bool interp_bridge_unwind_armed(uint32_t *pc24_out);
