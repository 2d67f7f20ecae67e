// The launcher's front end: Dear ImGui on the launcher window, its textures
// and fonts, and the loop that routes events to Dear ImGui or to the binding
// capture, draws the main window (or "Preparing game" while a mod commit
// job runs), lets the mod preparation work while idle, and steps the
// scripted test driver.
#include "launcher/launcher_imgui/launcher_backend.h"

#include <SDL3/SDL.h>
#include <SDL3/SDL_opengl.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_impl_sdl3.h>
#include <imgui_internal.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_debug.h"
#include "launcher/launcher_emoji.h"
#include "launcher/launcher_image.h"
#include "launcher/launcher_imgui/launcher_screens.h"
#include "launcher/launcher_input.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_netplay_ports.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_services.h"
#include "launcher/launcher_window.h"
#include "platform/platform_file.h"
#include "platform/switches.h"

namespace {

// Glyph ranges are zero-terminated lists of inclusive first/last code point pairs, the form Dear
// ImGui expects. The symbol and emoji lists are given only to fonts merged into the main one.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0, 0x25FF,
                                 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};
const ImWchar kEmojiRanges[] = {0x1F300, 0x1F5FF, 0x1F600, 0x1F64F, 0x1F680, 0x1F6FF, 0x1F900, 0x1F9FF, 0};

// An empty path makes AddFont skip that font without any message.
struct FontPaths {
  std::string main, japanese, symbols, emoji;
};

// State that outlives a Dear ImGui context. The two flags make the font line and the emoji-backend
// line print once per process, and font_paths is what every font rebuild reads.
struct {
  bool logged = false;
  bool font_logged = false;
  FontPaths font_paths;
} s_backend;

// A font file is a few megabytes; the largest colour-glyph fonts stay well
// below this.
constexpr size_t kFontMaxBytes = 32u << 20;

// Clamps the edited player into 0..7 so it can index the per-player arrays; -1 gives 0 and 9 gives
// 7.
int Player(const LauncherModel *m) { return m->edit_player < 0 ? 0 : m->edit_player > 7 ? 7 : m->edit_player; }

bool ProfileIs(const LauncherModel *m, const char *key) {
  return m->profile && m->profile->key && !strcmp(m->profile->key, key);
}

// Key slots per binding row: two for the consoles with alternate keys.
int BindSlots(const LauncherModel *m) {
  return ProfileIs(m, "psx") || ProfileIs(m, "gb") || ProfileIs(m, "gbc") ? 2 : 1;
}

// The assist capture refuses the pad's Select alone: on its own it is the
// modifier the single-button shortcuts are held with.
bool IsSelectButton(int button) { return button == SDL_GAMEPAD_BUTTON_BACK; }

// Each pass clears the lowest set bit, so the loop runs once per set bit; 0b1011 takes three
// passes and returns 3.
int BitCount(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1)
    n++;
  return n;
}

// A capture step is done: the next row of map-all, else the end.
void FinishCapture(LauncherModel *m) {
  if (m->map_all)
    launcher_model_map_all_advance(m);
  else
    launcher_model_cancel_capture(m);
}

// The pad whose events a player's pad capture takes (0: none known).
uint32_t CountingPad(const LauncherModel *m) {
  // When no live instance is recorded, the player's source is 2 and a GUID is saved, the first
  // polled pad with that GUID is used. Otherwise the recorded instance is returned, which may be
  // 0.
  int p = Player(m);
  uint32_t inst = (uint32_t)m->pad_instance[p];
  if (inst == 0 && m->settings.SourceP[p] == 2 && m->settings.GuidP[p][0]) {
    for (int i = 0; i < g_screens.pad_count && i < 8; i++)
      if (!strcmp(g_screens.pads[i].guid, m->settings.GuidP[p]))
        return g_screens.pads[i].instance_id;
  }
  return inst;
}

// Runs for Backspace during a binding capture. It writes an empty binding with the setter that
// fits the capture kind: assist pad, assist key, single-slot key, N64 field or slotted key. It
// then moves on as a completed capture would, so map-all advances to its next row.
void ClearBinding(LauncherModel *m) {
  int p = Player(m);
  if (m->capture_pad) {
    if (m->capture_assist)
      launcher_model_set_captured_pad(m, 0);
    else
      launcher_binds_set_pad_button(m, p + 1, m->capture_row, 0, 0, 0);
  } else if (m->capture_assist) {
    launcher_model_set_captured_key(m, 0);
  } else if (BindSlots(m) < 2) {
    launcher_binds_set_button(m, p + 1, m->capture_row, 0);
  } else if (ProfileIs(m, "n64")) {
    launcher_binds_set_field(m, p + 1, m->capture_row, m->capture_slot, 0, -1);
  } else {
    launcher_binds_set_button_slot(m, p + 1, m->capture_row, m->capture_slot, 0);
  }
  FinishCapture(m);
}

void AssistPadEvent(LauncherModel *m, const SDL_Event *e) {
  if (!m->keeps_bindings)
    return;
  int code = 0;
  // An axis counts only past ±20000 of SDL's 16-bit range. It is stored as 100 + 2 × axis +
  // direction, so axis 2 pushed positive gives 105.
  if (e->type == SDL_EVENT_GAMEPAD_AXIS_MOTION) {
    int v = e->gaxis.value;
    if (v < 20000 && v > -20000)
      return;
    code = 100 + 2 * e->gaxis.axis + (v > 0 ? 1 : 0);
  } else if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
    int button = e->gbutton.button;
    // Takes the held buttons as the input layer reports them, plus this one in case it is not
    // counted yet. Two or more set bits make a chord stored as mask + 1000: buttons 0 and 1
    // together give 3 + 1000 = 1003.
    uint32_t mask = launcher_input_gamepad_button_mask(e->gbutton.which);
    if (button < 32)
      mask |= 1u << button;
    if (BitCount(mask) >= 2)
      code = (int)mask + 1000;
    else if (IsSelectButton(button))
      return;
    else
      code = launcher_model_assist_pad_button_capture_binding(m, m->capture_row, button);
  } else {
    return;
  }
  launcher_model_set_captured_pad(m, code);
  // An assist capture ends after one input even during map-all; it does not go through
  // FinishCapture.
  launcher_model_cancel_capture(m);
}

void PlayerPadEvent(LauncherModel *m, const SDL_Event *e) {
  bool axis = e->type == SDL_EVENT_GAMEPAD_AXIS_MOTION;
  bool down = e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN, up = e->type == SDL_EVENT_GAMEPAD_BUTTON_UP;
  if (!axis && !down && !up)
    return;
  uint32_t which = axis ? e->gaxis.which : e->gbutton.which;
  bool psx = ProfileIs(m, "psx");
  uint32_t counting = CountingPad(m);
  // PlayStation and N64 captures need a known pad; other profiles take any pad's event when no pad
  // is known.
  if (counting == 0 && (psx || ProfileIs(m, "n64")))
    return;
  if (counting != 0 && which != counting)
    return;
  int p = Player(m), row = m->capture_row;
  // Still held from before the capture (the press that started it, or the
  // previous row of a map-all): nothing is taken until the pad rests.
  if (m->capture_started && m->pad_instance[p] != 0) {
    if (launcher_input_gamepad_at_rest(which))
      m->capture_started = false;
    return;
  }
  if (axis) {
    int v = e->gaxis.value;
    if (v < 20000 && v > -20000)
      return;
    // On PlayStation the first four axes are accepted only for rows 16 to 23; other rows ignore
    // stick motion.
    if (psx && e->gaxis.axis < 4 && (row < 16 || row > 23))
      return;
    // The kind argument is 0 for the clear in ClearBinding, 1 for a button and 2 for an axis with
    // sign -1 or 1.
    launcher_binds_set_pad_button(m, p + 1, row, 2, e->gaxis.axis, v > 0 ? 1 : -1);
    FinishCapture(m);
  } else if (down) {
    int button = e->gbutton.button;
    // On PlayStation, rows 0 to 3 take only button row + 11 (row 2 takes 13), which are SDL's
    // D-pad directions, and no other row may take those four buttons.
    if (psx && row >= 0 && row <= 3 && button != row + 11)
      return;
    if (psx && (row < 0 || row > 3) && button >= 11 && button <= 14)
      return;
    launcher_binds_set_pad_button(m, p + 1, row, 1, button, 0);
    FinishCapture(m);
  }
}

void KeyCaptureEvent(LauncherModel *m, const SDL_Event *e) {
  int p = Player(m);
  if (e->type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
    int b = e->button.button;
    // Mouse buttons 1 to 5 bind only on two-slot profiles that offer the mouse, stored as 512 +
    // button, so the right button (3) becomes 515. Any other click is swallowed.
    if (b >= 1 && b <= 5 && BindSlots(m) >= 2 && m->mouse_offered) {
      launcher_binds_set_button_slot(m, p + 1, m->capture_row, m->capture_slot, 512 + b);
      FinishCapture(m);
    }
    return;
  }
  // Key repeats are dropped during map-all, so a held key does not also fill the following rows.
  if (e->type != SDL_EVENT_KEY_DOWN || (e->key.repeat && m->map_all))
    return;
  int sc = (int)e->key.scancode;
  if (m->capture_assist)
    launcher_model_set_captured_key(m, sc);
  else if (BindSlots(m) >= 2 && ProfileIs(m, "n64"))
    launcher_binds_set_field(m, p + 1, m->capture_row, m->capture_slot, 1, sc);
  else if (BindSlots(m) >= 2)
    launcher_binds_set_button_slot(m, p + 1, m->capture_row, m->capture_slot, sc);
  else
    launcher_binds_set_button(m, p + 1, m->capture_row, sc);
  FinishCapture(m);
}

// [SECTION] Fonts and style

void ApplyStyle(const LauncherTheme &t) {
  // Builds a full dark style from scratch and replaces the global one, so each call after a font
  // rebuild resets every style field not set here.
  ImGuiStyle style;
  ImGui::StyleColorsDark(&style);
  float wp = th_metric(t, kThemeWindowPad);
  style.WindowPadding = ImVec2(wp, wp);
  style.FramePadding = ImVec2(th_metric(t, kThemePadX), th_metric(t, kThemePadY));
  style.ItemSpacing = ImVec2(th_metric(t, kThemePadX), th_metric(t, kThemePadY));
  style.WindowRounding = style.ChildRounding = th_metric(t, kThemeWindowRounding);
  style.FrameRounding = style.GrabRounding = th_metric(t, kThemeRounding);
  style.ChildBorderSize = style.FrameBorderSize = 1.0f;
  style.FontSizeBase = th_metric(t, kThemeFontSize);
  ImVec4 *c = style.Colors;
  c[ImGuiCol_Text] = th_color(t, kThemeText);
  c[ImGuiCol_TextDisabled] = th_color(t, kThemeTextDim);
  c[ImGuiCol_WindowBg] = th_color(t, kThemeBg);
  c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = th_color(t, kThemePanel);
  c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = th_color(t, kThemeBorder);
  c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = th_color(t, kThemeFrame);
  c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
      c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = th_color(t, kThemeFrameHover);
  c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = th_color(t, kThemeAccent);
  c[ImGuiCol_TextLink] = th_color(t, kThemeLink);
  c[ImGuiCol_NavCursor] = th_color(t, kThemeFocus);
  ImGui::GetStyle() = style;
}

// Adds a font file as the fonts table says; null when it is not there.
ImFont *AddFont(const std::string &path, float size, float density, const ImWchar *ranges, bool merge, bool snap) {
  if (path.empty())
    return nullptr;
  // Read through the regular-file reader, not the font loader's own fopen,
  // which would wait on a FIFO put in the font's place.
  uint8_t *bytes = nullptr;
  size_t length = 0;
  const PlatformReadStatus status = platform_read_regular_file(path.c_str(), kFontMaxBytes, &bytes, &length);
  if (status != kPlatformReadOk) {
    if (!(status == kPlatformReadCannotOpen && errno == ENOENT))
      fprintf(stderr, "[plx] font %s %s\n", path.c_str(), platform_read_status_text(status, errno));
    return nullptr;
  }
  // The atlas keeps the bytes and frees them with its own allocator.
  void *data = length ? IM_ALLOC(length) : nullptr;
  if (data)
    memcpy(data, bytes, length);
  free(bytes);
  // A zero-length file gives no copy and so no font.
  if (!data)
    return nullptr;
  ImFontConfig cfg;
  cfg.OversampleH = cfg.OversampleV = 2;
  // Also the density the emoji glyphs are added at, so that the frames
  // (which bake at the display's scale) find them.
  cfg.RasterizerDensity = density;
  cfg.MergeMode = merge;
  cfg.PixelSnapH = snap;
  // Named after its file, as a font added from a file is.
  const size_t cut = path.find_last_of("/\\");
  // The basename handles both separator styles: "C:\fonts\a.ttf" and "/fonts/a.ttf" both name the
  // font "a.ttf".
  snprintf(cfg.Name, sizeof(cfg.Name), "%s", path.c_str() + (cut == std::string::npos ? 0 : cut + 1));
  return ImGui::GetIO().Fonts->AddFontFromMemoryTTF(data, (int)length, size, &cfg, ranges);
}

// Renders every sprite again at the new size, within the 8 MiB budget.
void RenderSprites(int px) {
  // Does nothing when the size is unchanged. Otherwise every sprite is cleared first; once the
  // running byte total reaches 0x800000, later sprites stay unrendered and get no glyph.
  if (px == g_screens.emoji_px)
    return;
  g_screens.emoji_px = px;
  g_screens.emoji_sprite_bytes = 0;
  for (EmojiSprite &s : g_screens.emoji_sprites) {
    s.rendered = false;
    s.pixels.clear();
    s.pixels.shrink_to_fit();
    if (g_screens.emoji_sprite_bytes >= 0x800000)
      continue;
    RecompEmojiBitmap bmp;
    memset(&bmp, 0, sizeof(bmp));
    if (!recomp_emoji_render(s.sequence.data(), (int)s.sequence.size(), px, &bmp))
      continue;
    if (bmp.pixels && bmp.width > 0 && bmp.height > 0) {
      s.width = bmp.width;
      s.height = bmp.height;
      s.pixels.resize((size_t)bmp.width * (size_t)bmp.height);
      // The bitmap is copied at 4 bytes per pixel, which is the byte count added to the budget
      // below.
      memcpy(s.pixels.data(), bmp.pixels, s.pixels.size() * 4);
      s.rendered = true;
      g_screens.emoji_sprite_bytes += s.pixels.size() * 4;
    }
    recomp_emoji_free(&bmp);
  }
}

FontPaths FontsIn(const std::string &folder) {
  return FontPaths{folder + "/LatoLatin-Regular.ttf", folder + "/NotoSansJP-Subset.ttf",
                   folder + "/NotoSansSymbols2-Regular.ttf", folder + "/OpenMoji-black-glyf.ttf"};
}

FontPaths ResolveFontPaths() { return FontsIn(asset("assets/fonts")); }

void ApplyScale(const LauncherTheme &t, const FontPaths &paths, float scale) {
  ImGuiIO &io = ImGui::GetIO();
  // A scale of 0 or below is treated as 1.
  float density = scale > 0.0f ? scale : 1.0f;
  float size = th_metric(t, kThemeFontSize);
  // Clearing the atlas drops every font and custom glyph, so all of them are added again in this
  // order: the main font first, then the merged fonts, which need it before them, then the emoji
  // glyphs.
  io.Fonts->Clear();
  ImFont *main = AddFont(paths.main, size, density, kRanges, false, false);
  // Said once: a program that cannot find its assets looks plain and clips
  // its texts, and this line is where that shows.
  if (!s_backend.font_logged) {
    s_backend.font_logged = true;
    if (main)
      fprintf(stderr, "[plx] launcher font: %s\n", paths.main.c_str());
    else
      fprintf(stderr, "[plx] launcher font missing at %s; the built-in font is used\n", paths.main.c_str());
  }
  // Without the main file, the built-in font becomes the base that the other fonts merge into.
  if (!main) {
    ImFontConfig cfg;
    cfg.SizePixels = size;
    cfg.RasterizerDensity = density;
    main = io.Fonts->AddFontDefault(&cfg);
  }
  AddFont(paths.japanese, size, density, io.Fonts->GetGlyphRangesJapanese(), true, false);
  AddFont(paths.symbols, size, density, kSymbolRanges, true, true);
  AddFont(paths.emoji, size, density, kEmojiRanges, true, true);
  g_screens.emoji_font = main;

  RenderSprites((int)std::lround(size));
  bool any = false;
  for (EmojiSprite &s : g_screens.emoji_sprites) {
    s.glyph_id = -1;
    if (!main || !s.rendered)
      continue;
    // Each sprite becomes a glyph of the main font that advances its width plus 1 and is centred
    // vertically. At size 16, a sprite 12 pixels high gets a y offset of (16 − 12) / 2 = 2.
    s.glyph_id = io.Fonts->AddCustomRectFontGlyph(main, (ImWchar)s.codepoint, s.width, s.height,
                                                  (float)s.width + 1.0f, ImVec2(0.0f, (size - (float)s.height) * 0.5f));
    any = any || s.glyph_id >= 0;
  }
  // The dynamic atlas packs at once: the sprites' pixels go straight into
  // their rectangles (the upload of those was queued when they were added).
  if (any && io.Fonts->TexData && io.Fonts->TexData->Format == ImTextureFormat_RGBA32) {
    io.Fonts->TexPixelsUseColors = true;
    for (const EmojiSprite &s : g_screens.emoji_sprites) {
      ImFontAtlasRect r;
      if (s.glyph_id < 0 || !io.Fonts->GetCustomRect(s.glyph_id, &r))
        continue;
      // Rows and columns are clipped to the smaller of the sprite and its rectangle, and each
      // source row is read at the sprite's own width as the stride.
      int rows = s.height < (int)r.h ? s.height : (int)r.h;
      int cols = s.width < (int)r.w ? s.width : (int)r.w;
      for (int y = 0; y < rows; y++)
        memcpy(io.Fonts->TexData->GetPixelsAt(r.x, r.y + y), s.pixels.data() + (size_t)y * (size_t)s.width,
               (size_t)cols * 4);
    }
  }
  // Cleared here, so the loop rebuilds only when the display scale changes or something sets the
  // flag again.
  g_screens.emoji_atlas_dirty = false;
  if (!s_backend.logged) {
    s_backend.logged = true;
    fprintf(stderr, "[plx] color emoji backend: %s; flags: %s\n", recomp_emoji_backend_name(),
            recomp_emoji_flags_available() ? "bundled sheet" : "provider");
  }
  ApplyStyle(t);
}

// [SECTION] Textures

std::string ImageAsset(const char *name) { return asset((std::string("assets/img/") + name).c_str()); }

void LoadTextures(const LauncherModel *m) {
  const LauncherSystemProfile *prof = m->profile;
  // The model's box art path wins when it is set; otherwise the bundled picture is used.
  g_screens.boxart = launcher_texture_load(m->boxart_path[0] ? m->boxart_path : ImageAsset("boxart.tga").c_str());
  std::string pad = ImageAsset(prof && prof->pad_image && prof->pad_image[0] ? prof->pad_image : "pad.tga");
  // A 32-bit TGA carries its own transparency; any other picture is keyed
  // on its corner colour.
  unsigned char head[18];
  size_t got = 0;
  if (FILE *f = platform_open_regular(pad.c_str(), nullptr)) {
    got = fread(head, 1, sizeof(head), f);
    fclose(f);
  }
  // Byte 16 of the 18-byte TGA header is the pixel depth. A shorter read, such as for a missing
  // file, falls to the colour-keyed load with tolerance 24.
  g_screens.pad = got == 18 && head[16] == 32 ? launcher_texture_load(pad.c_str())
                                              : launcher_texture_load_colorkey(pad.c_str(), 24);
  if (prof && prof->pad_image_analog && prof->pad_image_analog[0])
    g_screens.pad_analog = launcher_texture_load(ImageAsset(prof->pad_image_analog).c_str());
  if (prof && prof->pad_image_digital && prof->pad_image_digital[0])
    g_screens.pad_digital = launcher_texture_load(ImageAsset(prof->pad_image_digital).c_str());
  const char *brand = prof && prof->brand_image ? prof->brand_image : "brand_mark.tga";
  if (brand[0])
    g_screens.brand = launcher_texture_load(ImageAsset(brand).c_str());
  if (prof && prof->wordmark_image && prof->wordmark_image[0])
    g_screens.wordmark = launcher_texture_load(ImageAsset(prof->wordmark_image).c_str());
  // Cartridge and pak pictures load only for profiles with pak ports; otherwise those textures
  // stay zero.
  if (launcher_model_pak_ports(m) > 0) {
    static const char *const kCarts[5] = {"cart_empty.tga", "cart_red.tga", "cart_blue.tga", "cart_yellow.tga",
                                          "cart_green.tga"};
    for (int i = 0; i < 5; i++)
      g_screens.cart[i] = launcher_texture_load(ImageAsset(kCarts[i]).c_str());
    g_screens.tpak = launcher_texture_load(ImageAsset("tpak_empty.tga").c_str());
  }
  g_screens.verdict_ok = launcher_texture_load(ImageAsset("verdict_ok.tga").c_str());
  g_screens.verdict_warn = launcher_texture_load(ImageAsset("verdict_warn.tga").c_str());
  g_screens.verdict_bad = launcher_texture_load(ImageAsset("verdict_bad.tga").c_str());
  g_screens.verdict_none = launcher_texture_load(ImageAsset("verdict_none.tga").c_str());
  g_screens.memcard = launcher_texture_load(ImageAsset("memcard.tga").c_str());
  std::string missing;
  const std::pair<const char *, const LauncherTexture *> shown[] = {
      {"boxart", &g_screens.boxart},         {"pad", &g_screens.pad},
      {"brand", &g_screens.brand},           {"verdict_ok", &g_screens.verdict_ok},
      {"verdict_warn", &g_screens.verdict_warn}, {"verdict_bad", &g_screens.verdict_bad},
      {"verdict_none", &g_screens.verdict_none}};
  // Only the pictures in this list are reported. The brand counts as missing only when the profile
  // names one.
  for (const auto &p : shown)
    if (!p.second->texture && !(p.second == &g_screens.brand && !brand[0]))
      missing += std::string(missing.empty() ? "" : ", ") + p.first;
  if (missing.empty())
    fprintf(stderr, "[plx] launcher pictures loaded from %s\n", ImageAsset("").c_str());
  else
    fprintf(stderr, "[plx] launcher pictures missing (%s) in %s\n", missing.c_str(), ImageAsset("").c_str());
}

void FreeTextures() {
  LauncherScreensState &g = g_screens;
  LauncherTexture *all[] = {&g.boxart,     &g.pad,        &g.pad_analog, &g.pad_digital,  &g.brand,
                            &g.wordmark,   &g.cart[0],    &g.cart[1],    &g.cart[2],      &g.cart[3],
                            &g.cart[4],    &g.tpak,       &g.verdict_ok, &g.verdict_warn, &g.verdict_bad,
                            &g.verdict_none, &g.memcard};
  // Each texture is deleted and then zeroed whole, size included, because launcher_texture_free
  // keeps the size.
  for (LauncherTexture *t : all) {
    launcher_texture_free(t);
    *t = LauncherTexture{};
  }
}

// [SECTION] The loop's pieces

// The in-game launcher's close without a choice keeps the mod selection.
void CommitOnClose(LauncherModel *m) {
  const RecompLauncherCModProvider *mp = m->mod_provider;
  // Runs only when the provider has a commit callback. A failure stores the provider's error text,
  // or a generic one, in the mod message.
  if (mp && mp->commit && !mp->commit(mp->user_data, launcher_model_effective_rom_path(m))) {
    const char *e = mp->error ? mp->error(mp->user_data) : nullptr;
    snprintf(m->mod_message, sizeof(m->mod_message), "%s", e && *e ? e : "The mod operation failed.");
  }
}

void ScaleMouse(SDL_Event *e, float ratio) {
  // A ratio of 1, or of 0 and below, leaves the event alone. With ratio 2, a click at x 800
  // becomes 400, the logical unit that Dear ImGui lays out in.
  if (ratio == 1.0f || ratio <= 0.0f)
    return;
  switch (e->type) {
    case SDL_EVENT_MOUSE_MOTION:
      e->motion.x /= ratio;
      e->motion.y /= ratio;
      e->motion.xrel /= ratio;
      e->motion.yrel /= ratio;
      break;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
    case SDL_EVENT_MOUSE_BUTTON_UP:
      e->button.x /= ratio;
      e->button.y /= ratio;
      break;
    case SDL_EVENT_MOUSE_WHEEL:
      e->wheel.mouse_x /= ratio;
      e->wheel.mouse_y /= ratio;
      break;
    default:
      break;
  }
}

void RouteEvent(LauncherPlatform *p, LauncherModel *m, LauncherLaunchCommit &lc, SDL_Event *e) {
  // Synthetic keys of the test driver carry no window; they are meant for
  // this one, and the back end drops events of other windows.
  if ((e->type == SDL_EVENT_KEY_DOWN || e->type == SDL_EVENT_KEY_UP) && e->key.windowID == 0)
    e->key.windowID = SDL_GetWindowID(p->window);
  ScaleMouse(e, p->window_ratio);
  // While a commit job runs, every event goes only to Dear ImGui, and a close only marks
  // close_when_done, so the job finishes before the loop ends.
  bool committing = lc.prep.busy;
  bool close = e->type == SDL_EVENT_QUIT ||
               (e->type == SDL_EVENT_WINDOW_CLOSE_REQUESTED && e->window.windowID == SDL_GetWindowID(p->window));
  if (close) {
    if (committing) {
      lc.close_when_done = true;
      ImGui_ImplSDL3_ProcessEvent(e);
      return;
    }
    p->quit_requested = true;
  }
  if (committing) {
    ImGui_ImplSDL3_ProcessEvent(e);
    return;
  }
  // Outside a capture, an event goes to pad-navigation arming and to Dear ImGui. During a capture
  // it goes only to the capture, so key presses do not also move focus.
  if (!screens_capture_running(m)) {
    screens_pad_nav_note_event(m, e);
    ImGui_ImplSDL3_ProcessEvent(e);
    return;
  }
  screens_capture_event(m, e);
}

// Logical units: Dear ImGui lays out in the platform's logical size and
// rasterises at the display scale.
void CorrectLogicalUnits(LauncherPlatform *p) {
  // Nothing needs correcting when the window maps one to one or the logical size is unknown.
  if (!p->window || p->window_ratio == 1.0f || p->logical_width <= 0 || p->logical_height <= 0)
    return;
  ImGuiIO &io = ImGui::GetIO();
  if (SDL_GetWindowFlags(p->window) & SDL_WINDOW_MINIMIZED) {
    io.DisplaySize = ImVec2(0.0f, 0.0f);
    return;
  }
  io.DisplaySize = ImVec2((float)p->logical_width, (float)p->logical_height);
  io.DisplayFramebufferScale = ImVec2(p->display_scale, p->display_scale);
  const char *driver = SDL_GetCurrentVideoDriver();
  // With these video drivers and window focus, the mouse position is recomputed from the global
  // cursor minus the window position, divided by the ratio. A window at x 100, a cursor at 500 and
  // ratio 2 give 200.
  bool global = driver && (!strncmp(driver, "windows", 7) || !strncmp(driver, "cocoa", 5) ||
                           !strncmp(driver, "x11", 3) || !strncmp(driver, "DIVE", 4) || !strncmp(driver, "VMAN", 4));
  if (global && (SDL_GetWindowFlags(p->window) & SDL_WINDOW_INPUT_FOCUS)) {
    float gx = 0.0f, gy = 0.0f;
    int wx = 0, wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(p->window, &wx, &wy);
    io.AddMousePosEvent((gx - (float)wx) / p->window_ratio, (gy - (float)wy) / p->window_ratio);
  }
}

void DrawPreparingPopup(const LauncherTheme &t, const LauncherLaunchCommit &lc) {
  ImGuiViewport *vp = ImGui::GetMainViewport();
  draw_crt_background(vp->Pos, vp->Size);
  ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
  ImGui::SetNextWindowSize(ImVec2(420.0f, 0.0f), ImGuiCond_Always);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, th_color(t, kThemeBg));
  ImGui::Begin("Preparing game##launch_commit", nullptr,
               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize);
  ImGui::PopStyleColor();
  ImGui::TextUnformatted(launcher_i18n_text("Preparing your game..."));
  // A negative fraction gives Dear ImGui's indeterminate bar; feeding it the elapsed time keeps
  // the bar moving.
  ImGui::ProgressBar(-1.0f * (float)ImGui::GetTime(), ImVec2(-1.0f, 12.0f), "");
  ImGui::TextWrapped("%s", launcher_i18n_text(lc.close_when_done
                                                  ? "Closing when preparation finishes."
                                                  : "Checking and preparing your selected content. Please wait."));
  ImGui::End();
}

// The head of a pass: collects a finished job and decides whether the loop
// ends. True: end now.
bool HeadChecks(LauncherPlatform *p, LauncherModel *m, LauncherLaunchCommit &lc, int smoke, int *passes) {
  LauncherModPreparation &prep = lc.prep;
  if (m->action != 0 && !prep.busy)
    return true;
  if (m->action == 0 && p->quit_requested && !prep.busy)
    return true;
  if (prep.busy && prep.collect()) {
    if (lc.close_when_done || p->quit_requested) {
      p->quit_requested = true;
    } else if (prep.ok) {
      m->mod_message[0] = '\0';
      if (prep.for_launch)
        m->action = 1;
    } else {
      snprintf(m->mod_message, sizeof(m->mod_message), "%s", prep.error_text);
      launcher_model_set_view(m, kViewMods);
    }
    if (p->quit_requested || m->action != 0)
      return true;
  }
  // With a smoke limit of N, the loop ends after N passes; if a job is still busy, the end waits
  // for it through close_when_done.
  if (smoke > 0 && ++*passes > smoke) {
    if (prep.busy) {
      lc.close_when_done = true;
    } else {
      p->quit_requested = true;
      return true;
    }
  }
  return false;
}

void IdlePreparation(LauncherModel *m, LauncherPlatform *p, LauncherLaunchCommit &lc) {
  // Preparation starts only while the launcher is idle. That means no job, action or quit, a
  // chosen ROM, no model job, none of the online views, and no active item or open popup, so it
  // does not start in the middle of a user's edit.
  if (lc.prep.busy || m->action != 0 || p->quit_requested || !m->rom_chosen || m->job_running)
    return;
  if (m->view == kViewLobbyBrowser || m->view == kViewLobbyRoom || m->view == kViewNetplayMode ||
      m->view == kViewSignIn)
    return;
  if (ImGui::IsAnyItemActive() || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
    return;
  // Only the done and error results change the mod message; any other result leaves it as it is.
  switch (lc.prep.prepare_if_changed(m->mod_provider, m->in_game, launcher_model_effective_rom_path(m))) {
    case kModPrepDone:
      m->mod_message[0] = '\0';
      break;
    case kModPrepError:
      snprintf(m->mod_message, sizeof(m->mod_message), "%s", lc.prep.error_message());
      launcher_model_set_view(m, kViewMods);
      break;
    default:
      break;
  }
}

}  // namespace

// Backslashes become slashes first. A path starting with / or with a drive letter such as C:/ is
// returned as is. Anything else is appended to SDL's base path with a single slash between, so
// "assets/fonts" with base "/opt/app" gives "/opt/app/assets/fonts". An empty argument returns the
// base alone.
std::string asset(const char *relative) {
  std::string rel = relative ? relative : "";
  for (char &c : rel)
    if (c == '\\')
      c = '/';
  bool absolute = (!rel.empty() && rel[0] == '/') ||
                  (rel.size() >= 3 && ((rel[0] >= 'a' && rel[0] <= 'z') || (rel[0] >= 'A' && rel[0] <= 'Z')) &&
                   rel[1] == ':' && rel[2] == '/');
  if (absolute)
    return rel;
  const char *base_c = SDL_GetBasePath();
  std::string base = base_c ? base_c : "";
  for (char &c : base)
    if (c == '\\')
      c = '/';
  if (rel.empty())
    return base;
  if (!base.empty() && base.back() != '/')
    base += '/';
  return base + rel;
}

void screens_use_font_folder(const char *folder) {
  // A null folder clears the paths, so the next screens_apply_scale falls back to the bundled font
  // folder.
  s_backend.font_paths = folder ? FontsIn(folder) : FontPaths{};
}

void screens_apply_scale(const LauncherTheme &theme, float scale) {
  if (s_backend.font_paths.main.empty())
    s_backend.font_paths = ResolveFontPaths();
  ApplyScale(theme, s_backend.font_paths, scale);
}

// A player who never touched a pad keeps the keyboard's navigation alone:
// a resting or drifting pad must not steer the window.
void screens_pad_nav_note_event(const LauncherModel *m, const SDL_Event *e) {
  if (screens_capture_running(m))
    return;
  if (e->type == SDL_EVENT_GAMEPAD_BUTTON_DOWN || e->type == SDL_EVENT_JOYSTICK_BUTTON_DOWN)
    g_screens.pad_nav_armed = true;
}

// Pad navigation needs an armed pad, no commit, no capture and no auto map in progress.
bool screens_pad_nav_allowed(const LauncherModel *m, bool committing) {
  return !committing && !screens_capture_running(m) && g_screens.automap_i < 0 && g_screens.pad_nav_armed;
}

bool screens_capture_running(const LauncherModel *m) {
  return m->capture_active || m->hotkey_capture || m->camera_capture;
}

// False when the back end is not running, because launch_commit is null outside
// launcher_backend_run.
bool screens_commit_job_running(void) { return g_screens.launch_commit && g_screens.launch_commit->prep.busy; }

// Precedence: a first Backspace press clears whichever capture runs, Escape cancels all three
// kinds, and then camera, hotkey and binding captures take their input in that order.
void screens_capture_event(LauncherModel *m, const SDL_Event *e) {
  bool binding = m->capture_active;
  bool key_down = e->type == SDL_EVENT_KEY_DOWN;
  if (key_down && e->key.scancode == SDL_SCANCODE_BACKSPACE && !e->key.repeat) {
    if (m->camera_capture) {
      launcher_binds_set_camera(m, m->camera_slot, 0);
      launcher_model_cancel_camera_capture(m);
    } else if (m->hotkey_capture) {
      launcher_binds_set_hotkey(m, m->hotkey_index, 0, 0);
      launcher_model_cancel_hk_capture(m);
    } else if (binding) {
      ClearBinding(m);
    }
    return;
  }
  if (key_down && e->key.scancode == SDL_SCANCODE_ESCAPE) {
    launcher_model_cancel_capture(m);
    launcher_model_cancel_hk_capture(m);
    launcher_model_cancel_camera_capture(m);
    // The key never reaches the screens while a capture runs, so the
    // bindings card's auto map ends here too.
    g_screens.automap_i = -1;
    g_screens.automap_player = -1;
    return;
  }
  if (m->camera_capture) {
    if (key_down) {
      launcher_binds_set_camera(m, m->camera_slot, (int)e->key.scancode);
      launcher_model_cancel_camera_capture(m);
    }
    return;
  }
  if (m->hotkey_capture && !binding) {
    if (!key_down)
      return;
    if (e->key.scancode >= SDL_SCANCODE_LCTRL && e->key.scancode <= SDL_SCANCODE_RGUI)
      return;  // a modifier alone: wait for the key it goes with
    // The hotkey stores the key code and the modifier state together, so Ctrl+S keeps both.
    launcher_binds_set_hotkey(m, m->hotkey_index, (int)e->key.key, (int)e->key.mod);
    launcher_model_cancel_hk_capture(m);
    return;
  }
  if (!binding)
    return;
  // Pad captures split into assist and player handling; anything else is a key or mouse capture.
  if (m->capture_pad) {
    if (m->capture_assist)
      AssistPadEvent(m, e);
    else
      PlayerPadEvent(m, e);
    return;
  }
  KeyCaptureEvent(m, e);
}

void screens_capture_poll(LauncherModel *m) {
  int p = Player(m);
  uint32_t inst = (uint32_t)m->pad_instance[p];
  // A capture's started mark means "wait for the pad to rest"; it only
  // matters for a pad capture of a known pad.
  if (m->capture_started && (!m->capture_active || !m->capture_pad || m->capture_assist || inst == 0 ||
                             launcher_input_gamepad_at_rest(inst)))
    m->capture_started = false;
  if (!m->capture_active || !m->capture_pad || m->capture_assist || m->capture_started)
    return;
  int row = m->capture_row;
  // PlayStation rows 0 to 3 are also checked against the held-button mask on every pass, so the
  // wanted D-pad button binds as soon as it is held, without waiting for its press event.
  if (row >= 0 && row <= 3 && ProfileIs(m, "psx") && inst != 0) {
    int want = row + 11;
    if (launcher_input_gamepad_button_mask(inst) & (1u << want)) {
      launcher_binds_set_pad_button(m, p + 1, row, 1, want, 0);
      FinishCapture(m);
    }
  }
}

void launcher_backend_install(void) { launcher_set_backend(launcher_backend_run); }

// Returns 2 for missing arguments; otherwise it returns the model's action when the loop ends. The
// commit state is a local whose address is put in g_screens for the screens and cleared before
// returning.
int launcher_backend_run(LauncherPlatform *p, LauncherModel *m, const LauncherTheme *theme) {
  if (!p || !p->window || !m || !theme)
    return 2;
  LauncherLaunchCommit lc;
  g_screens.launch_commit = &lc;
  launcher_boot_timing_mark("plx:backend_run:begin");
  IMGUI_CHECKVERSION();
  ImGui::CreateContext();
  ImGuiIO &io = ImGui::GetIO();
  io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
  g_screens.pad_nav_armed = false;
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  // A nav switch value starting with '1' keeps the navigation cursor always visible.
  const char *nav = switch_get(Switch::VYX_NAV_ALWAYS);
  if (nav && nav[0] == '1')
    io.ConfigNavCursorVisibleAlways = true;
  g_screens.th = theme;
  ImGui_ImplSDL3_InitForOpenGL(p->window, p->gl_context);
  ImGui_ImplOpenGL3_Init("#version 330");
  launcher_boot_timing_mark("plx:imgui_gl_ready");

  LoadTextures(m);
  if (!recomp_emoji_flags_load(asset("assets/img/flags.png").c_str()))
    fprintf(stderr, "[plx] no flag sheet at assets/img/flags.png; flags fall back to the emoji provider\n");
  launcher_boot_timing_mark("plx:textures_loaded");
  s_backend.font_paths = ResolveFontPaths();
  launcher_debug_init();
  recomp_moderation_load(asset("").c_str());
  const char *smoke_text = switch_get(Switch::VYX_SMOKE_FRAMES);
  // A missing or non-numeric smoke switch gives 0, which turns the pass limit off.
  int smoke = smoke_text ? SDL_atoi(smoke_text) : 0;

  float fonts_scale = 0.0f;
  bool presented = false;
  int passes = 0;
  while (true) {
    if (HeadChecks(p, m, lc, smoke, &passes))
      break;
    SDL_Event e;
    // Waits up to 16 ms for the first event and then drains the queue, so an idle launcher still
    // runs a pass about 60 times a second.
    if (SDL_WaitEventTimeout(&e, 16)) {
      RouteEvent(p, m, lc, &e);
      while (SDL_PollEvent(&e))
        RouteEvent(p, m, lc, &e);
    }
    launcher_platform_refresh_metrics(p);
    // fonts_scale starts at 0, so the first pass always builds the fonts.
    if (p->display_scale != fonts_scale || g_screens.emoji_atlas_dirty) {
      ApplyScale(*theme, s_backend.font_paths, p->display_scale);
      fonts_scale = p->display_scale;
      if (!presented)
        launcher_boot_timing_mark("plx:fonts_built");
    }
    bool committing = lc.prep.busy;
    // During a commit job, no pads are polled and no capture is checked.
    if (!committing) {
      g_screens.pad_count = launcher_input_poll(g_screens.pads, 8, m->gyro_offered);
      launcher_binds_sync_psx_pad_sources(m, g_screens.pads, g_screens.pad_count);
      launcher_binds_hydrate_snes_pad_names(m, g_screens.pads, g_screens.pad_count);
      screens_capture_poll(m);
    }
    ImGui_ImplOpenGL3_NewFrame();
    // Set on every pass before the new frame starts, so a capture or a commit turns pad navigation
    // off at once.
    if (screens_pad_nav_allowed(m, committing))
      io.ConfigFlags |= ImGuiConfigFlags_NavEnableGamepad;
    else
      io.ConfigFlags &= ~ImGuiConfigFlags_NavEnableGamepad;
    ImGui_ImplSDL3_NewFrame();
    // Runs after the SDL back end's new frame, so its display size and mouse position replace the
    // ones that call set.
    CorrectLogicalUnits(p);
    ImGui::NewFrame();
    if (committing)
      DrawPreparingPopup(*theme, lc);
    else
      draw_ui(m, *theme, p->logical_width);
    ImGui::Render();
    // Runs after Render, so the active-item and open-popup checks see this frame's state; any
    // start request from this pass is handled just below.
    IdlePreparation(m, p, lc);
    if (lc.prep.start_requested) {
      // A quit that is pending when a job starts is deferred until the job finishes.
      if (p->quit_requested)
        lc.close_when_done = true;
      lc.prep.start();
    }
    glViewport(0, 0, p->pixel_width, p->pixel_height);
    ImVec4 bg = th_color(*theme, kThemeBg);
    glClearColor(bg.x, bg.y, bg.z, bg.w);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    // During a job, the test driver only checks for a pending step, and a pending step makes the
    // launcher close once the job ends.
    if (lc.prep.busy) {
      if (launcher_debug_step_pending(p))
        lc.close_when_done = true;
    } else {
      launcher_debug_step(p, m);
    }
    launcher_platform_present(p);
    if (!presented) {
      presented = true;
      launcher_boot_timing_mark("plx:first_swap");
    }
  }

  launcher_boot_timing_mark("plx:action_requested");
  launcher_input_shutdown();
  launcher_boot_timing_mark("plx:input_closed");
  // Textures are freed while the GL context and Dear ImGui are still alive.
  FreeTextures();
  ImGui_ImplOpenGL3_Shutdown();
  ImGui_ImplSDL3_Shutdown();
  ImGui::DestroyContext();
  g_screens.emoji_font = nullptr;
  g_screens.emoji_px = 0;
  launcher_boot_timing_mark("plx:backend_closed");

  int result = m->action;
  // A quit without an action becomes action 1 in game, after committing the mod selection, or
  // action 2 otherwise.
  if (p->quit_requested && m->action == 0) {
    if (m->in_game)
      CommitOnClose(m);
    m->action = m->in_game ? 1 : 2;
    result = m->action;
  }
  // The PlayStation pad preparation runs only for results 1 and 3, using the last polled pads.
  if (result == 1 || result == 3)
    launcher_binds_prepare_psx_launch(m, g_screens.pads, g_screens.pad_count);
  // The globals are cleared because they pointed at this call's local commit state and at the
  // caller's theme.
  g_screens.launch_commit = nullptr;
  g_screens.th = nullptr;
  return result;
}
