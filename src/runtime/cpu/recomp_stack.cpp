/*
 * Maintains a shadow of the call chain as parallel arrays indexed by level: the name, the guest S
 * at entry, whether that S may be matched, whether the level was reached by tail call, and the
 * size of the caller's return frame. Pushes past 64 levels are counted as refused, and pops
 * consume those refused pushes first. The two resolvers search from the nearest caller outward for
 * an S match and turn the hit into a count of native frames to unwind. The file also records
 * unresolved-abandon sites for reports, tracks interrupt depth and a one-slot tail-call context,
 * and resolves direct-page indirect pointers.
 */
#include "runtime/cpu/recomp_stack.h"

#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/paced_access.h"
#include "runtime/snes/snes.h"

extern uint32_t snes_frame_counter;

// Number of live levels; only array entries below this index are meaningful.
uint32_t g_recomp_stack_top = 0;
const char *g_recomp_stack[kRecompStackLevels];
uint16_t g_cpu_entry_s[kRecompStackLevels];
uint8_t g_cpu_entry_s_valid[kRecompStackLevels];
uint8_t g_cpu_entry_tailcall[kRecompStackLevels];
// Holds 2 or 3 when the caller pushed a return address of that size, otherwise 0.
uint8_t g_cpu_entry_return_frame[kRecompStackLevels];
// Names the most recent push, or the new innermost level after a pop; it is updated even for
// refused pushes.
const char *g_last_recomp_func = "(none)";

uint32_t g_interrupt_context_depth = 0;
uint8_t g_tailcall_context_valid = 0;
uint16_t g_tailcall_entry_s = 0;
uint8_t g_tailcall_hrv = 0;

// Every abandon call adds to the total. Distinct 24-bit sites take up to 256 records, and hits at
// sites that found no free record are counted only in the overflow counter.
uint64_t g_unresolved_abandon_total = 0;
uint32_t g_unresolved_abandon_count = 0;
uint64_t g_unresolved_abandon_overflow = 0;
UnresolvedAbandon g_unresolved_abandons[256];

// The module's own state; the call stack and the abandon counts the crash
// report reads stay outside it.
struct RecompStackState {
  int wlog_scope_level = -1;  // level that opened a write-log scope, or -1
  const char *wlog_prefix = nullptr;
  // Ancestor trap: the switches, read once.
  bool trap_loaded = false;
  // Up to 16 ancestor-trap fragments of at most 63 characters each, parsed from a comma-separated
  // switch.
  char trap_fragments[16][64]{};
  int trap_fragment_count = 0;
  // A frame window of 0-0 means the trap applies on every frame.
  int trap_frame_lo = 0, trap_frame_hi = 0;
  // Makes sure the legacy hrv warning is printed only once per process.
  bool legacy_hrv_seen = false;
  int stack_cap_abort = -1;  // CORVANE_STACK_CAP_ABORT; -1: not read yet
  // Pushes refused at the level cap and not yet popped: pops consume these
  // first, so the level below a refused push survives its matching pop.
  uint32_t refused = 0;
};
// constinit makes this static-initialised, so it is valid before any dynamic initialiser calls in.
static constinit RecompStackState s_stack;

// The prefix is cached on first use; an unset or empty switch selects the default prefix, and
// later switch changes are not seen.
static const char *wlog_prefix() {
  if (!s_stack.wlog_prefix) {
    const char *v = switch_get(Switch::CORVANE_WLOG_FUNC_PREFIX);
    s_stack.wlog_prefix = (v && *v) ? v : "vram_payload_handler_M";
  }
  return s_stack.wlog_prefix;
}

void RecompStackPush(const char *name) {
  // At the cap a push either aborts with a stack dump, when CORVANE_STACK_CAP_ABORT is set, or is
  // refused and counted.
  if (g_recomp_stack_top >= kRecompStackLevels) {
    // A game that keeps the stack full refuses every push: read the switch once.
    if (s_stack.stack_cap_abort < 0) s_stack.stack_cap_abort = switch_get(Switch::CORVANE_STACK_CAP_ABORT) != nullptr;
    if (s_stack.stack_cap_abort) {
      fprintf(stderr, "\n[recomp-stack-cap] next=%s depth=%d\n", name ? name : "(null)", (int)g_recomp_stack_top);
      RecompStackDump();
      fflush(stderr);
      abort();
    }
    // A refused push writes nothing to the arrays; only g_last_recomp_func names it.
    s_stack.refused++;
    g_last_recomp_func = name;
    return;
  }
  uint32_t level = g_recomp_stack_top++;
  g_recomp_stack[level] = name;
  // Only one write-log scope is open at a time. A matching function nested inside an open scope
  // does not open another, and the scope closes when the level that opened it pops.
  if (s_stack.wlog_scope_level < 0 && name && wlog_scope_available()) {
    const char *prefix = wlog_prefix();
    // Prefix match: with the default prefix, "vram_payload_handler_M3" opens a scope.
    if (strncmp(name, prefix, strlen(prefix)) == 0) {
      wlog_scope_enter(name);
      s_stack.wlog_scope_level = (int)level;
    }
  }
  uint8_t frame = g_cpu.entry_frame;
  // Only frame sizes 2 and 3 are kept; any other entry_frame is stored as 0, so the post-return
  // resolver adds nothing to this level's entry S.
  g_cpu_entry_return_frame[level] = (frame == 2 || frame == 3) ? frame : 0;
  g_cpu_entry_s[level] = g_cpu.S;
  g_cpu_entry_s_valid[level] = 1;
  // The tail flag is cleared because the slot may still hold a previous occupant's flag;
  // cpu_take_tailcall_return_context sets it afterwards when needed.
  g_cpu_entry_tailcall[level] = 0;
  g_last_recomp_func = name;
}

void RecompStackPushInterpreter(const char *name) {
  uint32_t before = g_recomp_stack_top;
  RecompStackPush(name);
  // Interpreted runs take a level but are excluded from S matching. When the push was refused
  // there is no new level to mark.
  if (g_recomp_stack_top > before) g_cpu_entry_s_valid[g_recomp_stack_top - 1] = 0;
}

void RecompStackPop(void) {
  // Refused pushes are consumed first. For example, at 64 levels with two refused pushes, three
  // pops first decrement refused twice, and only the third removes level 63.
  if (s_stack.refused) {
    s_stack.refused--;
    g_last_recomp_func = g_recomp_stack_top ? g_recomp_stack[g_recomp_stack_top - 1] : "(none)";
    return;
  }
  // A pop on an empty stack does nothing.
  if (g_recomp_stack_top == 0) return;
  // Closes the write-log scope only when the level being popped is the one that opened it.
  if (s_stack.wlog_scope_level == (int)g_recomp_stack_top - 1) {
    wlog_scope_exit();
    s_stack.wlog_scope_level = -1;
  }
  g_recomp_stack_top--;
  g_last_recomp_func = g_recomp_stack_top ? g_recomp_stack[g_recomp_stack_top - 1] : "(none)";
}

void RecompStackPopYield(void) { RecompStackPop(); }

// Resetting refused stops a stale count from swallowing the next frame's pops. The abandon records
// and the per-level arrays are left as they are.
void recomp_stack_clear(void) {
  if (s_stack.wlog_scope_level >= 0) {
    wlog_scope_exit();
    s_stack.wlog_scope_level = -1;
  }
  g_recomp_stack_top = 0;
  s_stack.refused = 0;
  g_tailcall_context_valid = 0;
  g_interrupt_context_depth = 0;
}

void RecompStackDump(void) {
  fprintf(stderr, "Recomp call stack (%d deep):\n", (int)g_recomp_stack_top);
  for (uint32_t i = 0; i < g_recomp_stack_top; i++) {
    // Prints innermost first, so [0] is the current function.
    const char *n = g_recomp_stack[g_recomp_stack_top - 1 - i];
    fprintf(stderr, "  [%d] %s\n", (int)i, n ? n : "?");
  }
}

void recomp_dump_frame_array(FILE *f, uint16_t s) {
  for (int level = (int)g_recomp_stack_top - 1; level >= 0; level--) {
    const char *n = g_recomp_stack[level];
    fprintf(f, "    [%2d] entry_s=$%04X hrv=%u %s%s%s%s\n", level, g_cpu_entry_s[level],
            g_cpu_entry_return_frame[level], n ? n : "?", g_cpu_entry_tailcall[level] ? " (tail)" : "",
            level == (int)g_recomp_stack_top - 1 ? "   <- innermost" : "",
            (s != 0 && s == g_cpu_entry_s[level]) ? "   <== MATCH" : "");
  }
  fflush(f);
}

void RecompStackBalDumpStderr(void) {
  // Placeholders keep the report format while the stack-balance auditor is disabled.
  fprintf(stderr, "=== stack-balance auditor: disabled ===\n");
  fflush(stderr);
}

void RecompStackBalDumpJson(FILE *f) {
  fprintf(f, "  \"stack_balance\": [],\n");
  fprintf(f, "  \"stack_balance_disabled\": true,\n");
}

const void *recomp_snap_lookup(void) { return nullptr; }

// Skip count for a match at level L: one for the level above it, plus every
// non-tail-call level from L + 2 to the innermost.
static int skip_for(int level) {
  int top = (int)g_recomp_stack_top;
  int skip = 1;
  for (int i = level + 2; i < top; i++)
    if (!g_cpu_entry_tailcall[i]) skip++;
  return skip;
}

int cpu_resolve_post_return_skip(uint16_t s) {
  int top = (int)g_recomp_stack_top;
  // At least two levels are needed, because the innermost level is the routine that is returning
  // and is never a candidate.
  if (top < 2 || top > kRecompStackLevels) return -1;
  for (int level = top - 2; level >= 0; level--) {
    if (!g_cpu_entry_s_valid[level]) continue;
    // The return lands at entry S plus the return-frame size, wrapped to 16 bits; entry S $01F0
    // with a 3-byte frame matches s $01F3. The first match found from the caller outward wins.
    if ((uint16_t)(g_cpu_entry_s[level] + g_cpu_entry_return_frame[level]) == s) return skip_for(level);
  }
  return -1;
}

// Reads the switches once on first call; empty comma pieces are skipped, longer pieces are cut to
// 63 characters, and fragments beyond 16 are ignored.
static bool ancestor_trap_matches() {
  if (!s_stack.trap_loaded) {
    s_stack.trap_loaded = 1;
    const char *list = switch_get(Switch::CORVANE_TRAP_ANCESTOR);
    if (list && *list) {
      const char *p = list;
      while (*p && s_stack.trap_fragment_count < 16) {
        const char *comma = strchr(p, ',');
        size_t n = comma ? (size_t)(comma - p) : strlen(p);
        if (n > 63) n = 63;
        if (n) {
          memcpy(s_stack.trap_fragments[s_stack.trap_fragment_count], p, n);
          s_stack.trap_fragments[s_stack.trap_fragment_count][n] = 0;
          s_stack.trap_fragment_count++;
        }
        if (!comma) break;
        p = comma + 1;
      }
    }
    const char *fr = switch_get(Switch::CORVANE_TRAP_ANCESTOR_FRAMES);
    // The frames switch is parsed as "lo-hi"; if it is missing or does not parse, both bounds are
    // 0, meaning every frame.
    if (!fr || sscanf(fr, "%d-%d", &s_stack.trap_frame_lo, &s_stack.trap_frame_hi) != 2) s_stack.trap_frame_lo = s_stack.trap_frame_hi = 0;
  }
  if (!s_stack.trap_fragment_count || g_recomp_stack_top == 0) return false;
  if (!(s_stack.trap_frame_lo == 0 && s_stack.trap_frame_hi == 0) &&
      ((int)snes_frame_counter < s_stack.trap_frame_lo || (int)snes_frame_counter > s_stack.trap_frame_hi))
    return false;
  // The trap fires when any level's name contains any fragment as a substring.
  for (uint32_t i = 0; i < g_recomp_stack_top; i++) {
    const char *n = g_recomp_stack[i];
    if (!n) continue;
    for (int k = 0; k < s_stack.trap_fragment_count; k++)
      if (strstr(n, s_stack.trap_fragments[k])) return true;
  }
  return false;
}

// Unlike the post-return resolver, this compares s with the raw entry S. The trap is checked
// whether or not a level matched, and it prints -1 when none did.
int cpu_resolve_ancestor_skip(uint16_t s) {
  int top = (int)g_recomp_stack_top;
  int result = -1;
  if (top >= 2 && top <= kRecompStackLevels) {
    for (int level = top - 2; level >= 0; level--) {
      if (g_cpu_entry_s_valid[level] && g_cpu_entry_s[level] == s) {
        result = skip_for(level);
        break;
      }
    }
  }
  if (ancestor_trap_matches()) {
    fprintf(stderr, "[trap-anc] f%d ret_s=$%04X top=%d -> skip=%d\n", (int)snes_frame_counter, s, top, result);
    recomp_dump_frame_array(stderr, s);
  }
  return result;
}

int cpu_unresolved_abandon_balanced(CpuState *cpu, uint32_t site, uint16_t entry_s, uint8_t hrv) {
  // A value of 1 gives no frame size, so after one warning it is treated as 0 and S goes back to
  // the bare entry S.
  if (hrv == 1) {
    if (!s_stack.legacy_hrv_seen) {
      s_stack.legacy_hrv_seen = true;
      fprintf(stderr,
              "[abandon_balanced] LEGACY hrv==1 seen at $%06X (S=$%04X entry_s=$%04X) \xe2\x80\x94 a "
              "host_return_valid setter still writes boolean 1; frame size unknown, restoring entry baseline only\n",
              site & 0xFFFFFF, cpu ? cpu->S : 0, entry_s);
    }
    hrv = 0;
  }
  g_unresolved_abandon_total++;
  // Sites are masked to 24 bits before the lookup, so values that differ only above bit 23 share
  // one record.
  site &= 0xFFFFFF;
  UnresolvedAbandon *rec = nullptr;
  for (uint32_t i = 0; i < g_unresolved_abandon_count; i++)
    if (g_unresolved_abandons[i].site == site) rec = &g_unresolved_abandons[i];
  if (!rec) {
    if (g_unresolved_abandon_count < 256) {
      rec = &g_unresolved_abandons[g_unresolved_abandon_count++];
      *rec = UnresolvedAbandon{site, 0, snes_frame_counter, snes_frame_counter, hrv};
      fprintf(stderr,
              "[unresolved-abandon] first hit site=$%06X frame=%d entry_s=$%04X hrv=%u (handler side effects "
              "SKIPPED \xe2\x80\x94 authorize this dispatch)\n",
              site, (int)snes_frame_counter, entry_s, hrv);
    } else {
      // With all 256 records taken, a new site adds only to the total and to the overflow counter.
      g_unresolved_abandon_overflow++;
    }
  }
  if (rec) {
    rec->hits++;
    rec->last_frame = snes_frame_counter;
    rec->last_hrv = hrv;
  }
  // Resets S to entry S + hrv, dropping whatever the abandoned routine left on the guest stack;
  // the function always returns 0.
  if (cpu) cpu->S = (uint16_t)(entry_s + hrv);
  return 0;
}

void CpuUnresolvedAbandonDumpJson(FILE *f) {
  fprintf(f, "  \"unresolved_abandons\": {\n");
  fprintf(f, "    \"total_hits\": %llu,\n", (unsigned long long)g_unresolved_abandon_total);
  fprintf(f, "    \"distinct_sites\": %u,\n", g_unresolved_abandon_count);
  fprintf(f, "    \"overflowed_hits\": %llu,\n", (unsigned long long)g_unresolved_abandon_overflow);
  fprintf(f, "    \"sites\": [\n");
  for (uint32_t i = 0; i < g_unresolved_abandon_count; i++) {
    const UnresolvedAbandon &a = g_unresolved_abandons[i];
    fprintf(f, "      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %u, \"last_frame\": %u, \"last_hrv\": %u}%s\n",
            a.site, (unsigned long long)a.hits, a.first_frame, a.last_frame, a.last_hrv,
            i + 1 < g_unresolved_abandon_count ? "," : "");
  }
  fprintf(f, "    ]\n  },\n");
}

void cpu_interrupt_context_enter(void) { g_interrupt_context_depth++; }
uint32_t cpu_interrupt_context_leave(void) {
  // Depth never goes below zero; the return value is the depth that remains.
  if (g_interrupt_context_depth) g_interrupt_context_depth--;
  return g_interrupt_context_depth;
}
bool cpu_interrupt_context_active(void) { return g_interrupt_context_depth > 0; }

// One slot only: a second inherit before the take overwrites the first.
void cpu_tailcall_inherit_return_context(uint16_t entry_s, uint8_t hrv) {
  g_tailcall_entry_s = entry_s;
  g_tailcall_hrv = hrv;
  g_tailcall_context_valid = 1;
}

bool cpu_take_tailcall_return_context(uint16_t *out_entry_s, uint8_t *out_hrv) {
  // Passing a null out_entry_s disqualifies the innermost level from S matching, even when no
  // context is pending.
  if (!out_entry_s && g_recomp_stack_top) g_cpu_entry_s_valid[g_recomp_stack_top - 1] = 0;
  if (!g_tailcall_context_valid) return false;
  if (out_entry_s) {
    *out_entry_s = g_tailcall_entry_s;
    // Marks the innermost level as a tail call so skip_for does not count it as a separate native
    // frame.
    if (g_recomp_stack_top) g_cpu_entry_tailcall[g_recomp_stack_top - 1] = 1;
  }
  if (out_hrv) *out_hrv = g_tailcall_hrv;
  // The context is consumed, so a second take returns false until another inherit.
  g_tailcall_context_valid = 0;
  return true;
}

// Save and restore let nested code preserve a pending tail-call context across its own calls.
void cpu_tailcall_context_save(CpuTailcallContext *out) {
  if (!out) return;
  out->valid = g_tailcall_context_valid;
  out->entry_s = g_tailcall_entry_s;
  out->hrv = g_tailcall_hrv;
}

void cpu_tailcall_context_restore(const CpuTailcallContext *in) {
  if (!in) return;
  g_tailcall_context_valid = in->valid;
  g_tailcall_entry_s = in->entry_s;
  g_tailcall_hrv = in->hrv;
}

uint8_t *IndirPtrDB(uint8_t dp, uint16_t offs) {
  // The 16-bit pointer is read little-endian from g_ram[dp] and g_ram[dp + 1]; a dp of $FF reads
  // its high byte from g_ram[$100].
  uint16_t ptr = (uint16_t)(g_ram[dp] | g_ram[dp + 1] << 8);
  uint8_t db = (g_snes && g_snes->cpu) ? g_snes->cpu->db : 0;
  // The 24-bit sum DB:ptr + offs can carry into the next bank: DB $7E, ptr $FFF0, offs $20 gives
  // $7F0010.
  uint32_t address = (((uint32_t)db << 16) + ptr + offs) & 0xFFFFFF;
  uint8_t bank = (uint8_t)(address >> 16);
  // Banks $7E and $7F index WRAM by the low 17 bits of the address.
  if (bank == 0x7E || bank == 0x7F) return &g_ram[address & 0x1FFFF];
  // Offsets below $2000 in the other banks are taken from g_ram.
  if ((address & 0xFFFF) < 0x2000) return &g_ram[address & 0x11FFF];
  // Every other address is resolved through RomPtr.
  return RomPtr(address);
}
