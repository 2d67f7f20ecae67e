// The mod runtime's side of the launcher's provider table.
#pragma once
#include <string>

#include "mods/recomp_launcher_mod_provider.h"

namespace Corvane {

struct Runtime;

// The table, whether or not the runtime is initialised (the exported
// snes_mod_runtime_launcher_provider_c answers NULL until it is).
const RecompLauncherCModProvider *mod_runtime_launcher_provider();

}  // namespace Corvane
