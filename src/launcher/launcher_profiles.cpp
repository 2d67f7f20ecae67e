// The constant console profiles and the launcher themes.
#include <cstring>

#include "launcher/launcher_model.h"
#include "launcher/launcher_settings.h"

namespace {

const LauncherPadButton kSnesPadButtons[12] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"X", 6},  {"Y", 7},    {"L", 8},    {"R", 9},     {"Start", 10}, {"Select", 11}};
const LauncherPadButton kPsxPadButtons[24] = {
    {"Up", 0},         {"Down", 1},          {"Left", 2},          {"Right", 3},          {"Cross", 4},
    {"Circle", 5},     {"Square", 6},        {"Triangle", 7},      {"L1", 8},             {"R1", 9},
    {"L2", 10},        {"R2", 11},           {"L3", 12},           {"R3", 13},            {"Start", 14},
    {"Select", 15},    {"Left Stick Up", 16}, {"Left Stick Down", 17}, {"Left Stick Left", 18},
    {"Left Stick Right", 19}, {"Right Stick Up", 20}, {"Right Stick Down", 21}, {"Right Stick Left", 22},
    {"Right Stick Right", 23}};
const LauncherPadButton kN64PadButtons[18] = {
    {"Up", 0},      {"Down", 1},       {"Left", 2},        {"Right", 3},        {"A", 4},          {"B", 5},
    {"Z", 6},       {"L", 7},          {"R", 8},           {"Start", 9},        {"C-Up", 10},      {"C-Down", 11},
    {"C-Left", 12}, {"C-Right", 13},   {"Stick Up", 14},   {"Stick Down", 15},  {"Stick Left", 16}, {"Stick Right", 17}};
const LauncherPadButton kGenesisPadButtons[12] = {
    {"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},      {"B", 5},
    {"C", 6},  {"X", 7},    {"Y", 8},    {"Z", 9},     {"Start", 10}, {"Mode", 11}};
const LauncherPadButton kGbaPadButtons[10] = {{"Up", 0}, {"Down", 1}, {"Left", 2}, {"Right", 3}, {"A", 4},
                                              {"B", 5},  {"L", 6},    {"R", 7},    {"Start", 8}, {"Select", 9}};
const LauncherPadButton kEightPadButtons[8] = {{"Up", 0}, {"Down", 1}, {"Left", 2},  {"Right", 3},
                                               {"A", 4},  {"B", 5},    {"Start", 6}, {"Select", 7}};

const LauncherPadMode kGenesisPadModes[2] = {{1, {0, 0, 0}, 8, 0}, {2, {0, 0, 0}, 12, 0}};

const int32_t kSnesGamepadBindOrder[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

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
const char *const kPanelsController[] = {"controller_config", nullptr};

const char *const kSnesPatterns[] = {"*.sfc", "*.smc", "*.fig", "*.swc"};
const char *const kPsxPatterns[] = {"*.cue", "*.bin", "*.car", "*.sbi", "*.chd"};
const char *const kN64Patterns[] = {"*.z64", "*.n64", "*.v64"};
const char *const kGenesisPatterns[] = {"*.bin", "*.md", "*.gen", "*.smd"};
const char *const kGbaPatterns[] = {"*.gba", "*.agb", "*.bin"};
const char *const kNesPatterns[] = {"*.nes"};
const char *const kGbPatterns[] = {"*.gb", "*.gbc", "*.sgb"};
const char *const kNdsPatterns[] = {"*.nds", "*.srl"};

const char *const kGbaScreenKindNames[5] = {"Raw", "LCD", "Backlit", "Washed", "Vivid"};
const char *const kGbScreenKindNames[7] = {"Raw", "DMG Green", "Pocket", "Light", "LCD", "Backlit", "Vivid"};
const char *const kNesRendererLabels[2] = {"Software", "OpenGL"};

// Feature words by their order from 1, with their value.
struct Word {
  int index;
  uint32_t value;
};
template <size_t N>
constexpr LauncherSystemProfile WithFeatures(LauncherSystemProfile p, const Word (&words)[N]) {
  for (const Word &w : words) p.features[w.index - 1] = w.value;
  return p;
}

constexpr Word kSnesWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
constexpr Word kPsxWords[] = {{1, 2},  {2, 2},  {6, 1},  {9, 1},  {10, 1}, {11, 1}, {12, 1}, {13, 1},
                              {14, 1}, {15, 1}, {16, 1}, {17, 1}, {18, 1}, {19, 1}, {20, 1}, {22, 1}, {23, 1}};
constexpr Word kN64Words[] = {{1, 1}, {2, 1}, {6, 1}, {8, 1}, {9, 1}, {10, 1}, {15, 1}};
constexpr Word kGenesisWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {21, 1}};
constexpr Word kGbaWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {11, 1}, {19, 1}};
constexpr Word kNesWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}};
constexpr Word kGbWords[] = {{1, 1}, {2, 1}, {5, 1}, {6, 1}, {7, 1}};
constexpr Word kNdsWords[] = {{5, 1}, {6, 1}, {10, 1}, {15, 1}, {19, 1}};
constexpr Word kSmallWords[] = {{5, 1}, {7, 1}};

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

LauncherSystemProfile MakeSmall(const char *key, const char *name) {
  LauncherSystemProfile p = Base(key, name, nullptr, "ROM", kSnesPadButtons, 12, "pad.tga", 2);
  p.hotkey_mask = 0x7ff;
  p.panels_settings = kSettingsSnes;
  return WithFeatures(p, kSmallWords);
}

}  // namespace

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

namespace {

struct ThemeRow {
  float rgb[13][3];
  int32_t flag;
};

const ThemeRow kThemes[9] = {
    // default
    {{{.039f, .051f, .086f}, {.071f, .090f, .145f}, {.078f, .102f, .157f}, {.125f, .165f, .243f}, {.106f, .137f, .208f},
      {.145f, .188f, .278f}, {.169f, .208f, .314f}, {.604f, .361f, 1}, {.431f, .247f, .812f}, {1, 1, 1},
      {.604f, .361f, 1}, {.925f, .933f, .965f}, {.529f, .565f, .659f}}, 1},
    // PlayStation
    {{{.039f, .047f, .078f}, {.063f, .078f, .122f}, {.071f, .094f, .149f}, {.110f, .153f, .251f}, {.086f, .114f, .180f},
      {.129f, .176f, .271f}, {.157f, .196f, .282f}, {.180f, .490f, 1}, {.102f, .353f, .839f}, {1, 1, 1},
      {.180f, .490f, 1}, {.910f, .925f, .961f}, {.494f, .541f, .639f}}, 0},
    // Game Boy Advance
    {{{.047f, .043f, .090f}, {.082f, .075f, .145f}, {.094f, .086f, .165f}, {.145f, .133f, .247f}, {.118f, .110f, .200f},
      {.161f, .149f, .271f}, {.204f, .188f, .325f}, {.463f, .427f, .945f}, {.325f, .290f, .741f}, {1, 1, 1},
      {.463f, .427f, .945f}, {.922f, .918f, .957f}, {.525f, .510f, .647f}}, 0},
    // Nintendo DS
    {{{.035f, .043f, .055f}, {.059f, .071f, .086f}, {.075f, .086f, .102f}, {.114f, .133f, .157f}, {.094f, .110f, .129f},
      {.133f, .165f, .192f}, {.204f, .235f, .267f}, {.078f, .788f, .886f}, {.047f, .553f, .667f}, {.020f, .043f, .055f},
      {.329f, .573f, .929f}, {.925f, .941f, .957f}, {.557f, .596f, .639f}}, 0},
    // N64
    {{{.075f, .078f, .086f}, {.106f, .110f, .122f}, {.098f, .102f, .114f}, {.145f, .153f, .169f}, {.125f, .129f, .145f},
      {.176f, .184f, .204f}, {.204f, .212f, .235f}, {.878f, .227f, .184f}, {.686f, .145f, .114f}, {1, 1, 1},
      {.204f, .451f, .878f}, {.929f, .933f, .945f}, {.541f, .557f, .596f}}, 0},
    // NES
    {{{.051f, .055f, .063f}, {.086f, .094f, .106f}, {.098f, .106f, .118f}, {.149f, .161f, .180f}, {.125f, .137f, .153f},
      {.173f, .188f, .212f}, {.200f, .216f, .239f}, {.898f, .196f, .153f}, {.659f, .118f, .090f}, {1, 1, 1},
      {.898f, .196f, .153f}, {.925f, .925f, .933f}, {.541f, .557f, .588f}}, 1},
    // Genesis
    {{{.035f, .047f, .075f}, {.059f, .082f, .129f}, {.067f, .094f, .149f}, {.106f, .153f, .235f}, {.082f, .114f, .176f},
      {.122f, .173f, .263f}, {.149f, .204f, .298f}, {.090f, .635f, .902f}, {.055f, .451f, .702f}, {1, 1, 1},
      {.090f, .635f, .902f}, {.914f, .929f, .961f}, {.498f, .545f, .643f}}, 1},
    // Game Boy Color
    {{{.055f, .039f, .063f}, {.090f, .063f, .102f}, {.102f, .071f, .114f}, {.157f, .106f, .176f}, {.129f, .090f, .145f},
      {.180f, .125f, .204f}, {.235f, .161f, .263f}, {.859f, .239f, .616f}, {.643f, .157f, .451f}, {1, 1, 1},
      {.604f, .361f, 1}, {.937f, .918f, .945f}, {.596f, .541f, .620f}}, 0},
    // Game Boy
    {{{.043f, .055f, .031f}, {.071f, .090f, .051f}, {.082f, .102f, .059f}, {.122f, .153f, .086f}, {.098f, .125f, .071f},
      {.141f, .176f, .098f}, {.180f, .220f, .125f}, {.545f, .675f, .059f}, {.376f, .510f, .098f}, {.043f, .055f, .031f},
      {.604f, .361f, 1}, {.914f, .929f, .878f}, {.545f, .573f, .475f}}, 0},
};

int Lower(char c) { return c >= 'A' && c <= 'Z' ? c + 32 : (unsigned char)c; }

int ThemeIndex(const char *key) {
  if (!key || !key[0])
    return 0;
  int a = Lower(key[0]), b = key[0] ? Lower(key[1]) : 0, c = b ? Lower(key[2]) : 0;
  if (a == 'p' && b == 's') return 1;
  if (a == 'g' && b == 'b' && c == 'a') return 2;
  if (a == 'n' && b == 'd' && c == 's') return 3;
  if (a == 'n' && b == '6' && c == '4') return 4;
  if (a == 'n' && b == 'e' && c == 's') return 5;
  if (a == 'g' && b == 'b' && c == 'c') return 7;
  if (a == 'g' && b == 'e') return 6;
  if (a == 'g' && b == 'b') return 8;
  return 0;
}

}  // namespace

LauncherTheme launcher_theme_for_key(const char *key) {
  static const float kShared[4][4] = {{.275f, .89f, .608f, 1}, {.961f, .698f, .235f, 1}, {.22f, .882f, .902f, 1},
                                      {0, 0, 0, .18f}};
  static const float kMetrics[11] = {4, 8, 16, 24, 6, 14, 44, 18, 34, 13, 2.5f};
  const ThemeRow &row = kThemes[ThemeIndex(key)];
  LauncherTheme t{};
  for (int i = 0; i < 13; i++) t.colors[i] = {row.rgb[i][0], row.rgb[i][1], row.rgb[i][2], 1};
  for (int i = 0; i < 4; i++) t.colors[13 + i] = {kShared[i][0], kShared[i][1], kShared[i][2], kShared[i][3]};
  memcpy(t.metrics, kMetrics, sizeof(kMetrics));
  t.flag = row.flag;
  return t;
}
