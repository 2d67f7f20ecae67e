/*
 * Maps a 24-bit guest address and the current M/X mode to a compiled body, and decides whether
 * that body may run or the interpreter tier must take the call. Every public entry goes through
 * lookup. Lookup binary-searches the selected entry table and, when the cartridge maps both ROM
 * halves to the same bytes, also tries the other half. For WRAM targets it re-hashes the live
 * bytes against the guard record before a body may run. cpu_select_program or
 * cpu_select_interpreted_program replaces the built-in tables with the selection in s_dispatch.
 * All lookups share the hit and miss counters and the guard-miss notes.
 */
#include "runtime/cpu/cpu_dispatch.h"

#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp_tier.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"

// Lookups that returned a body and lookups that fell back. Only lookups made with count set add to
// them, so cpu_dispatch_has_entry leaves both alone.
uint64_t g_dispatch_found1 = 0;
uint64_t g_dispatch_found0 = 0;

namespace {

// The tables chosen by cpu_select_program. Both must be sorted by pc ascending, since find and
// find_guard binary-search them.
struct Selection {
  const DispatchEntry *entries;  // null: the built-in tables
  uint32_t count;
  const RamRoutineGuard *guards;
  uint32_t guard_count;
};

// One guest address whose body a guard refused, with how many times it did. Messages print only
// when that count is a power of two: the 1st, 2nd, 4th, 8th refusal and so on.
struct GuardNote {
  uint32_t pc;
  uint64_t count;
};

struct DispatchState {
  Selection sel = {nullptr, 0, nullptr, 0};  // null entries: the built-in tables
  GuardNote notes[32]{};
  int note_count = 0;
};
constinit DispatchState s_dispatch;

// Only entries decides between the selection and the built-in tables. A selection with null
// entries uses the built-in entry and guard tables together.
const DispatchEntry *entries(uint32_t *count) {
  if (s_dispatch.sel.entries) {
    *count = s_dispatch.sel.count;
    return s_dispatch.sel.entries;
  }
  *count = g_dispatch_table_count;
  return g_dispatch_table;
}

// Guards follow the same switch as entries. A selection with entries but null guards has no guard
// table, and find_guard then reports none.
const RamRoutineGuard *guards(uint32_t *count) {
  if (s_dispatch.sel.entries) {
    *count = s_dispatch.sel.guard_count;
    return s_dispatch.sel.guards;
  }
  *count = g_ram_routine_guard_count;
  return g_ram_routine_guards;
}

// Lower-bound search: lo ends at the first entry whose pc is not below the target, and only an
// exact pc counts. For pcs {$8000, $8100, $8200}, target $8100 stops at index 1 and is found,
// while $8050 stops at index 1 and misses.
const DispatchEntry *find(uint32_t pc) {
  uint32_t n;
  const DispatchEntry *t = entries(&n);
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (t[mid].pc < pc) lo = mid + 1;
    else hi = mid;
  }
  return (lo < n && t[lo].pc == pc) ? &t[lo] : nullptr;
}

const RamRoutineGuard *find_guard(uint32_t pc) {
  uint32_t n;
  const RamRoutineGuard *t = guards(&n);
  if (!t) return nullptr;
  uint32_t lo = 0, hi = n;
  while (lo < hi) {
    uint32_t mid = lo + (hi - lo) / 2;
    if (t[mid].pc < pc) lo = mid + 1;
    else hi = mid;
  }
  return (lo < n && t[lo].pc == pc) ? &t[lo] : nullptr;
}

// Index into fn[], with the M flag as bit 1 and X as bit 0. An 8-bit A with a 16-bit index (m=1,
// x=0) selects fn[2].
int mode_of(const CpuState *cpu) { return ((cpu->m_flag & 1) << 1) | (cpu->x_flag & 1); }

// The two ROM halves of a 4 MB view ($00-$3F against $80-$BF) may share a
// body only when the cartridge maps them to the same bytes.
bool halves_match(uint32_t target) {
  // Without a cartridge the halves are taken to match.
  if (!g_snes || !g_snes->cart) return true;
  uint8_t bank = (uint8_t)(target >> 16);
  uint16_t addr = (uint16_t)target;
  uint8_t *a = cart_getRomPtr(g_snes->cart, bank, addr);
  // bank - 0x80 wraps in uint8_t, so $00-$3F compares with $80-$BF and the reverse. Both pointers
  // must be non-null and equal.
  uint8_t *b = cart_getRomPtr(g_snes->cart, (uint8_t)(bank - 0x80), addr);
  return a && a == b;
}

// True only for $8000-$FFFF in banks with bit 6 clear. $00:8123 masks to $8000 and passes;
// $C0:8000 keeps bit 22 and fails.
bool is_rom_half(uint32_t target) { return (target & 0x408000) == 0x8000; }

// Counts a refusal at pc and returns the new count. When 32 distinct addresses are already noted,
// a new one adds to the first slot's count instead.
uint64_t note_guard(uint32_t pc) {
  for (int i = 0; i < s_dispatch.note_count; i++)
    if (s_dispatch.notes[i].pc == pc) return ++s_dispatch.notes[i].count;
  if (s_dispatch.note_count < 32) {
    s_dispatch.notes[s_dispatch.note_count] = {pc, 1};
    return s_dispatch.notes[s_dispatch.note_count++].count;
  }
  return ++s_dispatch.notes[0].count;
}

bool power_of_two(uint64_t v) { return v && (v & (v - 1)) == 0; }

// FNV-1a over the live bytes read through cpu_read8. The offset wraps within the target's bank,
// and each read updates open_bus like a guest read.
uint32_t live_hash(CpuState *cpu, uint32_t target, uint32_t length) {
  uint32_t h = 2166136261u;
  uint8_t bank = (uint8_t)(target >> 16);
  for (uint32_t i = 0; i < length; i++) {
    h ^= cpu_read8(cpu, bank, (uint16_t)(target + i));
    h *= 16777619u;
  }
  return h;
}

// Only WRAM targets ($7E/$7F) are guarded; any other target passes. A WRAM body runs only when a
// guard record exists and the live hash equals it. Both kinds of refusal print only on
// power-of-two counts.
bool ram_guard_blocks(CpuState *cpu, uint32_t target) {
  uint8_t bank = (uint8_t)(target >> 16);
  if (bank != 0x7E && bank != 0x7F) return false;
  const RamRoutineGuard *g = find_guard(target);
  if (g) {
    uint32_t got = live_hash(cpu, target, g->length);
    if (got == g->hash) return false;
    uint64_t n = note_guard(target);
    if (power_of_two(n)) {
      fprintf(stderr,
              "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot (expected FNV %08X, got "
              "%08X); running interpreter floor [x%llu]\n",
              target, g->hash, got, (unsigned long long)n);
      fflush(stderr);
    }
    return true;
  }
  uint64_t n = note_guard(target);
  if (power_of_two(n)) {
    fprintf(stderr, "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, running interpreter floor [x%llu]\n",
            target, (unsigned long long)n);
    fflush(stderr);
  }
  return true;
}

// Body for the current mode that may run, at the target or its mirror.
// *had_entry (when given) tells a refused entry from no entry at all: an
// entry at the target, or one at a mirror whose halves map the same bytes.
CompiledBody lookup(CpuState *cpu, uint32_t target, bool count, bool *had_entry = nullptr) {
  // Bits above the 24-bit address are dropped before the search and before the mirror flip.
  target &= 0xFFFFFF;
  int mode = mode_of(cpu);
  const DispatchEntry *e = find(target);
  if (had_entry) *had_entry = e != nullptr;
  // An entry with no body for this mode falls through to the mirror. An entry whose body a guard
  // refused does not; it counts as a fallback.
  if (e && e->fn[mode]) {
    if (!ram_guard_blocks(cpu, target)) {
      if (count) g_dispatch_found1++;
      return e->fn[mode];
    }
  } else if (is_rom_half(target)) {
    if (halves_match(target)) {
      // Flipping bit 23 gives the other half, e.g. $00:8123 against $80:8123.
      const DispatchEntry *m = find(target ^ 0x800000);
      if (m && had_entry) *had_entry = true;
      if (m && m->fn[mode]) {
        if (count) g_dispatch_found1++;
        return m->fn[mode];
      }
    }
  }
  if (count) g_dispatch_found0++;
  return nullptr;
}

uint8_t bank_of(uint32_t target) { return (uint8_t)(target >> 16); }

}  // namespace

// The same FNV-1a as live_hash, over a plain buffer.
uint32_t dispatch_fnv1a(const uint8_t *bytes, uint32_t length) {
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < length; i++) {
    h ^= bytes[i];
    h *= 16777619u;
  }
  return h;
}

// PB takes the target bank in every case. With a body: entry_frame 0 and the body's result. With
// an entry but no runnable body: the interpreter tier runs it as a popped return from 'from'. With
// neither: S is restored to s and 0 is returned, leaving the target to the caller.
uint32_t cpu_dispatch_pc_from(CpuState *cpu, uint32_t target, uint16_t s, uint32_t from) {
  target &= 0xFFFFFF;
  bool had_entry = false;
  CompiledBody body = lookup(cpu, target, true, &had_entry);
  cpu->PB = bank_of(target);
  if (body) {
    cpu->entry_frame = 0;
    return body(cpu);
  }
  if (had_entry) {
    cpu->entry_frame = 0;
    return interp_tier_dispatch_popped_return(cpu, target, from, s);
  }
  cpu->S = s;
  return 0;
}

uint32_t cpu_dispatch_pc(CpuState *cpu, uint32_t target, uint16_t s) {
  return cpu_dispatch_pc_from(cpu, target, s, 0xFFFFFF);
}

// The return address is pushed before the lookup, so a compiled body and the interpreter tier both
// start with it on the stack. A JSR at $8123 pushes $81, then $25, and leaves S two lower.
uint32_t cpu_dispatch_call_pc(CpuState *cpu, uint32_t target, uint32_t call_pc) {
  // The return address a JSR leaves: its own last byte, pushed high first
  // with the full 16-bit S (compiled code runs in native mode).
  uint16_t ret = (uint16_t)(call_pc + 2);
  cpu_write8(cpu, 0, cpu->S, (uint8_t)(ret >> 8));
  cpu->S = (uint16_t)(cpu->S - 1);
  cpu_write8(cpu, 0, cpu->S, (uint8_t)ret);
  cpu->S = (uint16_t)(cpu->S - 1);
  CompiledBody body = lookup(cpu, target, true);
  if (body) {
    cpu->entry_frame = 2;
    return body(cpu);
  }
  return interp_tier_run_call(cpu, target, call_pc);
}

// Like cpu_dispatch_call_pc, except the caller has already pushed a return address of frame bytes.
uint32_t cpu_dispatch_call_pc_pushed(CpuState *cpu, uint32_t target, uint32_t return_pc, uint8_t frame,
                                     uint32_t *return_pc_out) {
  CompiledBody body = lookup(cpu, target, true);
  if (body) {
    cpu->entry_frame = frame;
    return body(cpu);
  }
  return interp_tier_run_call_frame(cpu, target, return_pc, frame, return_pc_out);
}

// Returns 0 when no body may run, without calling the interpreter tier.
uint32_t cpu_dispatch_pc_paired(CpuState *cpu, uint32_t target, uint8_t frame) {
  CompiledBody body = lookup(cpu, target, true);
  if (!body) return 0;
  cpu->entry_frame = frame;
  return body(cpu);
}

int cpu_dispatch_has_entry(CpuState *cpu, uint32_t target) { return lookup(cpu, target, false) ? 1 : 0; }

// The inline argument byte count of the entry at the target or its matching mirror, whatever the
// mode or guards; 0 without an entry.
uint8_t cpu_dispatch_inline_arg_bytes(uint32_t target) {
  target &= 0xFFFFFF;
  const DispatchEntry *e = find(target);
  if (e) return e->inline_arg_bytes;
  if (is_rom_half(target) && halves_match(target)) {
    const DispatchEntry *m = find(target ^ 0x800000);
    if (m) return m->inline_arg_bytes;
  }
  return 0;
}

// Labels why a body would or would not run. Unlike lookup, it hashes g_ram directly, so it makes
// no bus reads and records no guard note. Mode is masked to the four variants.
const char *cpu_dispatch_entry_reason(uint32_t target, uint32_t mode) {
  target &= 0xFFFFFF;
  const DispatchEntry *e = find(target);
  if (!e && is_rom_half(target) && halves_match(target)) e = find(target ^ 0x800000);
  if (!e) return "missing_entry";
  if (!e->fn[mode & 3]) return "missing_exact_variant";
  uint8_t bank = (uint8_t)(target >> 16);
  if (bank != 0x7E && bank != 0x7F) return "compiled_entry_available_check_policy";
  const RamRoutineGuard *g = find_guard(target);
  if (!g) return "ram_guard_missing";
  uint32_t h = 2166136261u;
  for (uint32_t i = 0; i < g->length; i++) {
    h ^= g_ram[((uint32_t)(bank & 1) << 16) | (uint16_t)(target + i)];
    h *= 16777619u;
  }
  return h == g->hash ? "compiled_entry_available_check_policy" : "ram_guard_mismatch";
}

// Returns 1 only when each of the 1 to 4 bytes at addr24 maps, through the current cartridge, to
// rom_offset + i in the ROM image. Returns 0 without a cartridge, for other lengths, or when the
// range runs past rom_size.
int cpu_aot_rom_mapping_matches(uint32_t addr24, uint32_t rom_offset, uint32_t length) {
  if (!g_snes || !g_snes->cart || !g_snes->cart->rom) return 0;
  Cart *cart = g_snes->cart;
  if (length < 1 || length > 4 || (uint64_t)rom_offset + length > cart->rom_size) return 0;
  for (uint32_t i = 0; i < length; i++) {
    uint32_t a = (addr24 + i) & 0xFFFFFF;
    if (cart_getRomPtr(cart, (uint8_t)(a >> 16), (uint16_t)a) != cart->rom + rom_offset + i) return 0;
  }
  return 1;
}

// Only the pointers are stored, so both tables must stay alive while selected.
void cpu_select_program(const DispatchEntry *e, uint32_t count, const RamRoutineGuard *g, uint32_t guard_count) {
  s_dispatch.sel = {e, count, g, guard_count};
  // The guard notes count misses of this program's guards: a new program's
  // first miss prints again.
  s_dispatch.note_count = 0;
}

// Selects a one-element static table with count 0. Because entries is non-null, the built-in
// tables are bypassed, yet find never examines the sentinel. Every lookup therefore misses and
// every routine runs in the interpreter. The guard notes are not reset here.
const DispatchEntry *cpu_select_interpreted_program(void) {
  static const DispatchEntry empty[1] = {{0xFFFFFFFFu, {nullptr, nullptr, nullptr, nullptr}, 0}};
  s_dispatch.sel = {empty, 0, nullptr, 0};
  return empty;
}

// Either pointer may be null.
void cpu_dispatch_found_totals(uint64_t *found, uint64_t *fell_back) {
  if (found) *found = g_dispatch_found1;
  if (fell_back) *fell_back = g_dispatch_found0;
}

// The dispatch log records nothing: count 0, no events, and the JSON dump writes a record marked
// disabled.
uint32_t cpu_dispatch_log_count(void) { return 0; }
const void *cpu_dispatch_log_at(uint32_t) { return nullptr; }
void CpuDispatchLogDumpJson(FILE *f) {
  fprintf(f, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}
