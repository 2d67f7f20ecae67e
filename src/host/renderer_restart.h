// The restart the options menu's Apply asks for when the player picks
// another renderer (or a preset that needs OpenGL): the choice is stored in
// "config.ini", the game is saved to "saves/resume.sav" and the program is
// started again on the new renderer, resuming from that state.
#pragma once

// Installs the main loop's renderer-restart step.
void host_install_renderer_restart(void);

// Takes the pending renderer request. When the resume state is saved, asks
// for the relaunch with `rom_path` and stops the loop (*running = false,
// *exit_reason set); when it is not, keeps the game running (the choice is
// stored and applies at the next start) and notes why. Returns true when the
// loop is to stop.
bool RestartForRenderer(bool *running, const char **exit_reason, const char *rom_path);
