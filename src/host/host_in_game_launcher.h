// The launcher opened from inside a running game: the game freezes, the
// launcher runs on its own window (SDL kept up), and its answer either
// resumes the game with the settings a running game can take, stops the
// game, or restarts it from a resume state when a setting needs a restart.
#pragma once

// One run; may clear *running and set *exit_reason. `rom_path` is the
// running cartridge.
void RunInGameLauncher(bool *running, const char **exit_reason, const char *rom_path);
// Installs it as the main loop's in-game launcher step.
void host_install_in_game_launcher(void);
