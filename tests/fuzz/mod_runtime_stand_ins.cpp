// What the mod runtime calls outside the sources of the fuzz build (the
// console model, declared variants, the coverage capture, the plugin
// registry): the package installer never reaches these, so each answers
// "nothing" or "off".
#include <map>
#include <string>

#include "mods/mod_runtime.h"
#include "runtime/cpu/tier2_capture.h"
#include "runtime/rtl/snes_variants.h"
#include "runtime/snes/msu1.h"

void msu1_set_pack(const char *) {}
int tier2_capture_set_selection(int) { return 0; }
int tier2_capture_enabled(void) { return 0; }
SnesVariant *snes_variant_register_declared(const SnesVariantDeclaration *) { return nullptr; }
void snes_variant_clear_declared(void) {}

namespace Corvane {
const std::map<std::string, RegisteredPlugin> &registered_plugins() {
  static const std::map<std::string, RegisteredPlugin> none;
  return none;
}
void mod_runtime_activate_plugins() {}
}  // namespace Corvane
