// The mod runtime's side of the launcher's provider table.
#pragma once
#include <string>

#include "mods/recomp_launcher_mod_provider.h"

namespace Corvane {

struct Runtime;

// The table, whether or not the runtime is initialised (the exported
// snes_mod_runtime_launcher_provider_c answers NULL until it is).
const RecompLauncherCModProvider *mod_runtime_launcher_provider();

// Stands where the archive installer will be called: fails with a sentence
// saying archives cannot be installed yet.
bool install_archive_not_supported(Runtime &rt, const std::string &archive_path, std::string *package_id,
                                   std::string *version, std::string *error);

}  // namespace Corvane
