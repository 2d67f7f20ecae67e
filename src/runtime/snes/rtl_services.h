// What the runtime needs from the layers above it, as three tables of
// function pointers: the host's services, the title's hooks and the mod
// content services. The program that owns those layers installs each table
// once at start-up (the desktop program, the headless runner, the test
// programs); until then the runtime uses the safe defaults noted per field.
// The tables are plain globals whose function fields are never null (a null
// field in an installed table gets the default), so a caller on a hot path
// makes the same one call it would make to a fixed function.
#pragma once
#include <cstddef>
#include <cstdint>

struct GameInfo;

// [SECTION] Host services (desktop host or headless runner)

struct RtlHostServices {
  // Fatal stop; must not return. Default: "Error: <message>" on standard
  // error and exit code 1.
  void (*die)(const char *message);
  // One host-report note (already formatted). Default: the note on standard
  // error.
  void (*breadcrumb)(const char *note);
};

// [SECTION] Title hooks

// Defaults: hooks that do nothing, and no game record.
struct RtlTitleHooks {
  // After a WRAM byte store through the guest or the system bus.
  void (*on_wram_write_byte)(uint32_t wram_offset, uint8_t old_byte, uint8_t new_byte);
  // After a WRAM word store the guest bus makes in one piece.
  void (*on_wram_write_word)(uint32_t wram_offset, uint16_t old_word, uint16_t new_word);
  // Before every interpreted instruction, with the registers written back
  // into g_cpu; the hook may change them. Null in an installed table means
  // no hook: the interpreter then keeps its registers to itself between
  // instructions, which is most of what a hook costs.
  void (*on_block_enter)(uint32_t addr24);
  // The title's game record, registered by the runners that build a machine
  // for the title (null: no title, such a runner refuses to start).
  const GameInfo *game;
};

// [SECTION] Mod content services

// Defaults: no mods: nothing filtered, no battery RAM asked for, nothing
// ticked, mixed or silenced, VRAM writes not followed.
struct RtlContentServices {
  // A CPU write to an APU port; nonzero claims it (the bus then drops it).
  int (*filter_apu_write)(uint16_t addr, uint8_t value);
  // Battery RAM a mod asked for, in bytes (0: none).
  uint32_t (*synthetic_sram_size)(void);
  // Once per non-speculative frame, after the frame-boundary APU sync.
  void (*frame_tick)(void);
  // Mixes the mod voices into the host's output (under the audio lock).
  void (*audio_mix)(int16_t *buffer, int frames, int rate, int channels);
  // Silences every mod voice (machine reset, pacing reset, snapshot load).
  void (*audio_stop_all)(void);
  // After every VRAM data-port write, once stored.
  void (*text_xlate_on_vram_write)(uint32_t word_address);
  // For declared game variants: 1 when the package's selected version has
  // the feature enabled (null: never).
  int (*variant_feature_enabled)(const char *package_id, const char *feature_id);
  // The path the player chose for a package resource into buf; 1 when a
  // non-empty path fit (null: never).
  int (*variant_resource_path)(const char *package_id, const char *feature_id, const char *resource_id,
                               char *buf, size_t size);
  // Nonzero while text_xlate_on_vram_write has anything to do (null: always).
  // A run of VRAM writes (a DMA block) asks once and, on zero, leaves out its
  // calls to text_xlate_on_vram_write; whoever replaces that hook replaces
  // this with it.
  int (*text_xlate_follows_vram)(void);
};

// Installed tables; read their fields directly. Never null pointers to
// tables: a program that installs nothing leaves the defaults.
extern RtlHostServices g_rtl_host;
extern RtlTitleHooks g_rtl_title;
extern RtlContentServices g_rtl_content;
// True while the installed title table carries its own block-enter hook.
extern bool g_rtl_title_block_hook;
// True while the installed title table carries its own WRAM write hooks
// (either of them): without, a plain WRAM store has nothing to tell.
extern bool g_rtl_title_wram_hooks;

// Copy a table in; null puts the defaults back (tests restore with it).
void RtlInstallHostServices(const RtlHostServices *services);
void RtlInstallTitleHooks(const RtlTitleHooks *hooks);
void RtlInstallContentServices(const RtlContentServices *services);

extern "C" {
// Fatal stop through the installed host (see RtlHostServices::die).
[[noreturn]] void Die(const char *message);
}

// printf-style host-report note through the installed host (at most 191
// characters are kept).
void rtl_host_breadcrumb(const char *format, ...) __attribute__((format(printf, 1, 2)));

// [SECTION] Frame watchdog

// The frame loop's look at the wall clock, set by the runtime layer when a
// frame starts (null: no frame loop). It may end the frame with a jump. The
// console's own long loops call it now and then (an interpreted run every few
// thousand steps, a beam catching up by more than a few million clocks), so a
// frame that runs away inside one of them still ends.
extern void (*g_rtl_frame_watchdog_poll)(void);
