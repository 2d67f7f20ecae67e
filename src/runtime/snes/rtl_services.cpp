/*
 * Holds the installed host, title and content tables, each of which starts as a set of do-nothing
 * or standard-error defaults. Each install function copies the caller's table in, or the defaults
 * on null, and refills every null function field it lists from the defaults. Installing the title
 * table also works out two flags saying whether a real block-enter hook or real WRAM hooks are
 * present. Die and rtl_host_breadcrumb pass through whichever host table is installed.
 */
#include "runtime/snes/rtl_services.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void default_die(const char *message) {
  fprintf(stderr, "Error: %s\n", message);
  exit(1);
}

void default_breadcrumb(const char *note) {
  fprintf(stderr, "%s\n", note);
}

constexpr RtlHostServices kDefaultHost = {default_die, default_breadcrumb};

void no_wram_byte(uint32_t, uint8_t, uint8_t) {}
void no_wram_word(uint32_t, uint16_t, uint16_t) {}
void no_block_enter(uint32_t) {}

constexpr RtlTitleHooks kDefaultTitle = {no_wram_byte, no_wram_word, no_block_enter, nullptr};

int no_apu_filter(uint16_t, uint8_t) { return 0; }
uint32_t no_sram(void) { return 0; }
void no_tick(void) {}
void no_mix(int16_t *, int, int, int) {}
void no_stop(void) {}
void no_vram_follow(uint32_t) {}

// No declared variants unless the content layer brings them (null: none).
constexpr RtlContentServices kDefaultContent = {
    no_apu_filter, no_sram, no_tick, no_mix, no_stop, no_vram_follow, nullptr, nullptr, nullptr};

// Only a null pointer is replaced; a pointer the caller supplied is kept as installed.
template <typename F>
void keep_default(F *field, F fallback) {
  if (!*field) *field = fallback;
}

}  // namespace

RtlHostServices g_rtl_host = kDefaultHost;
RtlTitleHooks g_rtl_title = kDefaultTitle;
RtlContentServices g_rtl_content = kDefaultContent;
bool g_rtl_title_block_hook = false;
bool g_rtl_title_wram_hooks = false;
void (*g_rtl_frame_watchdog_poll)(void) = nullptr;

void RtlInstallHostServices(const RtlHostServices *services) {
  // The table is copied by value, so the caller's table need not outlive the call.
  g_rtl_host = services ? *services : kDefaultHost;
  keep_default(&g_rtl_host.die, kDefaultHost.die);
  keep_default(&g_rtl_host.breadcrumb, kDefaultHost.breadcrumb);
}

void RtlInstallTitleHooks(const RtlTitleHooks *hooks) {
  g_rtl_title = hooks ? *hooks : kDefaultTitle;
  keep_default(&g_rtl_title.on_wram_write_byte, kDefaultTitle.on_wram_write_byte);
  keep_default(&g_rtl_title.on_wram_write_word, kDefaultTitle.on_wram_write_word);
  keep_default(&g_rtl_title.on_block_enter, kDefaultTitle.on_block_enter);
  // Judged on the filled table, so that a copy of the installed table put
  // back (its gaps now the defaults) is still a table without hooks.
  g_rtl_title_block_hook = g_rtl_title.on_block_enter != kDefaultTitle.on_block_enter;
  g_rtl_title_wram_hooks = g_rtl_title.on_wram_write_byte != kDefaultTitle.on_wram_write_byte ||
                           g_rtl_title.on_wram_write_word != kDefaultTitle.on_wram_write_word;
}

void RtlInstallContentServices(const RtlContentServices *services) {
  const RtlContentServices &d = kDefaultContent;
  // The three variant and follow-check fields get no refill: per the table's contract, their null
  // has a meaning of its own.
  g_rtl_content = services ? *services : d;
  keep_default(&g_rtl_content.filter_apu_write, d.filter_apu_write);
  keep_default(&g_rtl_content.synthetic_sram_size, d.synthetic_sram_size);
  keep_default(&g_rtl_content.frame_tick, d.frame_tick);
  keep_default(&g_rtl_content.audio_mix, d.audio_mix);
  keep_default(&g_rtl_content.audio_stop_all, d.audio_stop_all);
  keep_default(&g_rtl_content.text_xlate_on_vram_write, d.text_xlate_on_vram_write);
}

extern "C" [[noreturn]] void Die(const char *message) {
  // A null message is replaced so that neither handler is given a null string to print.
  if (!message) message = "(null)";
  g_rtl_host.die(message);
  // A host's handler that returns anyway still ends the process.
  default_die(message);
}

void rtl_host_breadcrumb(const char *format, ...) {
  char note[192];
  va_list ap;
  va_start(ap, format);
  // vsnprintf always terminates inside the buffer, so a long note is cut short, never overrun.
  vsnprintf(note, sizeof note, format, ap);
  va_end(ap);
  g_rtl_host.breadcrumb(note);
}
