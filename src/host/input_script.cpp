/*
 * Reads a text script of timed commands (waits, button presses, RAM pokes, state loads, resets,
 * RAM conditions, dumps, turbo, quit) into a growing array of entries, which TickScript then steps
 * through: each call returns the button word for that frame and performs any RAM writes or host
 * callbacks that are due. The script's progress lives in the g_script_* globals, and force pokes
 * are kept in s_input, so LoadScript must run before ticking, and only ScriptReset clears both.
 * The same file pumps SDL events while an overlay owns input, reporting which pad bits went down.
 * It also drives an optional virtual gamepad that opens and closes the save-state browser and the
 * rewind overlay at fixed frames and marks the run failed when either does not respond.
 */
#include "host/input_script.h"

#include <SDL3/SDL.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/gamepads.h"
#include "host/key_map.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "platform/switches.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/frame_dump.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/run_frame.h"
#include "runtime/rtl/savestate.h"
#include "runtime/rtl/savestate_menu.h"

// Host callbacks the script and the overlay pump use; each one is checked for null before it is
// called, so a host may leave any of them unset.
InputScriptHost g_script_host;
ScriptEntry *g_script_entries;
int g_script_count;
int g_script_index;
// 1 while the current entry's wait is counting down, 0 while its repeat count runs;
// g_script_counter holds whichever of the two is active.
int g_script_phase;
int g_script_counter;
// Bit 0 is set when any press uses player-1 buttons (low 12 bits), bit 1 when any press uses
// player-2 buttons (bits 12 to 23).
uint32_t g_script_controllers;
// Once set, TickScript does nothing more than reapply the force pokes; g_script_failed is also set
// by an until timeout or a bad turbo line.
bool g_script_quit;
bool g_script_failed;

namespace {

// Size of g_ram that every script write and every until read is kept inside.
constexpr uint32_t kWorkRam = 0x20000;

struct ScriptStore {
  // Allocated length of g_script_entries, which starts at 64 and doubles.
  int capacity;
  // Pokes rewritten before every tick; each one points into its entry's byte buffer instead of
  // holding a copy.
  ScriptForcePoke *pokes;
  int poke_count;
  int poke_capacity;
  // Read once, when the first dump runs.
  bool dump_dir_read;
  const char *dump_dir;
};

struct SelftestPad {
  SDL_Joystick *pad = nullptr;
  // Frame on which the gesture schedule begins; last_frame keeps a repeated call for the same
  // frame from acting twice.
  int64_t start = -1;  // -1: off
  int64_t last_frame = -1;
  int phase = 0;       // 1 save-state browser, 2 rewind
  int opened = 0;      // bit 0 browser, bit 1 rewind
  bool failed = false;
};

// ScriptReset clears the store with the entries; the self-test pad is only
// forgotten when it is detached.
struct InputScriptState {
  ScriptStore script;
  SelftestPad pad;
};
InputScriptState s_input;

// Bounds in 64 bits: a 32-bit address near its top plus a length wraps
// around to a small number.
bool in_work_ram(uint32_t address, int64_t length) {
  // For example, address 0x1FFFF with length 2 gives 0x20001, which is past 0x20000 and is
  // refused; a negative length is refused too.
  return length >= 0 && (uint64_t)address + (uint64_t)length <= kWorkRam;
}

void write_ram(uint32_t address, const uint8_t *bytes, int length) {
  if (!in_work_ram(address, length)) return;
  memcpy(&g_ram[address], bytes, (size_t)length);
}

// On allocation failure the array and count stay as they were and false is returned, so the caller
// can free the entry's bytes.
bool add_entry(const ScriptEntry &e) {
  if (g_script_count == s_input.script.capacity) {
    int cap = s_input.script.capacity ? s_input.script.capacity * 2 : 64;
    void *grown = realloc(g_script_entries, sizeof(ScriptEntry) * (size_t)cap);
    if (!grown) return false;
    g_script_entries = (ScriptEntry *)grown;
    s_input.script.capacity = cap;
  }
  g_script_entries[g_script_count++] = e;
  return true;
}

// If growth fails, the poke is not registered and the entry's bytes stay with the entry.
void add_force_poke(uint32_t address, const uint8_t *bytes, int length) {
  if (s_input.script.poke_count == s_input.script.poke_capacity) {
    int cap = s_input.script.poke_capacity ? s_input.script.poke_capacity * 2 : 8;
    void *grown = realloc(s_input.script.pokes, sizeof(ScriptForcePoke) * (size_t)cap);
    if (!grown) return;
    s_input.script.pokes = (ScriptForcePoke *)grown;
    s_input.script.poke_capacity = cap;
  }
  // The entry keeps its own bytes; the registered poke shares them (neither
  // is freed while the script lives).
  s_input.script.pokes[s_input.script.poke_count++] = {address, (uint8_t *)bytes, length};
}

// A value that does not fit 32 bits is refused, not cut to its low bits.
bool parse_hex_u32(const char *text, uint32_t *out) {
  // The first character must be a hex digit, which turns away the leading blanks and signs that
  // strtoull would otherwise accept.
  if (!text || !isxdigit((unsigned char)*text)) return false;
  char *end;
  errno = 0;
  unsigned long long v = strtoull(text, &end, 16);
  if (*end || errno == ERANGE || v > 0xFFFFFFFFull) return false;
  *out = (uint32_t)v;
  return true;
}

// A decimal count; out-of-range values saturate at the int bounds so no
// later sum or countdown overflows.
int parse_count(const char *text) {
  // A null or non-numeric token gives 0, because strtoll returns 0 when nothing is parsed.
  if (!text) return 0;
  long long v = strtoll(text, nullptr, 10);
  return v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : (int)v;
}

// An index at or past g_script_count marks the script as finished; its counter is then 0.
void start_entry(int index) {
  g_script_index = index;
  g_script_phase = 1;
  g_script_counter = index < g_script_count ? g_script_entries[index].wait : 0;
}

// Instant kinds finish within one tick without spending a frame, so TickScript goes straight on to
// the next entry.
bool is_instant(ScriptKind k) {
  return k == kScript_Until || k == kScript_Dump || k == kScript_Turbo || k == kScript_Quit;
}

int hexval(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = tolower(c);
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The switch is read on the first dump only; when it is unset, an empty folder string is passed
// on.
const char *dump_dir(void) {
  if (!s_input.script.dump_dir_read) {
    s_input.script.dump_dir = switch_get(Switch::CORVANE_DUMP_DIR);
    s_input.script.dump_dir_read = true;
  }
  return s_input.script.dump_dir ? s_input.script.dump_dir : "";
}

}  // namespace

// Accepts an even number of hex digits, up to 254 of them (127 bytes), that fits in work RAM;
// "A9ff" gives {0xA9, 0xFF} and a length of 2. The caller owns the malloc'd buffer, and out_length
// is written only on success.
uint8_t *ParseHexBytes(uint32_t address, const char *hex, int *out_length) {
  size_t n = hex ? strlen(hex) : 0;
  if (n == 0 || n % 2 || n > 255) return nullptr;
  int length = (int)(n / 2);
  if (!in_work_ram(address, length)) return nullptr;
  uint8_t *bytes = (uint8_t *)malloc((size_t)length);
  if (!bytes) return nullptr;
  for (int i = 0; i < length; i++) {
    int hi = hexval(hex[2 * i]), lo = hexval(hex[2 * i + 1]);
    if (hi < 0 || lo < 0) {
      free(bytes);
      return nullptr;
    }
    bytes[i] = (uint8_t)(hi << 4 | lo);
  }
  *out_length = length;
  return bytes;
}

// Pieces are split on '+', ',' or '|'; "p2:" shifts the bit by 12, so "p2:a+start" gives 0x100 <<
// 12 | 0x8 = 0x100008. An empty piece, or one longer than 31 characters, makes the whole mask 0;
// an unknown name only prints a warning.
uint32_t ParseButtonMask(const char *text) {
  static const struct { const char *name; uint32_t bit; } kNames[] = {
      {"b", 0x1},    {"y", 0x2},     {"select", 0x4}, {"start", 0x8}, {"up", 0x10},  {"down", 0x20},
      {"left", 0x40}, {"right", 0x80}, {"a", 0x100},    {"x", 0x200},   {"l", 0x400}, {"r", 0x800},
  };
  uint32_t mask = 0;
  const char *p = text;
  for (;;) {
    size_t len = strcspn(p, "+,|");
    if (len == 0 || len > 31) return 0;
    char piece[32];
    memcpy(piece, p, len);
    piece[len] = 0;
    const char *name = piece;
    int shift = 0;
    if (!strncmp(piece, "p1:", 3)) {
      name += 3;
    } else if (!strncmp(piece, "p2:", 3)) {
      name += 3;
      shift = 12;
    }
    bool found = false;
    for (auto &n : kNames)
      if (!strcmp(name, n.name)) {
        mask |= n.bit << shift;
        found = true;
      }
    if (!found) fprintf(stderr, "script: unknown button '%s'\n", piece);
    if (!p[len]) break;
    p += len + 1;
  }
  return mask;
}

// Frees each entry's bytes, then the poke array without freeing the pointers in it, because those
// pointers are the same entry buffers; the self-test pad is not touched.
void ScriptReset(void) {
  for (int i = 0; i < g_script_count; i++) free(g_script_entries[i].bytes);
  free(g_script_entries);
  free(s_input.script.pokes);
  s_input.script = ScriptStore{};
  g_script_entries = nullptr;
  g_script_count = g_script_index = g_script_phase = g_script_counter = 0;
  g_script_controllers = 0;
  g_script_quit = g_script_failed = false;
}

// Hours of play at a line a frame; a file past it is not a script.
constexpr uint64_t kScriptMaxBytes = 16u << 20;

// Entries are appended to any that are already held, and g_script_controllers only gains bits,
// because LoadScript clears neither; the first entry is started again when at least one entry
// exists.
void LoadScript(const char *path) {
  // Only a regular file: a folder reads as empty (the run would go on with
  // no script and no word about it), a FIFO holds the start in its open and
  // a device such as /dev/zero never ends.
  PlatformReadStatus why;
  FILE *f = platform_open_regular(path, &why, kScriptMaxBytes);
  if (!f) {
    const bool kind = why == kPlatformReadIsFolder || why == kPlatformReadIsFifo || why == kPlatformReadIsDevice ||
                      why == kPlatformReadTooLarge;
    fprintf(stderr, "script: cannot open '%s'%s%s\n", path, kind ? ": it " : "",
            kind ? platform_read_status_text(why, 0) : "");
    return;
  }
  char line[256];
  int64_t wait = 0;
  while (fgets(line, sizeof line, f)) {
    // A longer line continues in the next read; drop its rest.
    if (!strchr(line, '\n') && !feof(f)) {
      int c;
      while ((c = fgetc(f)) != EOF && c != '\n') {
      }
    }
    line[strcspn(line, "\r\n")] = 0;
    char text[256];
    // The tokens are cut out of the copy, so `line` stays whole for the error messages below.
    strcpy(text, line);
    if (char *hash = strchr(text, '#')) *hash = 0;
    char *tok[6] = {};
    int ntok = 0;
    // At most six tokens are kept; missing ones stay null, which the commands below test for.
    for (char *t = strtok(text, " \t"); t && ntok < 6; t = strtok(nullptr, " \t")) tok[ntok++] = t;
    if (ntok == 0) continue;
    const char *cmd = tok[0];
    ScriptEntry e = {};
    e.count = 1;
    if (!strcmp(cmd, "wait")) {
      // Waits add up; their sum stays within what the frame counter holds.
      wait += parse_count(tok[1]);
      wait = wait < 0 ? 0 : wait > INT_MAX ? INT_MAX : wait;
      continue;
    } else if (!strcmp(cmd, "press")) {
      e.kind = kScript_Press;
      e.param = tok[1] ? ParseButtonMask(tok[1]) : 0;
      // The count defaults to 1 and a negative count becomes 0; an entry with count 0 presses
      // nothing and only spends the frame that moves on.
      if (tok[2]) e.count = parse_count(tok[2]) < 0 ? 0 : parse_count(tok[2]);
      if (e.param & 0xFFF) g_script_controllers |= 1;
      if (e.param & 0xFFF000) g_script_controllers |= 2;
    } else if (!strcmp(cmd, "poke") || !strcmp(cmd, "pokefor") || !strcmp(cmd, "forcepoke")) {
      uint32_t addr;
      // A bad address, or bad or out-of-range bytes, drops the line without a message.
      if (!parse_hex_u32(tok[1], &addr)) continue;
      e.bytes = ParseHexBytes(addr, tok[2], &e.length);
      if (!e.bytes) continue;
      e.address = addr;
      e.kind = !strcmp(cmd, "forcepoke") ? kScript_ForcePoke : kScript_Poke;
      // pokefor repeats the write for its count (at least 1); poke writes once, and forcepoke
      // registers the bytes for every later tick.
      if (!strcmp(cmd, "pokefor")) e.count = parse_count(tok[3]) > 1 ? parse_count(tok[3]) : 1;
    } else if (!strcmp(cmd, "loadstate")) {
      e.kind = kScript_LoadState;
      // The slot is masked to 0..15, so "loadstate 17" loads slot 1.
      e.param = (uint32_t)((tok[1] ? atoi(tok[1]) : 0) & 15);
    } else if (!strcmp(cmd, "reset")) {
      e.kind = kScript_Reset;
    } else if (!strcmp(cmd, "until") || !strcmp(cmd, "until16")) {
      e.kind = kScript_Until;
      e.width = !strcmp(cmd, "until16") ? 2 : 1;
      uint32_t addr = 0, value = 0;
      bool ok = ntok >= 4 && parse_hex_u32(tok[1], &addr) && parse_hex_u32(tok[3], &value) &&
                in_work_ram(addr, e.width) && (!strcmp(tok[2], "==") || !strcmp(tok[2], "!="));
      if (!ok) {
        fprintf(stderr, "script: bad %s line: %s\n", cmd, line);
        continue;
      }
      e.address = addr;
      e.not_equal = !strcmp(tok[2], "!=");
      // The compared value keeps only its low 16 bits, e.g. 12345 becomes 0x2345; until16 reads
      // the low byte at the address and the high byte after it. The timeout defaults to 36000
      // ticks.
      e.value = (uint16_t)value;
      e.timeout = tok[4] ? parse_count(tok[4]) : 36000;
    } else if (!strcmp(cmd, "dump")) {
      // The dump's files go inside CORVANE_DUMP_DIR: a name with a folder in
      // it (or "..") would write wherever the script says.
      const char *name = tok[1] ? tok[1] : "";
      if (strpbrk(name, "/\\") || !strcmp(name, ".") || !strcmp(name, "..")) {
        fprintf(stderr, "script: a dump name is a plain file name inside CORVANE_DUMP_DIR, not a path: %s\n", line);
        continue;
      }
      e.kind = kScript_Dump;
      // The prefix is cut to the size of e.prefix.
      snprintf(e.prefix, sizeof e.prefix, "%s", tok[1] ? tok[1] : "");
    } else if (!strcmp(cmd, "turbo")) {
      e.kind = kScript_Turbo;
      if (tok[1] && !strcmp(tok[1], "on")) {
        e.param = 1;
      } else if (!tok[1] || strcmp(tok[1], "off")) {
        // A run that cannot tell what its author meant fails at once.
        fprintf(stderr, "script: expected 'turbo on' or 'turbo off': %s\n", line);
        g_script_failed = true;
        g_script_quit = true;
        continue;
      }
    } else if (!strcmp(cmd, "quit")) {
      e.kind = kScript_Quit;
    } else {
      fprintf(stderr, "script: unknown command '%s'\n", cmd);
      continue;
    }
    // The wait is cleared even when add_entry fails, so that line's wait is lost along with it.
    e.wait = (int)wait;
    wait = 0;
    if (!add_entry(e)) free(e.bytes);
  }
  fclose(f);
  if (g_script_count > 0) {
    start_entry(0);
    fprintf(stderr, "script: loaded %d entries from '%s'\n", g_script_count, path);
  }
}

// Force pokes are rewritten on every tick, even after the script has ended or quit.
void ApplyScriptForcePokes(void) {
  for (int i = 0; i < s_input.script.poke_count; i++)
    write_ram(s_input.script.pokes[i].address, s_input.script.pokes[i].bytes, s_input.script.pokes[i].length);
}

// Trace of "wait 2" then "press a 3": ticks 1 and 2 count the wait down and return 0; ticks 3 to 5
// return 0x100; tick 6 finds the count spent, starts the next entry and returns 0, and the next
// entry's wait begins on tick 7.
uint32_t TickScript(void) {
  ApplyScriptForcePokes();
  if (g_script_quit || g_script_index >= g_script_count) return 0;
  for (;;) {
    ScriptEntry &e = g_script_entries[g_script_index];
    if (g_script_phase == 1) {
      if (g_script_counter > 0) {
        g_script_counter--;
        return 0;
      }
      g_script_phase = 0;
      g_script_counter = e.count;
    }
    uint32_t frame = snes_frame_counter;
    if (is_instant(e.kind)) {
      switch (e.kind) {
        case kScript_Until: {
          // Each tick that finds the condition false increments elapsed; the run fails once
          // elapsed has reached the timeout, so a timeout of 0 fails on the first miss.
          uint32_t v = g_ram[e.address];
          if (e.width == 2) v |= (uint32_t)g_ram[e.address + 1] << 8;
          bool holds = e.not_equal ? v != e.value : v == e.value;
          if (!holds) {
            if (e.elapsed >= e.timeout) {
              fprintf(stderr, "script f=%u until %05X timed out after %d frames\n", frame, e.address, e.timeout);
              g_script_failed = true;
              g_script_quit = true;
              return 0;
            }
            e.elapsed++;
            return 0;
          }
          fprintf(stderr, "script f=%u until %05X ok after %d frames\n", frame, e.address, e.elapsed);
          break;
        }
        case kScript_Dump: {
          // The host's dump callback is preferred; any nonzero result is reported as "partial".
          int r = g_script_host.dump ? g_script_host.dump(dump_dir(), e.prefix, frame)
                                     : snes_state_dump(dump_dir(), e.prefix, nullptr, 0, 0, 0, frame);
          fprintf(stderr, "script f=%u dump %s %s\n", frame, e.prefix, r == 0 ? "ok" : "partial");
          break;
        }
        case kScript_Turbo:
          if (g_script_host.set_turbo) g_script_host.set_turbo(e.param != 0);
          fprintf(stderr, "script f=%u turbo %s\n", frame, e.param ? "on" : "off");
          break;
        default:
          fprintf(stderr, "script f=%u quit\n", frame);
          g_script_quit = true;
          break;
      }
      // The loop goes on, so a following entry with no wait acts in this same tick.
      start_entry(g_script_index + 1);
      if (g_script_quit || g_script_index >= g_script_count) return 0;
      continue;
    }
    if (g_script_counter == 0) {
      start_entry(g_script_index + 1);
      return 0;
    }
    g_script_counter--;
    switch (e.kind) {
      case kScript_Press:
        return e.param;
      case kScript_Poke:
        write_ram(e.address, e.bytes, e.length);
        break;
      case kScript_ForcePoke:
        add_force_poke(e.address, e.bytes, e.length);
        break;
      case kScript_LoadState:
        // The slot is loaded first, and only then is the game reset hook called.
        RtlSaveLoad(0, (int)e.param);
        if (g_script_host.game_reset) g_script_host.game_reset();
        break;
      case kScript_Reset:
        if (g_script_host.console_reset) g_script_host.console_reset();
        break;
      default:
        break;
    }
    return 0;
  }
}

// [SECTION] Overlay event pump

static void pump_overlay_event(const SDL_Event &ev, bool *running, OverlayKeyHandler handler) {
  // Device events are handled first and go no further.
  if (HandleDeviceEvent(&ev)) return;
  switch (ev.type) {
    case SDL_EVENT_QUIT:
      *running = false;
      break;
    case SDL_EVENT_KEY_UP: {
      // Releases of any control (player 1 or 2) or of turbo are passed on as releases even while
      // an overlay is open.
      int cmd = FindCmdForSdlKey(ev.key.key, ev.key.mod);
      if (((cmd >= kKeys_Controls && cmd <= kKeys_ControlsP2_Last) || cmd == kKeys_Turbo) &&
          g_script_host.handle_command)
        g_script_host.handle_command(cmd, false);
      break;
    }
    case SDL_EVENT_KEY_DOWN: {
      // Presses are forwarded as player-1 controls only when the save-state menu is the handler;
      // the handler then gets the key code and its repeat flag.
      if (handler == snes_savestate_menu_handle_key) {
        int cmd = FindCmdForSdlKey(ev.key.key, ev.key.mod);
        if (cmd >= kKeys_Controls && cmd <= kKeys_Controls_Last && g_script_host.handle_command)
          g_script_host.handle_command(cmd, true);
      }
      if (handler) handler((int)ev.key.key, ev.key.repeat);
      break;
    }
    default:
      break;
  }
}

// Held bits are compared before and after each event, so a button that goes down on any event is
// reported, e.g. 0x000 before and 0x100 after adds 0x100.
uint32_t PumpOverlayEvents(bool *running, OverlayKeyHandler handler) {
  uint32_t went_down = 0;
  auto held = [] { return g_script_host.held_pad_bits ? g_script_host.held_pad_bits() : 0u; };
  SDL_Event ev;
  while (SDL_PollEvent(&ev)) {
    uint32_t before = held();
    pump_overlay_event(ev, running, handler);
    went_down |= held() & ~before;
  }
  return went_down;
}

// [SECTION] Overlay self-test through a virtual pad

namespace {

void pad_button(int button, bool down) {
  if (s_input.pad.pad) SDL_SetJoystickVirtualButton(s_input.pad.pad, button, down);
}

}  // namespace

void SelftestPadReleaseAll(void) {
  // Buttons 0..14, the 15 the virtual pad is created with.
  for (int b = 0; b < 15; b++) pad_button(b, false);
}

void OverlaySelftestPadAttach(void) {
  const char *v = switch_get(Switch::OVERLAY_SELFTEST_PAD);
  if (!v || !*v) return;
  // Base 0 accepts decimal, 0x-hex or octal; a negative start attaches no pad.
  long start = strtol(v, nullptr, 0);
  if (start < 0) return;
  s_input.pad.start = start;
  s_input.pad.last_frame = -1;
  SDL_VirtualJoystickDesc desc;
  SDL_INIT_INTERFACE(&desc);
  desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.name = "corvane self-test pad";
  SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
  if (id) s_input.pad.pad = SDL_OpenJoystick(id);
  if (!s_input.pad.pad) {
    if (id) SDL_DetachVirtualJoystick(id);
    // A failed attach is recorded, so OverlaySelftestPadFailed reports it.
    s_input.pad.failed = true;
  } else {
    GamepadsSetSelftestPad(id);
    // Triggers rest released (a virtual axis starts at the middle).
    SDL_SetJoystickVirtualAxis(s_input.pad.pad, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    SDL_SetJoystickVirtualAxis(s_input.pad.pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
  }
  printf("[overlay_selftest_pad] virtual gamepad %s\n", s_input.pad.pad ? "attached" : "FAILED to attach");
  fflush(stdout);
}

// At start, Select+R is held (browser, phase 1); at start+60, Select+R3 (rewind, phase 2); at
// start+120 the verdict is printed; on every other frame all buttons are released.
void OverlaySelftestPadMainTick(uint32_t frame) {
  if (!s_input.pad.pad || (int64_t)frame == s_input.pad.last_frame) return;
  s_input.pad.last_frame = frame;
  if ((int64_t)frame == s_input.pad.start) {
    printf("[overlay_selftest_pad] frame %u: holding Select+R on the pad\n", frame);
    s_input.pad.phase = 1;
    pad_button(SDL_GAMEPAD_BUTTON_BACK, true);
    pad_button(SDL_GAMEPAD_BUTTON_RIGHT_SHOULDER, true);
  } else if ((int64_t)frame == s_input.pad.start + 60) {
    printf("[overlay_selftest_pad] frame %u: holding Select+R3 on the pad\n", frame);
    s_input.pad.phase = 2;
    pad_button(SDL_GAMEPAD_BUTTON_BACK, true);
    pad_button(SDL_GAMEPAD_BUTTON_RIGHT_STICK, true);
  } else if ((int64_t)frame == s_input.pad.start + 120) {
    // Both bits must be set; the message names rewind when only the browser opened, and otherwise
    // names the browser.
    if (s_input.pad.opened != 3) {
      printf("[overlay_selftest_pad] FAIL: %s never opened from the pad gesture\n",
             s_input.pad.opened & 1 ? "rewind" : "the save-state browser");
      s_input.pad.failed = true;
    }
    printf("[overlay_selftest_pad] %s\n",
           s_input.pad.failed ? "FAIL" : "ok: browser and rewind both opened and closed from the pad");
  } else {
    SelftestPadReleaseAll();
  }
  fflush(stdout);
}

// Steps are keyed to the pump count inside the overlay: pump 0 marks it opened, 2 releases the
// opening gesture, 6 to 9 taps a direction, and 14 presses south; if pumping reaches 40, the
// overlay is closed here and the run fails.
void OverlaySelftestPadTick(int pumps) {
  if (!s_input.pad.pad || !s_input.pad.phase) return;
  bool browser = s_input.pad.phase == 1;
  switch (pumps) {
    case 0:
      s_input.pad.opened |= browser ? 1 : 2;
      break;
    case 2:
      SelftestPadReleaseAll();
      break;
    case 6:
      pad_button(browser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT, true);
      break;
    case 9:
      pad_button(browser ? SDL_GAMEPAD_BUTTON_DPAD_DOWN : SDL_GAMEPAD_BUTTON_DPAD_LEFT, false);
      break;
    case 14:
      pad_button(SDL_GAMEPAD_BUTTON_SOUTH, true);
      break;
    case 40:
      printf("[overlay_selftest_pad] FAIL: %s did not close from the pad within 40 pumps\n",
             browser ? "save-state browser" : "rewind");
      fflush(stdout);
      s_input.pad.failed = true;
      if (browser)
        snes_savestate_menu_close();
      else
        snes_rewind_close();
      break;
    default:
      break;
  }
}

// Set by a failed attach, a failed verdict or the 40-pump timeout.
bool OverlaySelftestPadFailed(void) {
  return s_input.pad.failed;
}

void OverlaySelftestPadDetach(void) {
  if (s_input.pad.pad) {
    SDL_JoystickID id = SDL_GetJoystickID(s_input.pad.pad);
    SDL_CloseJoystick(s_input.pad.pad);
    SDL_DetachVirtualJoystick(id);
  }
  GamepadsSetSelftestPad(0);
  // This clears the failed flag too, so OverlaySelftestPadFailed must be read before detaching.
  s_input.pad = SelftestPad{};
}
