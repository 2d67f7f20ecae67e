// The constant console profiles and the launcher themes.
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"

namespace {

// Each entry pairs a shown name with its row index, 0 to count-1 in table order; the NDS and small
// profiles reuse this table.
const LauncherPadButton kSnesPadButtons[12] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
// In the PlayStation binding store's row order (psx_binds_store.cpp): the
// names are what the binding tables show for each stored row.
const LauncherPadButton kPsxPadButtons[24] = {
    {"Up", 0},          {"Down", 1},          {"Left", 2},           {"Right", 3},          {"Triangle", 4},
    {"Circle", 5},      {"Cross", 6},         {"Square", 7},         {"L1", 8},             {"L2", 9},
    {"R1", 10},         {"R2", 11},           {"L3", 12},            {"R3", 13},            {"Start", 14},
    {"Select", 15},     {"L-Stick Up", 16},   {"L-Stick Down", 17},  {"L-Stick Left", 18},  {"L-Stick Right", 19},
    {"R-Stick Up", 20}, {"R-Stick Down", 21}, {"R-Stick Left", 22},  {"R-Stick Right", 23}};
// Rows 10 to 13 are the C buttons and 14 to 17 the stick directions, 18 rows in all to match
// pad_button_count 18.
const LauncherPadButton kN64PadButtons[18] = {
    {"Up", 0},      {"Down", 1},       {"Left", 2},        {"Right", 3},        {"A", 4},          {"B", 5},
    {"Z", 6},       {"L", 7},          {"R", 8},           {"Start", 9},        {"C-Up", 10},      {"C-Down", 11},
    {"C-Left", 12}, {"C-Right", 13},   {"Stick Up", 14},   {"Stick Down", 15},  {"Stick Left", 16}, {"Stick Right", 17}};
// Same 12-row size as the SNES table, with C, X, Y, Z and Mode in place of X, Y, L, R and Select.
const LauncherPadButton kGenesisPadButtons[12] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"C", 6},  {"X", 7},    {"Y", 8},    {"Z", 9},     {"Start", 10}, {"Mode", 11}};
const LauncherPadButton kGbaPadButtons[10] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                              {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
// Shared by the NES, Game Boy and Game Boy Color profiles, each passing a count of 8.
const LauncherPadButton kEightPadButtons[8] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                               {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};

// Only the Genesis profile uses these, with pad_mode_count 2 kept equal to the array size.
const LauncherPadMode kGenesisPadModes[2] = {{1, {0, 0, 0}, 8, 0}, {2, {0, 0, 0}, 12, 0}};

// An identity order for rows 0 to 11; only the SNES profile sets bind_order, the others keep the
// null that Base leaves.
const int32_t kSnesGamepadBindOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// Panel and settings lists end in nullptr, so their users stop at the terminator rather than at a
// count.
const char *const kPanelsGame[] = {"game", "controller", nullptr};
const char *const kPanelsPsx[] = {"game", "controller", "save", nullptr};
const char *const kPanelsN64[] = {"game", "controller", "tpak", nullptr};
const char *const kPanelsNds[] = {"game", "controller", "identity", nullptr};
const char *const kSettingsSnes[] = {"video", "audio", "hotkeys", nullptr};
const char *const kSettingsPsx[] = {"video", "audio", "input", "system", "hotkeys", nullptr};
const char *const kSettingsVideoAudio[] = {"video", "audio", nullptr};
const char *const kSettingsGba[] = {"video", "audio", "system", "solar", "hotkeys", nullptr};
const char *const kSettingsNes[] = {"video", "audio", "system", nullptr};
const char *const kSettingsNds[] = {"video", "audio", "input", nullptr};
// Base gives this controller panel list to every profile, and none of the builders replaces it.
const char *const kPanelsController[] = {"controller_config", nullptr};

// Pattern arrays have no terminator, so each profile's rom_pattern_count must equal its array
// size, such as 5 for kPsxPatterns. "*.bin" appears in the PSX, Genesis and GBA lists.
const char *const kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char *const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char *const kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
const char *const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char *const kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
const char *const kNesPatterns[] = {"*.nes"};
const char *const kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
const char *const kNdsPatterns[] = {"*.nds", "*.srl"};

// Paired with screen_kind_count 5 in the GBA profile and 7 in both Game Boy profiles.
const char *const kGbaScreenKindNames[5] = {"Raw", "LCD", "Backlit", "Washed", "Vivid"};
const char *const kGbScreenKindNames[7] = {"Raw", "DMG Green", "Pocket", "Light", "LCD", "Backlit", "Vivid"};
const char *const kNesRendererLabels[2] = {"Software", "OpenGL"};

// Feature words by their order from 1, with their value.
struct Word {
  // Counts from 1: WithFeatures stores the value at features[index - 1].
  int index;
  uint32_t value;
};
// Works on a copy and returns it: each word writes its value at index - 1, so {5, 1} sets
// features[4] to 1, and features not listed keep the 0 from Base. Each index must lie between 1
// and the size of features.
template <size_t N>
constexpr LauncherSystemProfile WithFeatures(LauncherSystemProfile p, const Word (&words)[N]) {
  for (const Word &w : words) p.features[w.index - 1] = w.value;
  return p;
}

constexpr Word kSnesWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
// The PSX set is the only one that stores 2, in words 1 and 2; every other set stores 1.
constexpr Word kPsxWords[] = {{1, 2},  {2, 2},  {6, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1},
                              {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {22, 1}, {23, 1}};
constexpr Word kN64Words[] = {{1, 1}, {2, 1}, {6, 1}, {8, 1}, {9, 1}, {10, 1}, {15, 1}};
constexpr Word kGenesisWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {21, 1}};
constexpr Word kGbaWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {11, 1}, {19, 1}};
constexpr Word kNesWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
constexpr Word kGbWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}};
// The NDS and small sets leave words 1 and 2 at 0, unlike the other consoles.
constexpr Word kNdsWords[] = {{5, 1}, {6, 1}, {10, 1}, {15, 1}, {19, 1}};
constexpr Word kSmallWords[] = {{5, 1}, {7, 1}};

// Value-initialises the profile, so every field a builder leaves out is null, 0 or false. It also
// sets the default dashboard and controller panels, which builders such as MakePsx, MakeN64 and
// MakeNds replace.
LauncherSystemProfile Base(const char *key, const char *name, const char *asset, const char *media,
                           const LauncherPadButton *buttons, int count, const char *pad_image, int players) {
  LauncherSystemProfile p{};
  p.key = key;
  p.console_name = name;
  p.asset_key = asset;
  p.media_noun = media;
  p.pad_buttons = buttons;
  p.pad_button_count = count;
  p.pad_image = pad_image;
  p.max_players = players;
  p.panels_dashboard = kPanelsGame;
  p.panels_controller = kPanelsController;
  return p;
}

// The SNES profile has a null asset_key and is the only one with bind_order, bind_rows_a 3 and
// bind_rows_b 4.
LauncherSystemProfile MakeSnes() {
  LauncherSystemProfile p = Base("snes", "SUPER NINTENDO", nullptr, "ROM", kSnesPadButtons, 12, "pad.tga", 2);
  p.pad_flag = 1;
  p.pad_mode_flag = 1;
  p.bind_order = kSnesGamepadBindOrder;
  p.bind_rows_a = 3;
  p.bind_rows_b = 4;
  p.hotkey_mask = 0xc7ff;
  p.panels_settings = kSettingsSnes;
  p.rom_patterns = kSnesPatterns;
  p.rom_pattern_count = 4;
  p.rom_picker_label = "SNES ROM (.sfc .smc .fig .swc)";
  return WithFeatures(p, kSnesWords);
}

// Up to 8 players, separate analog and digital pad images, and a dashboard with a save panel;
// pad_mode_flag is left at 0.
LauncherSystemProfile MakePsx() {
  LauncherSystemProfile p = Base("psx", "PLAYSTATION", "psx", "Disc", kPsxPadButtons, 24, "pad.tga", 8);
  p.pad_image_analog = "pad_analog.tga";
  p.pad_image_digital = "pad_digital.tga";
  p.max_players_flag = 1;
  p.pad_flag = 2;
  p.hotkey_mask = 0x2c391;
  p.panels_dashboard = kPanelsPsx;
  p.panels_settings = kSettingsPsx;
  p.rom_patterns = kPsxPatterns;
  p.rom_pattern_count = 5;
  p.rom_picker_label = "PlayStation disc / SBI (.cue/.bin/.car/.sbi/.chd)";
  p.brand_image = "brand_psx.tga";
  return WithFeatures(p, kPsxWords);
}

// Sets paks_follow_players, and its dashboard adds the tpak panel.
LauncherSystemProfile MakeN64() {
  LauncherSystemProfile p = Base("n64", "NINTENDO 64", "n64", "ROM", kN64PadButtons, 18, "pad_n64.tga", 4);
  p.pad_flag = 1;
  p.pad_mode_flag = 1;
  p.bind_rows_a = 3;
  p.bind_rows_b = 6;
  p.paks_follow_players = 1;
  p.panels_dashboard = kPanelsN64;
  p.panels_settings = kSettingsVideoAudio;
  p.rom_patterns = kN64Patterns;
  p.rom_pattern_count = 3;
  p.rom_picker_label = "N64 ROM (.z64 .n64 .v64)";
  p.wordmark_image = "wordmark_n64.tga";
  return WithFeatures(p, kN64Words);
}

LauncherSystemProfile MakeGenesis() {
  LauncherSystemProfile p =
      Base("genesis", "SEGA GENESIS", "genesis", "ROM", kGenesisPadButtons, 12, "pad_genesis.tga", 4);
  p.max_players_flag = 1;
  p.pad_flag = 1;
  p.pad_modes = kGenesisPadModes;
  p.pad_mode_count = 2;
  p.pad_mode_flag = 1;
  p.panels_settings = kSettingsVideoAudio;
  p.rom_patterns = kGenesisPatterns;
  p.rom_pattern_count = 4;
  p.rom_picker_label = "Sega Genesis ROM (.bin/.md/.gen/.smd)";
  p.brand_image = "brand_genesis.tga";
  return WithFeatures(p, kGenesisWords);
}

// A single-player profile whose settings add system and solar pages and whose screen kinds come
// from the 5-name table.
LauncherSystemProfile MakeGba() {
  LauncherSystemProfile p = Base("gba", "GAME BOY ADVANCE", "gba", "ROM", kGbaPadButtons, 10, "pad_gba.tga", 1);
  p.hotkey_mask = 0x3f5;
  p.panels_settings = kSettingsGba;
  p.screen_kinds = kGbaScreenKindNames;
  p.screen_kind_count = 5;
  p.rom_patterns = kGbaPatterns;
  p.rom_pattern_count = 3;
  p.rom_picker_label = "Game Boy Advance ROM (.gba)";
  return WithFeatures(p, kGbaWords);
}

// The NES profile is the only one with renderer labels, and one of two with fixed_sample_rate.
LauncherSystemProfile MakeNes() {
  LauncherSystemProfile p =
      Base("nes", "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM", kEightPadButtons, 8, "pad_nes.tga", 4);
  p.panels_settings = kSettingsNes;
  p.rom_patterns = kNesPatterns;
  p.rom_pattern_count = 1;
  p.rom_picker_label = "NES ROM (.nes)";
  p.renderer_labels = kNesRendererLabels;
  p.fixed_sample_rate = 1;
  p.brand_image = "brand_nes.tga";
  return WithFeatures(p, kNesWords);
}

// One builder for two profiles: color picks the key, name, asset, pad image, label and brand
// image. Both share kGbPatterns, so either filter accepts .gb, .gbc and .sgb.
LauncherSystemProfile MakeGameBoy(bool color) {
  LauncherSystemProfile p = Base(color ? "gbc" : "gb", color ? "GAME BOY COLOR" : "GAME BOY", color ? "gbc" : "gb",
                                 "ROM", kEightPadButtons, 8, color ? "pad_gbc.tga" : "pad_gb.tga", 1);
  p.pad_flag = 2;
  p.panels_settings = kSettingsVideoAudio;
  p.screen_kinds = kGbScreenKindNames;
  p.screen_kind_count = 7;
  p.rom_patterns = kGbPatterns;
  p.rom_pattern_count = 3;
  p.rom_picker_label = color ? "Game Boy Color ROM (.gbc/.gb)" : "Game Boy ROM (.gb/.gbc)";
  p.brand_image = color ? "brand_gbc.tga" : "brand_gb.tga";
  return WithFeatures(p, kGbWords);
}

LauncherSystemProfile MakeNds() {
  LauncherSystemProfile p = Base("nds", "NINTENDO DS", "nds", "ROM", kSnesPadButtons, 12, "pad_nds.tga", 1);
  p.panels_dashboard = kPanelsNds;
  p.panels_settings = kSettingsNds;
  p.rom_patterns = kNdsPatterns;
  p.rom_pattern_count = 2;
  p.rom_picker_label = "Nintendo DS ROM (.nds .srl)";
  p.fixed_sample_rate = 1;
  p.brand_image = "brand_nds.tga";
  return WithFeatures(p, kNdsWords);
}

// Key and name come from the caller. No rom_patterns are set, so the count stays 0 and there is no
// picker label.
LauncherSystemProfile MakeSmall(const char *key, const char *name) {
  LauncherSystemProfile p = Base(key, name, nullptr, "ROM", kSnesPadButtons, 12, "pad.tga", 2);
  p.hotkey_mask = 0x7ff;
  p.panels_settings = kSettingsSnes;
  return WithFeatures(p, kSmallWords);
}

}  // namespace

// These are built by ordinary function calls during dynamic initialisation at startup, so code
// running in other files' static initialisers must not rely on them yet.
const LauncherSystemProfile kSystemProfileSnes = MakeSnes();
const LauncherSystemProfile kSystemProfilePsx = MakePsx();
const LauncherSystemProfile kSystemProfileN64 = MakeN64();
const LauncherSystemProfile kSystemProfileGenesis = MakeGenesis();
const LauncherSystemProfile kSystemProfileGba = MakeGba();
const LauncherSystemProfile kSystemProfileNes = MakeNes();
const LauncherSystemProfile kSystemProfileGbc = MakeGameBoy(true);
const LauncherSystemProfile kSystemProfileGb = MakeGameBoy(false);
const LauncherSystemProfile kSystemProfileNds = MakeNds();
const LauncherSystemProfile kSystemProfile_smsgg = MakeSmall("smsgg", "MASTER SYSTEM");
const LauncherSystemProfile kSystemProfile_vb = MakeSmall("vb", "VIRTUAL BOY");

// Scans the table in order and returns the first entry whose name equal() matches; a null or
// unknown name gives nullptr. Several aliases share one profile: "NINTENDO", "FAMICOM" and
// "FAMICOM DISK SYSTEM" all give the NES profile.
const LauncherSystemProfile *launcher_profile_for_console(const char *name) {
  struct Entry {
    const char *name;
    const LauncherSystemProfile *profile;
  };
  static const Entry kEntries[] = {
      {"GENESIS", &kSystemProfileGenesis},         {"SEGA GENESIS", &kSystemProfileGenesis},
      {"GAME BOY ADVANCE", &kSystemProfileGba},    {"NINTENDO 64", &kSystemProfileN64},
      {"PLAYSTATION", &kSystemProfilePsx},         {"SUPER NINTENDO", &kSystemProfileSnes},
      {"NINTENDO ENTERTAINMENT SYSTEM", &kSystemProfileNes}, {"NINTENDO", &kSystemProfileNes},
      {"FAMICOM", &kSystemProfileNes},             {"FAMICOM DISK SYSTEM", &kSystemProfileNes},
      {"GAME BOY COLOR", &kSystemProfileGbc},      {"GAME BOY", &kSystemProfileGb},
      {"NINTENDO DS", &kSystemProfileNds},         {"MASTER SYSTEM", &kSystemProfile_smsgg},
      {"VIRTUAL BOY", &kSystemProfile_vb},
  };
  if (!name)
    return nullptr;
  for (const Entry &e : kEntries)
    if (equal(e.name, name))
      return e.profile;
  return nullptr;
}

// [SECTION] Themes

// The launcher window's theme key follows the same rule as the menu's theme
// name, so both take their colours from one table.
LauncherTheme launcher_theme_for_key(const char *key) { return launcher_theme_by_name(key); }
