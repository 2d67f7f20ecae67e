// [SECTION] Helpers (colours, console kind, links, the message fit)
// [SECTION] Toolchain step
// [SECTION] Media step (firmware row, game-file row, generate row, buttons)
// [SECTION] Progress modal and disc-set frame
#include "launcher/launcher_imgui/launcher_setup_wizard.h"

#include <SDL3/SDL.h>
#include <imgui.h>

#include <cfloat>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/launcher_imgui/launcher_file_browser.h"
#include "launcher/launcher_imgui/launcher_pick.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_imgui/launcher_views.h"
#include "launcher/launcher_model.h"

namespace {
// The toolchain feed's pages and the disc tool's project page.
const char kToolchainRepoLabel[] = "Morwenfield/vessen-toolchains";
const char kToolchainRepoUrl[] = "https://github.com/Morwenfield/vessen-toolchains";
const char kToolchainReleasesUrl[] = "https://github.com/Morwenfield/vessen-toolchains/releases";
const char kDiscToolUrl[] = "https://github.com/superg/redumper";

// Converts the theme's colour entry at index `which` into the ImVec4 that ImGui colour calls take,
// keeping all colour choices in this file tied to the active theme.
ImVec4 Col(const LauncherTheme &t, int which) {
  const LauncherColor &c = t.colors[which];
  return ImVec4(c.r, c.g, c.b, c.a);
}

// Formats into a 1024-byte stack buffer, so longer text is cut off by vsnprintf. A wrap position
// of 0 wraps at the window's right edge. The push/pop pairs restore colour and wrap so the next
// items are unaffected.
void Wrapped(ImVec4 colour, const char *fmt, ...) {
  char buf[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(buf, sizeof(buf), fmt, ap);
  va_end(ap);
  ImGui::PushStyleColor(ImGuiCol_Text, colour);
  ImGui::PushTextWrapPos(0.0f);
  ImGui::TextUnformatted(buf);
  ImGui::PopTextWrapPos();
  ImGui::PopStyleColor();
}

// Vertical gap of h pixels, made from an invisible zero-width item.
void Spacer(float h) { ImGui::Dummy(ImVec2(0.0f, h)); }

// The running job's status and its last result, when there are any.
void JobLines(const LauncherModel *m, const LauncherTheme &t) {
  // Empty strings draw nothing. The status uses the good colour and the result uses the warning
  // colour, each with its own gap above.
  if (m->job_status[0]) {
    Spacer(8.0f);
    Wrapped(Col(t, kThemeGood), "%s", m->job_status);
  }
  if (m->job_result[0]) {
    Spacer(6.0f);
    Wrapped(Col(t, kThemeWarn), "%s", m->job_result);
  }
}

// Hover test that includes disabled items, for the tooltips that explain
// why a button is off.
void TooltipIfHovered(const char *text) {
  // Null or empty text shows no tooltip, so callers can pass a blocker that may be null, such as
  // FinishBlocker's nullptr when nothing blocks.
  if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
    ImGui::SetTooltip("%s", text);
}

// Draws "OK" or "Needed" and stays on the same line, so the caller's path text and button continue
// the row. Frame-padding alignment keeps the text level with the framed button that follows.
void Badge(const LauncherTheme &t, bool ok) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextColored(Col(t, ok ? kThemeGood : kThemeWarn), "%s", ok ? "OK" : "Needed");
  ImGui::SameLine();
}

// The wider padding applies to this one button only; popping it restores the style before the next
// item.
bool FramedButton(const char *label, ImVec2 size) {
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(12.0f, 6.0f));
  bool pressed = ImGui::Button(label, size);
  ImGui::PopStyleVar();
  return pressed;
}

// Tries the needle at every position of hay and compares needle-length bytes without case. For
// example, "my-psx-port" matches "psx" at offset 3. Null on either side gives false, and an empty
// hay never matches.
bool ContainsCI(const char *hay, const char *needle) {
  if (!hay || !needle)
    return false;
  size_t n = strlen(needle);
  for (const char *h = hay; *h; h++)
    if (SDL_strncasecmp(h, needle, n) == 0)
      return true;
  return false;
}

// A null pointer and "" both count as empty, so optional model strings can be tested in one call.
bool Empty(const char *s) { return !s || !*s; }

// Without a profile the console is never disc based. Otherwise any nonzero disc-console feature
// flag counts.
bool DiscBased(const LauncherModel *m) {
  return m->profile && m->profile->features[kLauncherFeatureDiscConsole] != 0;
}

// The disc verdict of disc consoles: 0 none yet, 3 refused.
int DiscVerdict(const LauncherModel *m) { return m->rom_chosen ? m->disc_info.verdict : 0; }

// True only when the built-in picker is open and was requested from the wizard. It widens the
// modal and replaces the step body with the picker.
bool WizardBrowserOpen() {
  const BuiltinPickerState &p = builtin_picker_state();
  return p.open && p.in_wizard;
}

// After a button started a job the wizard gives way to the progress modal
// in the same frame.
bool HandOverToProgress(LauncherModel *m, const LauncherTheme &t) {
  // No job was started, so the caller keeps drawing the wizard normally.
  if (!m->job_running)
    return false;
  // The wizard popup is closed and ended before the progress modal is drawn, so that modal is not
  // begun inside it. Returning true tells callers not to call EndPopup again.
  ImGui::CloseCurrentPopup();
  ImGui::EndPopup();
  draw_setup_progress_modal(m, t);
  return true;
}

// Per-frame texts built in draw_setup_wizard_modal and passed to every step, so fallback wording
// is chosen in one place.
struct Words {
  SetupConsoleKind kind;
  const char *game;  // the game title or "this game"
  const char *noun;  // the media noun or "ROM"
};

// [SECTION] Toolchain step
// A host without a pack to download: what the system has and what to
// install. True when the popup was already ended (a job took over).
bool SystemToolsStep(LauncherModel *m, const LauncherTheme &t, const Words &w) {
  ImGui::TextColored(Col(t, kThemeAccent), "%s", "Build tools");
  Wrapped(Col(t, kThemeTextDim),
          "%s is built on this machine with the system's own tools: cmake, ninja, a C compiler and python3.", w.game);
  Spacer(8.0f);
  // The hint turns to the good colour once the tools are ready and to the warning colour while
  // something is missing.
  if (m->toolchain_hint[0])
    Wrapped(Col(t, m->toolchain_ready ? kThemeGood : kThemeWarn), "%s", m->toolchain_hint);
  if (!m->toolchain_ready) {
    Spacer(4.0f);
    Wrapped(Col(t, kThemeTextDim), "%s", "Install the missing tools, then press Check again.");
  }
  JobLines(m, t);
  Spacer(14.0f);
  // Both labels run the same ensure-toolchain call. Only the wording changes with readiness, so
  // pressing "Check again" re-runs the check.
  if (ImGui::Button(m->toolchain_ready ? "Next##tc_next" : "Check again##tc_next", ImVec2(140.0f, 34.0f))) {
    launcher_model_start_ensure_toolchain(m);
    if (HandOverToProgress(m, t))
      return true;
  }
  ImGui::SameLine();
  // Every Quit button in this file writes the same action value 2.
  if (ImGui::Button("Quit", ImVec2(100.0f, 34.0f)))
    m->action = 2;
  return false;
}

// True when the popup was already ended (a job took over).
bool ToolchainStep(LauncherModel *m, const LauncherTheme &t, const Words &w) {
  // Hosts that build with the system's own tools get the install-instructions screen instead of
  // the download screen.
  if (m->toolchain_from_system)
    return SystemToolsStep(m, t, w);
  // Update mode needs all three conditions: an installed toolchain, a newer one reported, and no
  // skip this session. "Skip for now" and the media step's Back button flip the last one.
  const bool update = m->toolchain_ready && m->toolchain_update_available && !m->toolchain_update_skipped;
  ImGui::TextColored(Col(t, kThemeAccent), "%s", update ? "Toolchain update" : "Build tools");
  if (update)
    Wrapped(Col(t, kThemeTextDim),
            "%s found a newer portable cmake/clang pack. Update now (recommended), keep your current install for "
            "this session, or install from an offline zip.",
            w.game);
  else
    Wrapped(Col(t, kThemeTextDim),
            "%s builds game sources on your machine. Install the portable cmake/clang pack (cmake-clang-v1), or "
            "provide a matching zip for offline setup.",
            w.game);
  Spacer(12.0f);
  ImGui::TextUnformatted("1. Portable toolchain");
  Wrapped(Col(t, kThemeTextDim),
          "Automatic download pulls the latest cmake-clang-v1 release and caches it for reuse across titles (no "
          "per-game version pin). Uncheck to browse a local zip instead (for offline machines, grab a release asset "
          "from the repo below).");
  // The version line appears in update mode or whenever either version is known. An unknown side
  // shows as a dash.
  if (update || m->toolchain_current[0] || m->toolchain_latest[0]) {
    Spacer(4.0f);
    // 160 bytes holds the line; longer version strings are truncated by snprintf.
    char line[160];
    snprintf(line, sizeof(line), "Installed: %s   Latest: %s", m->toolchain_current[0] ? m->toolchain_current : "—",
             m->toolchain_latest[0] ? m->toolchain_latest : "—");
    ImGui::TextColored(Col(t, update ? kThemeWarn : kThemeGood), "%s", line);
  }
  Spacer(4.0f);
  ImGui::TextColored(Col(t, kThemeTextDim), "Source / manual download:");
  ImGui::SameLine();
  setup_url_link(kToolchainRepoLabel, kToolchainRepoUrl);
  Spacer(6.0f);
  // The earlier checkbox state lets the code spot the off-to-on change, which clears a stale
  // result left from the manual-zip path.
  bool was = m->toolchain_download;
  ImGui::Checkbox(update ? "Download toolchain update##tc" : "Download latest portable toolchain##tc",
                  &m->toolchain_download);
  if (!was && m->toolchain_download)
    m->job_result[0] = '\0';
  // Manual mode: with download unchecked, a local zip must be chosen before Next is enabled.
  if (!m->toolchain_download) {
    Spacer(8.0f);
    ImGui::TextUnformatted("Toolchain zip");
    Wrapped(Col(t, kThemeTextDim), "Select a cmake-clang-v1-*.zip from Morwenfield/vessen-toolchains releases.");
    setup_url_link("Open vessen-toolchains releases", kToolchainReleasesUrl);
    Spacer(4.0f);
    bool chosen = m->toolchain_zip_path[0] != '\0';
    Badge(t, chosen);
    char shown[220];
    elide_left(chosen ? m->toolchain_zip_path : "(none selected)", 320.0f, shown, sizeof(shown));
    ImGui::TextColored(Col(t, chosen ? kThemeText : kThemeTextDim), "%s", shown);
    ImGui::SameLine();
    // The pick is asynchronous. The completion lambda runs later and holds the model pointer, so
    // the model must outlive the pending pick. A null path leaves the selection untouched.
    if (FramedButton("Browse zip…##tc", ImVec2(128.0f, 32.0f))) {
      PickRequest r;
      r.kind = kPickOpen;
      r.title = "Select cmake-clang-v1 toolchain zip";
      r.patterns = {"*.zip"};
      r.filter_text = "Toolchain zip archives";
      r.start_path = m->toolchain_zip_path;
      r.in_wizard = true;
      r.completion = [m](const char *path) {
        if (!path)
          return;
        // The chosen path is copied with truncation to the field's size, and the old result is
        // cleared so a previous zip error does not linger.
        snprintf(m->toolchain_zip_path, sizeof(m->toolchain_zip_path), "%s", path);
        m->job_result[0] = '\0';
      };
      ui_pick(m, std::move(r));
    }
  }
  JobLines(m, t);
  Spacer(14.0f);
  // The same check both disables the button and decides the tooltip, so the two always agree
  // within a frame.
  ImGui::BeginDisabled(!launcher_model_can_advance_toolchain(m));
  bool next = ImGui::Button(update ? "Update##tc_next" : "Next##tc_next", ImVec2(140.0f, 34.0f));
  ImGui::EndDisabled();
  if (!launcher_model_can_advance_toolchain(m))
    TooltipIfHovered("Enable automatic download or select a toolchain zip");
  if (next) {
    launcher_model_start_ensure_toolchain(m);
    // If the start call left no job running, the step keeps drawing and the popup stays this
    // step's responsibility.
    if (HandOverToProgress(m, t))
      return true;
  }
  if (update) {
    ImGui::SameLine();
    // Skipping sets the session skip through the model, so the next frame falls back to the plain
    // install wording.
    if (ImGui::Button("Skip for now##tc_skip", ImVec2(140.0f, 34.0f)))
      launcher_model_skip_toolchain_update(m);
    TooltipIfHovered("Keep the installed toolchain for this session.");
  }
  ImGui::SameLine();
  if (ImGui::Button("Quit", ImVec2(100.0f, 34.0f)))
    m->action = 2;
  return false;
}

// [SECTION] Media step
const char *MediaExplanation(const Words &w, bool firmware) {
  // Returns a format string for MediaHeading. Every branch has two %s slots filled in order with
  // the game title and the media noun. The SNES branch ignores the firmware flag.
  switch (w.kind) {
    case kSetupPsx:
      return firmware ? "%s needs a %s to launch. You must legally own the dumps."
                      : "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                        "this dump).";
    case kSetupGba:
      return firmware ? "%s needs a Game Boy Advance BIOS dump and a playable %s before you can launch. Pick both "
                        "below (you must legally own these dumps)."
                      : "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                        "this dump).";
    case kSetupSnes:
      return "%s needs a playable Super Nintendo %s before you can launch. Pick your file below (you must legally "
             "own this dump).";
    default:
      return firmware ? "%s needs a BIOS image and a playable %s before you can launch. Pick both below (you must "
                        "legally own these dumps)."
                      : "%s needs a playable %s before you can launch. Pick your file below (you must legally own "
                        "this dump).";
  }
}

// One heading is chosen in priority order: rebuild needed, then confirm-only, then first-time
// setup. A pending BIOS rebuild always wins.
void MediaHeading(LauncherModel *m, const LauncherTheme &t, const Words &w, bool confirm_only, bool needs_rebuild) {
  const bool fw = m->bios_needed;
  const ImVec4 dim = Col(t, kThemeTextDim);
  if (needs_rebuild) {
    // When the model offers a BIOS prepare path, its own title and note are shown. Otherwise fixed
    // rebuild wording is used.
    if (launcher_model_bios_prepare_available(m)) {
      ImGui::TextColored(Col(t, kThemeAccent), "%s", launcher_model_bios_prepare_title(m));
      Wrapped(dim, "%s", launcher_model_bios_prepare_note(m));
    } else {
      ImGui::TextColored(Col(t, kThemeAccent), "Rebuild required for this BIOS");
      Wrapped(dim,
              "%s was built against a different BIOS. Keep your selection below and choose Generate & rebuild to "
              "compile this one in (you need a disc image for that), or switch back to OpenBIOS to play now.",
              w.game);
    }
  } else if (confirm_only) {
    if (fw)
      ImGui::TextColored(Col(t, kThemeAccent), "Confirm BIOS and %s", w.noun);
    else
      ImGui::TextColored(Col(t, kThemeAccent), "Confirm %s", w.noun);
    if (w.kind == kSetupPsx && fw)
      Wrapped(dim,
              "This build is already generated. Select a PlayStation BIOS (or keep OpenBIOS) and a Redump-style .cue "
              "with sibling .bin tracks so %s can launch. Your previous disc/BIOS picks were cleared from settings.",
              w.game);
    else if (fw)
      Wrapped(dim,
              "This build is already ready. Confirm a BIOS image and a playable %s below — previous picks were "
              "cleared from settings.",
              w.noun);
    else
      Wrapped(dim, "This build is already ready. Confirm a playable %s below — the previous pick was cleared from "
                   "settings.", w.noun);
  } else {
    ImGui::TextColored(Col(t, kThemeAccent), "Setup required");
    Wrapped(dim, MediaExplanation(w, fw), w.game, w.noun);
  }
  Spacer(10.0f);
}

// Drawn only when the model says a BIOS is needed. Its wording and picker title follow the console
// kind.
void FirmwareRow(LauncherModel *m, const LauncherTheme &t, const Words &w) {
  const ImVec4 dim = Col(t, kThemeTextDim);
  ImGui::TextUnformatted(w.kind == kSetupGba   ? "1. GBA BIOS (required)"
                         : w.kind == kSetupPsx ? "1. PlayStation BIOS (optional)"
                                               : "1. BIOS");
  if (w.kind == kSetupGba)
    Wrapped(dim, "Browse for your gba_bios.bin dump (16 KB, SHA-1 300c20df… — dumped from a Game Boy Advance). "
                 "Setup packages do not ship a redistributable GBA BIOS.");
  else if (w.kind == kSetupPsx)
    Wrapped(dim, "Optional — OpenBIOS is used unless you browse for a retail dump (exactly 512 KB).");
  else
    Wrapped(dim, "Browse for a BIOS image required by this console.");
  // An empty settings path means nothing chosen. For PSX it means OpenBIOS, which is why that
  // placeholder differs.
  const char *path = m->settings.BiosPath;
  Badge(t, m->bios_ok);
  char shown[512];
  elide_left(path[0] ? path : w.kind == kSetupPsx ? "OpenBIOS" : "(none selected)", 300.0f, shown, sizeof(shown));
  ImGui::TextColored(Col(t, path[0] ? kThemeText : kThemeTextDim), "%s", shown);
  ImGui::SameLine();
  if (FramedButton("Browse BIOS##setup", ImVec2(120.0f, 32.0f)))
    request_bios_picker(m,
                        w.kind == kSetupGba   ? "Select GBA BIOS (gba_bios.bin)"
                        : w.kind == kSetupPsx ? "Select PlayStation BIOS (SCPH1001.BIN)"
                                              : "Select BIOS file",
                        true);
  if (w.kind == kSetupPsx) {
    ImGui::SameLine();
    // Requesting an empty BIOS path selects OpenBIOS. The button is disabled when the path is
    // already empty, and the tooltip explains either state because the hover test includes
    // disabled items.
    ImGui::BeginDisabled(!path[0]);
    bool open_bios = FramedButton("Use OpenBIOS##setup", ImVec2(128.0f, 32.0f));
    ImGui::EndDisabled();
    TooltipIfHovered(path[0] ? "Switch to bundled OpenBIOS (no rebuild)." : "OpenBIOS is already selected.");
    if (open_bios)
      launcher_model_request_bios_path(m, "");
  }
  // Rejected BIOS files and BIOS choices that need a build are shown in the warning colour; other
  // messages stay dim.
  if (m->bios_message[0])
    Wrapped(Col(t, m->bios_rejected || m->bios_needs_build ? kThemeWarn : kThemeTextDim), "%s", m->bios_message);
  Spacer(12.0f);
}

// `step` is the row number shown, 2 when the firmware row precedes this row and 1 otherwise.
void GameFileRow(LauncherModel *m, const LauncherTheme &t, const Words &w, int step) {
  const ImVec4 dim = Col(t, kThemeTextDim);
  // Two or more discs replace the single-file row with the disc-set frame, and the rest of this
  // row is skipped.
  if (launcher_model_disc_count(m) >= 2) {
    ImGui::Text("%d. Disc images (%d)", step, launcher_model_disc_count(m));
    draw_setup_disc_frame(m, t);
    return;
  }
  ImGui::Text("%d. %s image", step, w.noun);
  switch (w.kind) {
    case kSetupPsx:
      Wrapped(dim,
              "NOTE: pellomar games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
              "re-release image (.car, e.g. from the Steam Special Edition). Note the number of tracks required by "
              "this project; multitrack discs are often Redump-formatted dumps. You can generate your own from the "
              "original disc with redumper (%s). You cannot convert a single-track .bin or .iso to multitrack.",
              kDiscToolUrl);
      setup_url_link("Open redumper", kDiscToolUrl);
      break;
    case kSetupGba:
      Wrapped(dim, "Select your verified Game Boy Advance ROM (.gba).");
      break;
    case kSetupSnes:
      Wrapped(dim, "Select your Super Nintendo ROM (.sfc / .smc).");
      break;
    default:
      Wrapped(dim, "Select your game ROM file.");
      break;
  }
  // `chosen` only controls the path text. `ok` also requires a known size (the text "--" counts as
  // unknown) and no problem reported by the game.
  const bool chosen = m->rom_chosen && m->rom_path[0];
  const char *problem = launcher_model_rom_problem(m);
  bool ok = m->rom_chosen && strcmp(m->rom_size_text, "--") != 0 && !problem[0];
  if (DiscBased(m))
    ok = ok && DiscVerdict(m) != 0 && DiscVerdict(m) != 3;
  Badge(t, ok);
  char shown[512];
  elide_left(chosen ? m->rom_path : "(none selected)", 360.0f, shown, sizeof(shown));
  ImGui::TextColored(Col(t, kThemeText), "%s", shown);
  ImGui::SameLine();
  char label[64];
  // The noun is capped at 47 characters: "Browse " (7) + 47 + "##setup" (7) + the terminator makes
  // 62, which fits the 64-byte label.
  snprintf(label, sizeof(label), "Browse %.47s##setup", w.noun);
  if (FramedButton(label, ImVec2(128.0f, 32.0f))) {
    char title[96];
    if (w.kind == kSetupPsx)
      snprintf(title, sizeof(title), "Select %s (.cue/.bin/.car/.chd)", w.noun);
    else
      snprintf(title, sizeof(title), "Select %s", w.noun);
    request_game_file_picker(m, title, true);
  }
  // The game's own refusal, so the player learns it here and not after a
  // rebuild.
  if (problem[0])
    Wrapped(Col(t, kThemeWarn), "%s", problem);
  if (DiscBased(m))
    draw_verdict_block(m, t, ImGui::GetContentRegionAvail().x);
  // Warns about track files for PSX. strrchr finds the last dot, so "disc.v2.bin" tests ".bin" and
  // raises the warning.
  if (w.kind == kSetupPsx && chosen) {
    const char *dot = strrchr(m->rom_path, '.');
    if (dot && (lps_streq_ci(dot, ".bin") || lps_streq_ci(dot, ".img")))
      Wrapped(Col(t, kThemeWarn),
              "You picked a track image (%s). Prefer the matching .cue in the same folder so multitrack discs are "
              "handled correctly.",
              dot);
  }
}

// True when the popup was already ended (a job took over).
bool GenerateRow(LauncherModel *m, const LauncherTheme &t, const Words &w) {
  // The row number is 3 after a firmware row and 2 without one, matching the numbering of the rows
  // above.
  const bool fw = m->bios_needed;
  Spacer(12.0f);
  char title[128];
  if (!Empty(m->prepare_title))
    snprintf(title, sizeof(title), "%s. %s", fw ? "3" : "2", m->prepare_title);
  else if (w.kind == kSetupPsx)
    snprintf(title, sizeof(title), "%s. Generate from disc", fw ? "3" : "2");
  else
    snprintf(title, sizeof(title), "%s. Convert raw dump (optional)", fw ? "3" : "2");
  ImGui::TextUnformatted(title);
  if (!Empty(m->setup_description))
    Wrapped(Col(t, kThemeTextDim), "%s", m->setup_description);
  else if (w.kind == kSetupPsx)
    Wrapped(Col(t, kThemeTextDim),
            "Uses the selected disc image (.cue + track .bin files, or a single-file .bin/.car) with the local SDK, "
            "then verifies digests against the game identity. Always point Generate at the .cue when one exists.");
  else
    Wrapped(Col(t, kThemeTextDim),
            "If your disc image is a raw dump that this game cannot boot directly, convert it here. Output is "
            "written next to the game.");
  // Label priority: the model's own label, then "Generate & rebuild" when auto-build has a rebuild
  // callback, then the console-specific default.
  const char *button = !Empty(m->setup_button_label)               ? m->setup_button_label
                       : m->auto_build && m->rebuild_callback     ? "Generate & rebuild…"
                       : w.kind == kSetupPsx                      ? "Prepare disc…"
                                                                  : "Convert raw dump…";
  // With a generate step, the job runs on the already chosen file. It is enabled under the same
  // file conditions as the badge, but without the disc verdict test.
  if (m->generate_step) {
    const char *problem = launcher_model_rom_problem(m);
    bool can = m->rom_chosen && m->rom_path[0] && strcmp(m->rom_size_text, "--") != 0 && !problem[0];
    ImGui::BeginDisabled(!can);
    bool pressed = ImGui::Button(button, ImVec2(240.0f, 32.0f));
    ImGui::EndDisabled();
    if (!can) {
      char tip[96];
      snprintf(tip, sizeof(tip), "Select a verified %s first", w.noun);
      TooltipIfHovered(problem[0] ? problem : tip);
    }
    // When disabled, the tooltip prefers the game's own problem text over the generic "select
    // first" hint.
    if (pressed)
      launcher_model_start_prepare_disc(m, m->rom_path);
  } else if (ImGui::Button(button, ImVec2(240.0f, 32.0f))) {
    PickRequest r;
    r.kind = kPickOpen;
    if (w.kind == kSetupPsx) {
      r.title = "Select disc (.cue/.bin/.car)";
      r.patterns = {"*.cue", "*.bin", "*.car"};
      r.filter_text = "PlayStation disc (.cue/.bin/.car)";
    } else {
      r.title = "Select raw disc dump to convert";
      // The trailing "*.*" pattern still allows a dump with any extension to be chosen.
      r.patterns = {"*.cue", "*.iso", "*.bin", "*.img", "*.car", "*.chd", "*.*"};
      r.filter_text = "Disc dump";
    }
    r.in_wizard = true;
    r.completion = [m](const char *path) {
      if (path)
        launcher_model_start_prepare_disc(m, path);
    };
    ui_pick(m, std::move(r));
  }
  // A pick started above only starts its job when the completion runs later. This check hands over
  // when a job is already running, such as after the direct Generate press.
  return HandOverToProgress(m, t);
}

// Returns the first reason that applies, in this order. For example, with no file chosen and a job
// running, it gives "Select a ROM first". buf is filled only for that first case, and nullptr
// means nothing blocks.
const char *FinishBlocker(const LauncherModel *m, const Words &w, char *buf, size_t size) {
  if (!m->rom_chosen || !m->rom_path[0]) {
    snprintf(buf, size, "Select a %s first", w.noun);
    return buf;
  }
  if (launcher_model_rom_problem(m)[0])
    return launcher_model_rom_problem(m);
  if (m->job_running)
    return "Wait for the current job to finish";
  if (m->bios_needed && m->bios_needs_build)
    return launcher_model_bios_prepare_available(m) ? "Prepare this BIOS first, or switch to OpenBIOS"
                                                    : "Generate & rebuild with this BIOS first, or switch to OpenBIOS";
  if (m->bios_needed && !m->bios_ok)
    return "BIOS check required";
  if (m->netplay_effective && DiscBased(m) && !launcher_model_netplay_disc_ok(m))
    return "Disc mount / track layout not accepted";
  return nullptr;
}

// True when the popup was already ended.
bool MediaStep(LauncherModel *m, const LauncherTheme &t, const Words &w) {
  const bool confirm_only = launcher_model_setup_media_confirm_only(m);
  const bool needs_rebuild = launcher_model_setup_needs_bios_regen(m);
  // The generate row exists only outside confirm-only mode and only when the model has a prepare
  // or convert callback.
  const bool has_generate = !confirm_only && (m->prepare_callback || m->convert_callback);
  MediaHeading(m, t, w, confirm_only, needs_rebuild);
  if (m->bios_needed)
    FirmwareRow(m, t, w);
  GameFileRow(m, t, w, m->bios_needed ? 2 : 1);
  if (has_generate && GenerateRow(m, t, w))
    return true;
  JobLines(m, t);
  Spacer(14.0f);
  // Back appears only when a toolchain step exists. It returns to step 0, re-arms the update
  // prompt by clearing the skip, and clears both job lines.
  if (m->toolchain_step) {
    if (ImGui::Button("Back", ImVec2(100.0f, 34.0f))) {
      m->setup_step = 0;
      m->toolchain_update_skipped = false;
      m->job_status[0] = m->job_result[0] = '\0';
    }
    ImGui::SameLine();
  }
  // The rebuild buttons appear here only when no generate row exists, because that row already
  // offers the rebuild.
  if (needs_rebuild && !has_generate) {
    const char *blocker = launcher_model_setup_bios_regen_blocker(m);
    // A null or empty blocker enables the button; otherwise the blocker text becomes its tooltip.
    ImGui::BeginDisabled(!Empty(blocker));
    const char *label = m->bios_prepare_callback ? launcher_model_bios_prepare_button(m) : "Generate & rebuild";
    bool pressed = ImGui::Button(label, ImVec2(220.0f, 34.0f));
    ImGui::EndDisabled();
    TooltipIfHovered(blocker);
    if (pressed) {
      launcher_model_setup_start_bios_regen(m);
      if (HandOverToProgress(m, t))
        return true;
    }
    ImGui::SameLine();
    // An empty path switches back to OpenBIOS. This is the same request as the firmware row's
    // button and needs no rebuild.
    if (ImGui::Button("Use OpenBIOS", ImVec2(130.0f, 34.0f)))
      launcher_model_request_bios_path(m, "");
    TooltipIfHovered("Play now with the bundled OpenBIOS (no rebuild).");
    ImGui::SameLine();
  } else if (m->setup_required) {
    if (launcher_model_can_finish_setup(m) && m->action != 3) {
      launcher_model_finish_setup(m);
      ImGui::CloseCurrentPopup();
    }
  } else {
    bool can = launcher_model_can_finish_setup(m);
    char label[96];
    // Precision caps keep each label inside 96 bytes: "Confirm BIOS and " (17) + 52 + the
    // terminator makes 70.
    if (confirm_only && m->bios_needed)
      snprintf(label, sizeof(label), "Confirm BIOS and %.52s", w.noun);
    else if (confirm_only)
      snprintf(label, sizeof(label), "Confirm %.55s", w.noun);
    else
      snprintf(label, sizeof(label), "Continue to launcher");
    ImGui::BeginDisabled(!can);
    bool pressed = ImGui::Button(label, ImVec2(220.0f, 34.0f));
    ImGui::EndDisabled();
    if (!can) {
      char buf[96];
      // buf lives here because FinishBlocker may write its message into it, and the tooltip text
      // is used before the block ends.
      TooltipIfHovered(FinishBlocker(m, w, buf, sizeof(buf)));
    }
    if (pressed) {
      launcher_model_finish_setup(m);
      ImGui::CloseCurrentPopup();
    }
    ImGui::SameLine();
  }
  // Quit is always the last button on the row, after whichever branch ran.
  if (ImGui::Button("Quit", ImVec2(100.0f, 34.0f)))
    m->action = 2;
  return false;
}
}  // namespace

// [SECTION] Helpers
bool lps_streq_ci(const char *a, const char *b) {
  // Null on either side is false, even when both are null. Only ASCII A–Z are folded, by adding
  // 32. The loop stops at the first mismatch or at the shared terminator, so ".BIN" equals ".bin"
  // but ".bin " does not.
  if (!a || !b)
    return false;
  for (;; a++, b++) {
    char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
    char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
    if (x != y)
      return false;
    if (!x)
      return true;
  }
}

// Checks run in this order and the first match wins. Matching is by substring, so "psx" anywhere
// in the name selects PSX before the GBA and SNES tests run. Null or empty names are kOther.
SetupConsoleKind setup_console_kind(const char *name) {
  if (Empty(name))
    return kSetupOther;
  if (ContainsCI(name, "PLAYSTATION") || ContainsCI(name, "psx") || ContainsCI(name, "ps1"))
    return kSetupPsx;
  if (ContainsCI(name, "GAME BOY ADVANCE") || ContainsCI(name, "gba"))
    return kSetupGba;
  if (ContainsCI(name, "SUPER NINTENDO") || ContainsCI(name, "snes"))
    return kSetupSnes;
  return kSetupOther;
}

void setup_url_link(const char *label, const char *url) {
  // Without a theme registered in g_screens, a fixed cyan is used so links stay visible.
  const ImVec4 link = g_screens.th ? Col(*g_screens.th, kThemeLink) : ImVec4(0.22f, 0.88f, 0.9f, 1.0f);
  ImGui::TextColored(link, "%s", label);
  if (ImGui::IsItemHovered()) {
    ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    // The underline is drawn along the bottom edge of the label only while it is hovered, together
    // with the hand cursor and the URL tooltip.
    ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y), b, ImGui::GetColorU32(link), 1.0f);
    ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    ImGui::SetTooltip("%s", url);
  }
  // A failed open is only logged to stderr with SDL's error text; nothing is shown in the UI.
  if (ImGui::IsItemClicked() && !SDL_OpenURL(url))
    fprintf(stderr, "[launcher] could not open %s: %s\n", url, SDL_GetError());
}

// Returns out. A null out or zero size returns out untouched. Text whose wrapped height fits
// `limit` is returned as copied; otherwise the longest prefix that still fits with an ellipsis is
// kept.
const char *setup_fit_message(const char *message, float wrap_width, float limit, char *out, size_t size) {
  if (!out || size == 0)
    return out;
  snprintf(out, size, "%s", message ? message : "");
  if (ImGui::CalcTextSize(out, nullptr, false, wrap_width).y <= limit)
    return out;
  const std::string text = out;
  // The ellipsis is a multi-byte UTF-8 character, appended to every candidate so each measurement
  // includes it.
  static const char kEllipsis[] = "…";
  auto fits = [&](size_t n) {
    std::string s = text.substr(0, n) + kEllipsis;
    return ImGui::CalcTextSize(s.c_str(), nullptr, false, wrap_width).y <= limit;
  };
  // The longest fitting prefix, searched over whole characters only: a
  // prefix ending inside a UTF-8 sequence is never a candidate (it would
  // draw as a replacement glyph of another width, too).
  std::vector<size_t> ends;  // byte counts of the prefixes, one per character
  // A byte index is a character boundary unless its byte is a continuation byte (10xxxxxx). For
  // "aé" (61 C3 A9), ends is {1, 3}: index 2 is skipped because A9 is a continuation byte.
  for (size_t i = 1; i <= text.size(); i++)
    if (i == text.size() || ((unsigned char)text[i] & 0xC0) != 0x80)
      ends.push_back(i);
  // Invariant: a prefix of lo characters fits (zero characters trivially), and no prefix longer
  // than hi characters fits.
  size_t lo = 0, hi = ends.size();  // prefixes of `lo` characters fit
  while (lo < hi) {
    // Rounding mid up makes progress when hi is lo + 1. With 10 characters, the first probe is mid
    // = 5, which tests the byte length ends[4].
    size_t mid = (lo + hi + 1) / 2;
    if (fits(ends[mid - 1]))
      lo = mid;
    else
      hi = mid - 1;
  }
  // Converts the character count back to a byte length. Zero characters leaves just the ellipsis.
  lo = lo ? ends[lo - 1] : 0;
  std::string cut = text.substr(0, lo) + kEllipsis;
  snprintf(out, size, "%s", cut.c_str());
  return out;
}

void request_disc_slot_picker(LauncherModel *model, int disc, const char *title, const char *const *patterns,
                              int count, const char *filter_text, bool in_wizard) {
  // Starts from the standard game-file request and replaces only its completion. The slot index is
  // captured by value, so the pick fills the disc row that was clicked.
  PickRequest r = rom_pick_request(model, title, patterns, count, filter_text, in_wizard);
  r.completion = [model, disc](const char *path) {
    if (path && *path)
      launcher_model_set_disc_path(model, disc, path);
  };
  ui_pick(model, std::move(r));
}

// [SECTION] Wizard
void draw_setup_wizard_modal(LauncherModel *m, const LauncherTheme &t) {
  // Nothing is drawn for a null model or without a setup flow. A running job keeps the progress
  // modal up even when the wizard itself is closed.
  if (!m || !m->setup_flow || !(m->setup_open || m->job_running))
    return;
  // The poll runs before job_running is read, so any change it makes to the flag is reflected in
  // this same frame's choice of modal.
  launcher_model_poll_prepare_disc(m);
  if (m->job_running) {
    draw_setup_progress_modal(m, t);
    return;
  }
  const char *kTitle = "First-run setup";
  ImGui::OpenPopup(kTitle);
  const ImGuiViewport *vp = ImGui::GetMainViewport();
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  // The modal is 720 px wide while the built-in picker is shown, 640 otherwise. A height of 0 lets
  // auto-resize size it.
  ImGui::SetNextWindowSize(ImVec2(WizardBrowserOpen() ? 720.0f : 640.0f, 0.0f), ImGuiCond_Always);
  // Width stays at least 520 px, and height is capped at 92% of the work area so a long step
  // cannot grow past the screen.
  ImGui::SetNextWindowSizeConstraints(ImVec2(520.0f, 0.0f), ImVec2(FLT_MAX, 0.92f * vp->WorkSize.y));
  // When the modal is not begun, nothing else is drawn, and EndPopup must not be called.
  if (!ImGui::BeginPopupModal(kTitle, nullptr,
                              ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                  ImGuiWindowFlags_NoSavedSettings))
    return;
  Words w;
  w.kind = setup_console_kind(m->console_name);
  w.game = m->title[0] ? m->title : "this game";
  w.noun = m->media_noun[0] ? m->media_noun : "ROM";
  // The picker replaces the step body inside the same modal. Its height argument is false here,
  // and the popup is ended on this path.
  if (WizardBrowserOpen()) {
    draw_builtin_rom_picker_contents(&t, false);
    ImGui::EndPopup();
    return;
  }
  // The toolchain step is shown only when one exists and setup_step is 0; every other case shows
  // the media step.
  bool ended = m->toolchain_step && m->setup_step == 0 ? ToolchainStep(m, t, w) : MediaStep(m, t, w);
  if (ended)
    return;
  // If setup is still open but the popup has been closed, it is opened again before ending this
  // frame.
  if (m->setup_open && !ImGui::IsPopupOpen(kTitle))
    ImGui::OpenPopup(kTitle);
  ImGui::EndPopup();
}

// [SECTION] Progress modal
void draw_setup_progress_modal(LauncherModel *m, const LauncherTheme &t) {
  const char *kTitle = "Setup progress";
  ImGui::OpenPopup(kTitle);
  ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(480.0f, 0.0f), ImGuiCond_Always);
  if (!ImGui::BeginPopupModal(kTitle, nullptr,
                              ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                  ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings))
    return;
  // Heading priority: the job's own title, then the wizard's custom button label, then "Setup".
  const char *heading = m->job_title[0]                  ? m->job_title
                        : !Empty(m->setup_button_label) ? m->setup_button_label
                                                        : "Setup";
  ImGui::TextColored(Col(t, kThemeAccent), "%s", heading);
  Wrapped(Col(t, kThemeTextDim), "Please wait — %s is working. Do not close this window.",
          m->title[0] ? m->title : "this game");
  Spacer(14.0f);
  const char *msg = m->job_status[0] ? m->job_status : "Working…";
  // These tests are case-sensitive. Messages starting with "WARNING", or containing "Do not close"
  // or "DO NOT", are drawn in the warning colour.
  const bool warning = strncmp(msg, "WARNING", 7) == 0 || strstr(msg, "Do not close") || strstr(msg, "DO NOT");
  // Room for two lines of text plus one pixel of tolerance, so a message of exactly two wrapped
  // lines is not cut.
  const float limit = 2.0f * ImGui::GetTextLineHeight() + 1.0f;
  const float wrap = ImGui::GetContentRegionAvail().x;
  // 260 bytes caps the message before fitting; setup_fit_message then trims it to the two-line
  // limit.
  char fitted[260];
  setup_fit_message(msg, wrap, limit, fitted, sizeof(fitted));
  const float top = ImGui::GetCursorPosY();
  Wrapped(Col(t, warning ? kThemeWarn : kThemeAccent), "%s", fitted);
  // The bar below stays put whatever the message's length.
  ImGui::SetCursorPosY(top + limit);
  Spacer(8.0f);
  // A negative job_fraction falls back to job_phase. The empty overlay string hides the percentage
  // text.
  float fraction = m->job_fraction >= 0.0f ? m->job_fraction : m->job_phase;
  ImGui::ProgressBar(fraction, ImVec2(-1.0f, 14.0f), "");
  if (m->job_result[0]) {
    Spacer(8.0f);
    Wrapped(Col(t, kThemeWarn), "%s", m->job_result);
  }
  ImGui::EndPopup();
}

// [SECTION] Disc-set frame
void draw_setup_disc_frame(LauncherModel *m, const LauncherTheme &t) {
  const int count = launcher_model_disc_count(m);
  const int located = launcher_model_discs_ready_count(m);
  // "N of M located" turns to the good colour only when every disc has a path.
  ImGui::TextColored(Col(t, located == count ? kThemeGood : kThemeWarn), "%d of %d located", located, count);
  ImGui::SameLine();
  ImGui::TextColored(Col(t, kThemeTextDim), "- all discs are required.");
  ImGui::SameLine();
  ImGui::TextColored(Col(t, kThemeTextDim), "(?)");
  if (ImGui::IsItemHovered()) {
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(32.0f * ImGui::GetFontSize());
    ImGui::Text("pellomar games require a .cue + .bin dump of the disc, a .chd compressed dump, or an official "
                "re-release image (.car, e.g. from the Steam Special Edition).\n\nA single-track .bin or .iso cannot "
                "be converted to multitrack. Redump-style dumps are the usual source; you can make your own from the "
                "original disc with redumper (%s).\n\nAlways point Generate at the .cue when one exists.",
                kDiscToolUrl);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
  }
  const ImGuiStyle &style = ImGui::GetStyle();
  // The child is sized for exactly `count` rows plus padding, which is why scrolling is switched
  // off. Two discs give two frame heights with spacing plus twice the vertical window padding.
  float height = (float)count * ImGui::GetFrameHeightWithSpacing() + 2.0f * style.WindowPadding.y;
  static const char *const kDiscPatterns[] = {"*.cue", "*.bin", "*.img", "*.iso", "*.car", "*.chd"};
  if (ImGui::BeginChild("##setup_discs", ImVec2(-1.0f, height), ImGuiChildFlags_Borders,
                        ImGuiWindowFlags_NoScrollbar)) {
    for (int i = 0; i < count; i++) {
      // Each row pushes its index as an ID, so every row's "Browse" button gets a distinct ImGui
      // ID.
      ImGui::PushID(i);
      const char *label = launcher_model_disc_label(m, i);
      // The right edge is taken before the label moves the cursor, so the button can be
      // right-aligned at right − 88.
      const float right = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x;
      ImGui::AlignTextToFramePadding();
      ImGui::TextColored(Col(t, kThemeText), "%s", label);
      ImGui::SameLine(72.0f);
      // The path column leaves room for the 88-px button and a 12-px gap; elide_left is given the
      // remaining width.
      float avail = ImGui::GetContentRegionAvail().x - 88.0f - 12.0f;
      char shown[260];
      if (launcher_model_disc_ready(m, i)) {
        const char *path = launcher_model_disc_path(m, i);
        elide_left(path, avail, shown, sizeof(shown));
        ImGui::TextColored(Col(t, kThemeText), "%s", shown);
        if (ImGui::IsItemHovered())
          ImGui::SetTooltip("%s", path);
      } else {
        const char *suggested = launcher_model_disc_suggested_name(m, i);
        elide_left(!Empty(suggested) ? suggested : "(not selected)", avail, shown, sizeof(shown));
        ImGui::TextColored(Col(t, kThemeTextDim), "%s", shown);
        if (!Empty(suggested) && ImGui::IsItemHovered())
          ImGui::SetTooltip("Look for a file named:\n%s", suggested);
      }
      ImGui::SameLine(right - 88.0f);
      if (ImGui::Button("Browse", ImVec2(88.0f, 0.0f))) {
        char title[128];
        snprintf(title, sizeof(title), "Select %s (.cue/.bin/.car/.chd)", label);
        // The count 6 must match the number of entries in kDiscPatterns.
        request_disc_slot_picker(m, i, title, kDiscPatterns, 6, "Disc image (.cue .bin .img .iso .car .chd)", true);
      }
      ImGui::PopID();
    }
  }
  ImGui::EndChild();
  // The search is disabled when no disc is located, since there is nothing to look next to, and
  // when all discs are located.
  bool none = located == 0, all = located == count;
  ImGui::BeginDisabled(none || all);
  bool find = ImGui::Button("Find other discs", ImVec2(150.0f, 28.0f));
  ImGui::EndDisabled();
  if (none)
    TooltipIfHovered("Pick one disc first, then this looks for the rest.");
  if (find) {
    // The outcome goes into job_status, so it shows through JobLines under the rows rather than in
    // a separate message.
    int found = launcher_model_autofill_sibling_discs(m);
    if (found > 0)
      snprintf(m->job_status, sizeof(m->job_status), "Located %d more disc image(s).", found);
    else
      snprintf(m->job_status, sizeof(m->job_status), "%s",
               "No sibling disc images found next to the one you picked -- browse for them.");
  }
}
