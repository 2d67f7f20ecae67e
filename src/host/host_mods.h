// The host's calls into the mod runtime: initialise at start-up when the
// title has a mod id, commit once the cartridge is verified, activate the
// committed plugins once the console exists, and the provider for the
// launcher seed. After a failed start-up the host runs without mods and the
// later calls do nothing.
#pragma once

struct GameHostDescriptor;
struct RecompLauncherCModProvider;

// Initialises the runtime with the root "mods/preloaded" beside the
// executable (relative to the working folder when "--config" was given; not
// at all when the executable's folder is unknown), after loading the
// trusted plugin libraries of the "plugins" folder beside the executable
// (once per process). Prints
// "mods: unavailable: <reason>" on failure and goes on. True when mods are on.
bool host_mods_start(const GameHostDescriptor *desc, bool config_given);
// True when mods are off or the plan was committed; false after printing
// "mods: plan rejected: <reason>" (the host then ends with exit code 1).
bool host_mods_commit(const char *rom_path);
void host_mods_activate(void);
// The table for the launcher seed; null while mods are off.
const RecompLauncherCModProvider *host_mods_provider(void);
// "<root>/state.toml" while mods are on, else empty.
const char *host_mods_state_path(void);
