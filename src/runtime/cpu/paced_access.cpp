// Paced bus accesses and the two write diagnostics.
//
// [SECTION] Bridge names
// [SECTION] Paced accesses
// [SECTION] Write log
// [SECTION] Address notes
#include "runtime/cpu/paced_access.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/switches.h"
#include "runtime/cpu/interp_bridge.h"
#include "runtime/cpu/recomp_stack.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/snes_bus.h"

// [SECTION] Bridge names

static int frame_counter() { return (int)snes_frame_counter; }
// Falls back when no recompiled function name has been set.
static const char *recomp_func_or(const char *fallback) { return g_last_recomp_func ? g_last_recomp_func : fallback; }
static uint32_t wlog_pc24() { return g_interp_wlog_pc24; }

// [SECTION] Paced accesses

enum { kNotesUnresolved = 0, kNotesOff = 1, kNotesOn = 2 };

// The write log of watched calls (CORVANE_WLOG).
struct WriteLogState {
  // configured marks the switches as read. file and max_scopes (default 3) limit the logging, and
  // scopes_logged counts only scopes that wrote something. active gates the lines for each write,
  // open marks an entered scope, and wrote marks that its header has been printed. a through pb
  // hold the registers snapshotted at scope entry.
  bool configured;
  FILE *file;
  int max_scopes;
  int scopes_logged;
  bool active, open, wrote;
  char tag[80];
  uint16_t a, x, y;
  uint8_t m, xf, db, pb;
};

// The write notes of a WRAM range (CORVANE_WLOG_ADDR).
struct AddressNotes {
  // state is one of the kNotes values. lo and hi bound an inclusive 16-bit address range in which
  // the bank is ignored. cap limits the printed notes, while count goes on counting every in-range
  // write past the cap. A negative halt_offset disables the halt.
  int state;
  uint16_t lo, hi;
  FILE *file;
  unsigned long long cap;
  unsigned long long count;
  bool state_dump;
  long halt_offset;
  unsigned halt_min;
};

struct PacedAccessState {
  // pacelog is -1 until read, then 0 or 1.
  int pacelog = -1;  // -1: not read yet
  WriteLogState wlog = {false, nullptr, 3, 0, false, false, false, {0}, 0, 0, 0, 0, 0, 0, 0};
  // lo=0xFFFF and hi=0 form an empty range until the switch is resolved.
  AddressNotes notes = {kNotesUnresolved, 0xFFFF, 0, nullptr, 2000000, 0, false, -1, 0};
};
// constinit sets this up at compile time, so no static-init order question arises.
static constinit PacedAccessState s_paced;

static bool pacelog_on() {
  // Any non-null switch value turns pacing logs on, and its content is not examined.
  if (s_paced.pacelog < 0) s_paced.pacelog = switch_get(Switch::CORVANE_PACELOG) ? 1 : 0;
  return s_paced.pacelog == 1;
}

// The bank goes into bits 16-23, so bank 0x7E with addr 0x1234 is 0x7E1234.
static inline uint32_t speed_of(uint8_t bank, uint16_t addr) {
  return (uint32_t)cpu_region_speed((uint32_t)bank << 16 | addr);
}

uint8_t cpu_read8_paced(CpuState *cpu, uint8_t bank, uint16_t addr) {
  uint32_t sp = speed_of(bank, addr);
  // The access time is charged before the bus access, and the log shows the summed speed.
  cpu->master_clock += sp;
  if (pacelog_on()) fprintf(stderr, "[pace] f=%d r8 b=$%02X a=$%04X sp=%u\n", frame_counter(), bank, addr, sp);
  return cpu_read8(cpu, bank, addr);
}

uint16_t cpu_read16_paced(CpuState *cpu, uint8_t bank, uint16_t addr) {
  // addr + 1 wraps inside the bank, so 0xFFFF is paired with 0x0000 of the same bank.
  uint32_t sp = speed_of(bank, addr) + speed_of(bank, (uint16_t)(addr + 1));
  cpu->master_clock += sp;
  if (pacelog_on()) fprintf(stderr, "[pace] f=%d r16 b=$%02X a=$%04X sp=%u\n", frame_counter(), bank, addr, sp);
  return cpu_read16(cpu, bank, addr);
}

void cpu_write8_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint8_t value) {
  uint32_t sp = speed_of(bank, addr);
  cpu->master_clock += sp;
  if (pacelog_on()) fprintf(stderr, "[pace] f=%d w8 b=$%02X a=$%04X sp=%u\n", frame_counter(), bank, addr, sp);
  cpu_write8(cpu, bank, addr, value);
  // The write stall is added after the write, on top of the access speed.
  cpu->master_clock += snes_cpu_write_stall_clocks(g_snes, bank, addr);
}

void cpu_write16_paced(CpuState *cpu, uint8_t bank, uint16_t addr, uint16_t value) {
  uint32_t sp = speed_of(bank, addr) + speed_of(bank, (uint16_t)(addr + 1));
  cpu->master_clock += sp;
  if (pacelog_on()) fprintf(stderr, "[pace] f=%d w16 b=$%02X a=$%04X sp=%u\n", frame_counter(), bank, addr, sp);
  cpu_write16(cpu, bank, addr, value);
  cpu->master_clock += snes_cpu_write_stall_clocks(g_snes, bank, addr) +
                       snes_cpu_write_stall_clocks(g_snes, bank, (uint16_t)(addr + 1));
}

// [SECTION] Write log

static void wlog_configure() {
  if (s_paced.wlog.configured) return;
  s_paced.wlog.configured = true;
  const char *path = switch_get(Switch::CORVANE_WLOG);
  // If fopen fails, file stays null, which turns the scope log off for good.
  if (path && *path) s_paced.wlog.file = fopen(path, "w");
  const char *max = switch_get(Switch::CORVANE_WLOG_MAXCALLS);
  // atoi returns 0 for non-numeric text, and a limit of 0 or less lets no scope become available.
  if (max && *max) s_paced.wlog.max_scopes = atoi(max);
}

bool wlog_scope_available() {
  wlog_configure();
  return s_paced.wlog.file && s_paced.wlog.scopes_logged < s_paced.wlog.max_scopes;
}

void wlog_scope_enter(const char *tag) {
  wlog_configure();
  if (!s_paced.wlog.file) return;
  // Once the budget is spent, active is cleared so that later writes log nothing.
  if (s_paced.wlog.scopes_logged >= s_paced.wlog.max_scopes) {
    s_paced.wlog.active = false;
    return;
  }
  // Registers are captured now, but the CALL header is printed only on the first write. A scope
  // without writes leaves no text and uses no budget.
  s_paced.wlog.a = g_cpu.A;
  s_paced.wlog.x = g_cpu.X;
  s_paced.wlog.y = g_cpu.Y;
  s_paced.wlog.m = g_cpu.m_flag ? 1 : 0;
  s_paced.wlog.xf = g_cpu.x_flag ? 1 : 0;
  s_paced.wlog.db = g_cpu.DB;
  s_paced.wlog.pb = g_cpu.PB;
  // Long tags are cut to 79 characters, and a null tag becomes empty.
  snprintf(s_paced.wlog.tag, sizeof(s_paced.wlog.tag), "%s", tag ? tag : "");
  s_paced.wlog.open = true;
  s_paced.wlog.wrote = false;
  s_paced.wlog.active = true;
}

void wlog_scope_exit() {
  WriteLogState &w = s_paced.wlog;
  // An exit with no open scope does nothing.
  if (!w.open) return;
  w.open = false;
  w.active = false;
  // Only scopes that produced lines count toward max_scopes.
  if (w.wrote) {
    fprintf(w.file, "# EXIT %d A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X\n", w.scopes_logged, g_cpu.A, g_cpu.X, g_cpu.Y,
            g_cpu.m_flag ? 1 : 0, g_cpu.x_flag ? 1 : 0, g_cpu.DB);
    w.scopes_logged++;
    fflush(w.file);
  }
}

static void wlog_scope_line(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  WriteLogState &w = s_paced.wlog;
  if (!w.wrote) {
    w.wrote = true;
    fprintf(w.file, "# CALL %d %s A=%04X X=%04X Y=%04X M=%d Xf=%d DB=%02X PB=%02X\n", w.scopes_logged, w.tag, w.a, w.x,
            w.y, w.m, w.xf, w.db, w.pb);
  }
  // Width 1 prints the low byte in 2 digits and width 2 prints 4 digits, for example "7E:0010=AB
  // w1".
  fprintf(w.file, "%02X:%04X=%0*X w%d\n", bank, addr, width * 2, width == 1 ? value & 0xFF : value, width);
}

// [SECTION] Address notes

void wlog_addr_lazy() {
  // Off is set first, so a missing or bad setting is never parsed again.
  s_paced.notes.state = kNotesOff;
  const char *setting = switch_get(Switch::CORVANE_WLOG_ADDR);
  if (!setting || !*setting) return;
  unsigned lo = 0, hi = 0;
  char path[512];
  // Expects hex lo:hi:path, where "100:1FF:n.txt" watches 0x0100 through 0x01FF. The file is
  // unbuffered so each note is written at once.
  if (sscanf(setting, "%x:%x:%511[^\n]", &lo, &hi, path) == 3) {
    s_paced.notes.file = fopen(path, "w");
    if (s_paced.notes.file) {
      setvbuf(s_paced.notes.file, nullptr, _IONBF, 0);
      s_paced.notes.lo = (uint16_t)lo;
      s_paced.notes.hi = (uint16_t)hi;
      s_paced.notes.state = kNotesOn;
    }
  }
  // Base 0 accepts decimal, 0x-prefixed hex, or octal with a leading 0. The cap and halt settings
  // are read even when the range failed, but they act only when state is On.
  const char *cap = switch_get(Switch::CORVANE_WLOG_ADDR_CAP);
  if (cap && *cap) s_paced.notes.cap = strtoull(cap, nullptr, 0);
  if (switch_get(Switch::CORVANE_WLOG_STATE)) s_paced.notes.state_dump = true;
  const char *halt = switch_get(Switch::CORVANE_WLOG_ADDR_HALT);
  unsigned off = 0, min = 0;
  // Hex "off:min". "1F00:80" halts on a write of 0x80 or more to WRAM offset 0x1F00.
  if (halt && sscanf(halt, "%x:%x", &off, &min) == 2) {
    s_paced.notes.halt_offset = (long)off;
    s_paced.notes.halt_min = min;
  }
}

static void dump_state(FILE *f) {
  CpuState *c = &g_cpu;
  uint16_t d = c->D;
  // Reads bank 0 at D plus the offset, wrapping within 16 bits.
  auto b = [&](int o) { return cpu_read8(c, 0, (uint16_t)(d + o)); };
  auto w = [&](int o) { return cpu_read16(c, 0, (uint16_t)(d + o)); };
  uint8_t p36 = b(0x36);
  uint16_t p34 = w(0x34), p38 = w(0x38), p3c = w(0x3C), p3e = w(0x3E);
  uint8_t p42 = b(0x42), p46 = b(0x46), p4a = b(0x4A), p4e = b(0x4E), p52 = b(0x52), p53 = b(0x53);
  uint16_t p54 = w(0x54);
  uint8_t p56 = b(0x56), p57 = b(0x57);
  fprintf(f,
          " A=%04X X=%04X Y=%04X S=%04X D=%04X DB=%02X M=%u Xf=%u IPC=%06X p34=%02X%04X p38=%04X p3C=%04X p3E=%04X "
          "p42=%02X p46=%02X p4A=%02X p4E=%02X p52=%02X p53=%02X p54=%04X p56=%02X p57=%02X",
          c->A, c->X, c->Y, c->S, c->D, c->DB, c->m_flag, c->x_flag, wlog_pc24(), p36, p34, p38, p3c, p3e, p42, p46, p4a,
          p4e, p52, p53, p54, p56, p57);
}

// 0x7E maps directly, 0x7F adds 0x10000, and banks with bit 6 clear mirror the low 0x2000 bytes.
// Every other address gives -1 and never halts.
static long halt_wram_offset(uint8_t bank, uint16_t addr) {
  if (bank == 0x7E) return addr;
  if (bank == 0x7F) return 0x10000L + addr;
  if (!(bank & 0x40) && addr < 0x2000) return addr;
  return -1;
}

void wlog_addr_note_via(uint8_t bank, uint16_t addr, uint16_t value, int width, const char *via) {
  if (s_paced.notes.state != kNotesOn) return;
  if (addr < s_paced.notes.lo || addr > s_paced.notes.hi) return;
  // count goes up before the cap test, and writes past the cap return early, so the halt check
  // also applies only within the cap.
  unsigned long long before = s_paced.notes.count++;
  if (before >= s_paced.notes.cap) return;
  FILE *f = s_paced.notes.file;
  fprintf(f, "f%-6d %02X:%04X=%0*X w%d %s%s%s", frame_counter(), bank, addr, 2 * width,
          width == 1 ? value & 0xFF : value, width, recomp_func_or("?"), via ? " via=" : "", via ? via : "");
  if (s_paced.notes.state_dump) dump_state(f);
  fputc('\n', f);

  if (s_paced.notes.halt_offset < 0) return;
  long off = halt_wram_offset(bank, addr);
  if (off < 0) return;
  uint8_t byte = 0;
  bool halt = false;
  if (off == s_paced.notes.halt_offset && (value & 0xFF) >= s_paced.notes.halt_min) {
    halt = true;
    byte = (uint8_t)value;
  } else if (width == 2 && off + 1 == s_paced.notes.halt_offset && (value >> 8) >= s_paced.notes.halt_min) {
    halt = true;
    byte = (uint8_t)(value >> 8);
  }
  if (!halt) return;
  fprintf(stderr, "[wlog_addr] HALT: write of %02X to g_ram[%04lX] at frame=%d func=%s IPC=%06X -- exiting for post-mortem\n",
          byte, s_paced.notes.halt_offset, frame_counter(), recomp_func_or("?"), wlog_pc24());
  if (g_interp_recent_dump_hook) g_interp_recent_dump_hook(512, stderr);
  // All streams are flushed before exit, which follows the optional hook's dump of recent
  // interpreter history.
  fflush(nullptr);
  exit(42);
}

void wlog_addr_note_direct(uint32_t wram_offset, uint8_t value, const char *via) {
  // Offsets of 0x10000 and above map to bank 0x7F with the low 16 bits, so 0x11234 becomes
  // 7F:1234.
  if (s_paced.notes.state == kNotesUnresolved) wlog_addr_lazy();
  uint8_t bank = wram_offset < 0x10000 ? 0x7E : 0x7F;
  wlog_addr_note_via(bank, (uint16_t)wram_offset, value, 1, via);
}

void wlog_on_bus_write(uint8_t bank, uint16_t addr, uint16_t value, int width) {
  // The scope line is written before notes are resolved. A single write can feed both outputs.
  if (s_paced.wlog.active) wlog_scope_line(bank, addr, value, width);
  if (s_paced.notes.state == kNotesUnresolved) wlog_addr_lazy();
  if (s_paced.notes.state == kNotesOn) wlog_addr_note_via(bank, addr, value, width, nullptr);
}

bool wlog_bus_writes_quiet() {
  if (s_paced.notes.state == kNotesUnresolved) wlog_addr_lazy();
  // Resolving first matters because Unresolved would otherwise never count as quiet.
  return !s_paced.wlog.active && s_paced.notes.state == kNotesOff;
}

// Closes both files and restores the initial state, including Unresolved and pacelog -1, so every
// switch is read again.
void wlog_reset_for_tests() {
  if (s_paced.wlog.file) fclose(s_paced.wlog.file);
  s_paced.wlog = {};
  s_paced.wlog.max_scopes = 3;
  if (s_paced.notes.file) fclose(s_paced.notes.file);
  s_paced.notes = {kNotesUnresolved, 0xFFFF, 0, nullptr, 2000000, 0, false, -1, 0};
  s_paced.pacelog = -1;
}
