/* A trusted plugin built as a shared object for the tests: its activation
 * asks for 4 KiB of battery RAM, which the test can see. */
#include "mods/snes_mod_runtime.h"

static const SnesModPluginHost *s_host;

static void activate(void) { s_host->request_synthetic_sram(4096); }

int corvane_mod_plugin_entry(const SnesModPluginHost *host) {
  if (!host || host->size < sizeof(SnesModPluginHost)) return 0;
  s_host = host;
  return host->register_activation_plugin("test.shared-object", activate);
}
