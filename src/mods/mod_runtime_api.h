// The mod runtime's entry points (snes_mod_runtime.h, plain C) and what the
// program and the tests use of it from C++.
#pragma once

#include "mods/snes_mod_runtime.h"

// Empties the frame and APU-write lists and the battery RAM request, as every
// plugin activation does before running the plugins.
void mod_runtime_clear_activation_hooks(void);

// Installs the content services (these hooks, the mod sound mixer and the
// text translation's VRAM hook) into the runtime; the program calls it once
// at start-up.
void snes_mod_runtime_install_services(void);
