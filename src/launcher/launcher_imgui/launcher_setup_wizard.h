// The setup wizard "First-run setup": from a fresh install to a playable
// game (toolchain, firmware where the console needs it, the game file, then
// the build host's generate-and-rebuild job), and the "Setup progress" modal
// drawn while a job runs. A pure view: every decision is the model's.
#pragma once
#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// Draws the wizard for one frame (nothing unless the setup flow is on and the
// wizard is open or a job runs).
void draw_setup_wizard_modal(LauncherModel *model, const LauncherTheme &theme);
void draw_setup_progress_modal(LauncherModel *model, const LauncherTheme &theme);
// The disc-set block for games of two or more discs.
void draw_setup_disc_frame(LauncherModel *model, const LauncherTheme &theme);
// A game-file request whose choice becomes the path of that disc.
void request_disc_slot_picker(LauncherModel *model, int disc, const char *title, const char *const *patterns,
                              int count, const char *filter_text, bool in_wizard);
// A link item: opens the address in the desktop browser when clicked.
void setup_url_link(const char *label, const char *url);
// Whole-string equality ignoring the case of A-Z; a null b is unequal.
bool lps_streq_ci(const char *a, const char *b);

// What the wizard makes of the seed's console name.
enum SetupConsoleKind { kSetupOther = 0, kSetupPsx, kSetupGba, kSetupSnes };
SetupConsoleKind setup_console_kind(const char *console_name);

// The progress message fitted to `limit` pixels of height when wrapped at
// `wrap_width` with the current font: the longest prefix that, with "…"
// appended, still fits, never cut inside a UTF-8 sequence. The message
// itself when it fits. Returns `out`.
const char *setup_fit_message(const char *message, float wrap_width, float limit, char *out, size_t size);
