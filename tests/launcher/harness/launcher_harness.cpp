// A test-only program: opens the real launcher window and its screens with a
// launcher seed made from the command line and a chosen mod provider, runs
// the front end (driven by VYX_SCRIPT like the real program), then prints
// what the screens left in the model.
//
//   corvane_launcher_harness [options]
//     --rom PATH          the game file the launcher starts with
//     --sha256 HEX        the expected digest of the game file
//     --title TEXT        --credits TEXT      --size WxH    --boxart FILE
//     --in-game           opened from a running game
//     --rom-patch         the seed offers ROM patching
//     --defaults          the seed supplies defaults (Restore Defaults shows)
//     --setup-flow        the setup edition's flow is on
//     --setup-open        ... and its wizard opens at start
//     --provider none|runtime|fake
//     --mods-root DIR     the runtime provider's mods root (with --mod-id ID)
//     --fake-commit ok|fail|throw (throw: runs out of memory)
//     --fake-error TEXT   --fake-async
//     --fake-delay-ms N   --fake-log FILE (one line per provider call)
//     --fake-features N   the fake lists N features of "fake.pack", all on
//     --fake-refuse K     switching feature K (1-based) off fails
//     --fake-source URL   the fake features' project link
//     --fake-wait-for FILE    the commit returns once FILE exists (at most 20 s)
//     --binds             bindings files in the working folder, and player
//                         1's key labels and the hotkey labels printed
//     --netplay lan|online|signin|offer|room-host|room-guest|room-swap|room-ready|
//               room-linked|room-watch|room-p2|online-linked|room-intl
//                         a fake netplay service with canned content in the
//                         seed (netplay on); --netplay-log FILE writes its
//                         calls at exit, --netplay-error CODE makes it report
//                         that error code once
//     --console NAME      the seed's console name (default "SNES"), which also
//                         picks the profile and the theme
//     --offers all        every offer flag of the seed on, with lists (aspect,
//                         layouts, devices, languages, resolutions, assist
//                         shortcuts, firmware, paks, four players), so the
//                         other consoles' rows and panels draw
//     --pad-guid GUID     player 1 uses a gamepad with this GUID
//     --fake-camera       the fake provider lists one enabled feature with
//                         3D-camera controls
//     --sbi               the seed routes SBI files (disc consoles), so the
//                         disc's SBI state is checked
//     --cart-check        the seed asks the game's own cartridge check of
//                         every chosen file
//     --commit            the settings and the game path are committed at
//                         the end, as the launcher window does ("rom.cfg"
//                         in the working folder, which also stands in for
//                         the program's folder)
//
// Output (stdout): "harness: result=R view=V action=A mod_message=[...]
// rom=[...] skip=S restore=B", and with --cart-check "harness: can_launch=C
// rom_problem=[...]".
#include <SDL3/SDL.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "launcher/launcher_binds.h"
#include "launcher/launcher_imgui/launcher_backend.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_platform.h"
#include "launcher/launcher_theme.h"
#include "mods/recomp_launcher_mod_provider.h"
#include "mods/snes_mod_runtime.h"
#include "runtime/rtl/cart_check.h"
#include "launcher/netplay_fake_service.h"

namespace {

struct Fake {
  bool commit_ok = true;
  bool commit_throws = false;
  std::string error = "fake commit failed";
  int delay_ms = 0;
  std::string wait_for;
  std::string log_path;
  std::mutex lock;
};
Fake g_fake;

void Log(const std::string &line) {
  std::lock_guard<std::mutex> guard(g_fake.lock);
  if (g_fake.log_path.empty())
    return;
  if (FILE *f = fopen(g_fake.log_path.c_str(), "ab")) {
    fprintf(f, "%s\n", line.c_str());
    fclose(f);
  }
}

int FakeCommit(void *, const char *rom) {
  Log(std::string("commit ") + (rom ? rom : "(null)"));
  if (g_fake.delay_ms > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(g_fake.delay_ms));
  for (int i = 0; !g_fake.wait_for.empty() && i < 2000; i++) {
    if (FILE *f = fopen(g_fake.wait_for.c_str(), "rb")) {
      fclose(f);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (g_fake.commit_throws) {
    Log("commit throws");
    throw std::bad_alloc();
  }
  Log(std::string("commit done ") + (g_fake.commit_ok ? "ok" : "fail"));
  return g_fake.commit_ok ? 1 : 0;
}
const char *FakeError(void *) {
  Log("error");
  return g_fake.error.c_str();
}
// The idle preparation finds the plan ready; Play's asks for the commit job.
int FakePrepare(void *, const char *rom, const char *, int for_launch) {
  Log(std::string("prepare ") + (rom ? rom : "(null)") + (for_launch ? " launch" : " idle"));
  return for_launch ? 0 : 1;
}
const void *FakePlanToken(void *, const RecompLauncherCModProvider *) {
  Log("plan_token");
  static int token;
  return &token;
}
bool g_fake_camera;
// Features of one package, all switched on at start; switching the refused
// one off fails (--fake-features N, --fake-refuse K, 1-based).
struct FakeFeatures {
  int count = 0, refuse = 0;
  bool on[16] = {};
  std::string source_url;  // every feature's project link (--fake-source URL)
};
FakeFeatures g_features;

int FakeFeatureCount(void *) { return g_fake_camera ? 1 : g_features.count; }
int FakeFeatureGet(void *, int index, RecompLauncherCModFeature *out) {
  if (g_fake_camera) {
    if (index != 0 || !out)
      return 0;
    memset(out, 0, sizeof(*out));
    snprintf(out->id, sizeof(out->id), "%s", "voxel");
    out->enabled = 1;
    out->camera_controls = 1;
    return 1;
  }
  if (!out || index < 0 || index >= g_features.count)
    return 0;
  snprintf(out->id, sizeof(out->id), "f%d", index + 1);
  snprintf(out->package_id, sizeof(out->package_id), "fake.pack");
  snprintf(out->package_name, sizeof(out->package_name), "Fake Pack");
  snprintf(out->version, sizeof(out->version), "1.0");
  snprintf(out->name, sizeof(out->name), "Feature %d", index + 1);
  snprintf(out->status, sizeof(out->status), "%s", g_features.on[index] ? "Enabled" : "Disabled");
  snprintf(out->source_url, sizeof(out->source_url), "%s", g_features.source_url.c_str());
  out->enabled = g_features.on[index];
  return 1;
}
int FakeFeatureOptionGet(void *, const char *, const char *, int, RecompLauncherCModOption *) { return 0; }
int FakeFeatureSetOption(void *, const char *, const char *, const char *, const char *) { return 0; }
int FakeFeatureEnable(void *, const char *package_id, const char *feature_id, int on) {
  Log(std::string("enable ") + package_id + "/" + feature_id + " " + std::to_string(on));
  int n = feature_id[0] == 'f' ? atoi(feature_id + 1) : 0;
  if (n < 1 || n > g_features.count)
    return 0;
  if (n == g_features.refuse && !on) {
    g_fake.error = std::string("feature ") + feature_id + " is locked";
    return 0;
  }
  g_features.on[n - 1] = on != 0;
  return 1;
}

// Every offer of the seed on, with small lists, for the other consoles'
// rows and panels.
void OfferEverything(RecompLauncherCSeed *s, RecompLauncherCHostConfig *c) {
  static const char *const kAspects[] = {"Off", "16:9"};
  static const char *const kNames[] = {"Slow motion", "Skip cutscene", "Turbo"};
  static const char *const kLayouts[] = {"Side by side", "Stacked"};
  static const char *const kDevices[] = {"Speakers", "Headphones"};
  static const char *const kLanguages[] = {"English", "Deutsch"};
  static const char *const kResLabels[] = {"Native", "2x", "Match display"};
  static const int32_t kResValues[] = {1, 2, 0};
  static const int32_t kKeys[8] = {4, 5, 6}, kPads[8] = {1, 1005, 101};
  s->renderer_offered = s->vsync_offered = s->frame_blend_offered = s->run_ahead_offered = 1;
  s->aspect_options = kAspects;
  s->aspect_option_count = 2;
  s->aspect_label = "Widescreen";
  s->aspect_help = "Wider picture.";
  s->aspect_experimental = 1;
  s->window_size_offered = s->internal_resolution_offered = s->antialiasing_offered = s->texture_filter_offered = 1;
  s->screen_kind_offered = s->frame_interp_offered = s->spu_hq_offered = s->skip_fmv_offered = 1;
  s->perspective_texturing_offered = s->rewind_offered = s->scanlines_offered = s->fmv_filter_offered = 1;
  s->scaling_filter_offered = s->affine_filter_offered = s->integer_scale_offered = s->hdpack_offered = 1;
  s->shader_offered = s->dynamic_resolution_offered = s->render_pipeline_offered = 1;
  s->msu1_offered = s->mouse_offered = s->gyro_offered = s->zapper_offered = s->solar_offered = 1;
  s->identity_offered = 1;
  s->identity_text = "Shown to other players.";
  s->pad_type_offered = s->pad_type_selectable = 1;
  s->bios_needed = 1;
  s->pak_port_count = 4;
  s->player_count = 4;
  s->in_game_launcher_offered = 1;
  s->display_layout_names = kLayouts;
  s->display_layout_count = 2;
  s->audio_device_names = kDevices;
  s->audio_device_count = 2;
  s->language_names = kLanguages;
  s->language_count = 2;
  s->internal_resolution_labels = kResLabels;
  s->internal_resolution_values = kResValues;
  s->internal_resolution_count = 3;
  s->assist_tools_offered = 1;
  s->keeps_bindings = 1;
  s->assist_names = kNames;
  s->assist_count = 3;
  s->assist_default_keys = kKeys;
  s->assist_default_pads = kPads;
  s->fast_forward_min = 2;
  s->fast_forward_max = 8;
  s->battery_save_path = "game.srm";
  s->password_text_file = "password.txt";
  s->quality_mask = 0xf;
  s->quality_detected = 3;
  s->quality_detail = "8 cores";
  c->Scanlines = 1;
  c->Enabled = 1;
  c->RendererIndex = 1;
  c->FrameInterp = 1;
  c->MemcardEnabled[0] = 1;
  c->PakEnabled[0] = 1;
  snprintf(c->PakRomPaths[0], sizeof(c->PakRomPaths[0]), "%s", "pocket.gbc");
  snprintf(c->Msu1Dir, sizeof(c->Msu1Dir), "%s", "/media/music/msu1/a/very/long/folder/for/the/tracks");
  c->FastForwardSpeed = 4;
  c->SourceP1 = 1;
  c->SourceP2 = 1;
}

bool Arg(int argc, char **argv, int *i, const char *name, const char **value) {
  if (strcmp(argv[*i], name) != 0)
    return false;
  if (*i + 1 >= argc) {
    fprintf(stderr, "harness: %s needs a value\n", name);
    exit(2);
  }
  *value = argv[++*i];
  return true;
}

bool HexDigest(const char *hex, uint8_t out[32]) {
  if (!hex || strlen(hex) != 64)
    return false;
  for (int i = 0; i < 32; i++) {
    unsigned v = 0;
    if (sscanf(hex + i * 2, "%2x", &v) != 1)
      return false;
    out[i] = (uint8_t)v;
  }
  return true;
}

using testsupport::fake_chat;
using testsupport::fake_copy;
using testsupport::fake_lobby;
using testsupport::fake_member;

void CannedNetplay(testsupport::FakeNetplay *f, const std::string &scenario) {
  RecompNetplayAddress a{};
  fake_copy(a.address, "192.168.1.20");
  fake_copy(a.label, "Ethernet");
  RecompNetplayAddress b{};
  fake_copy(b.address, "10.0.0.7");
  fake_copy(b.label, "Wi-Fi");
  f->addresses = {a, b};
  f->lobbies = {fake_lobby("lan:192.168.1.30:7777", "Ada's Lobby", 1, 2, 12, "jp"),
                fake_lobby("srv:2", "Friday Race", 2, 4, -1, "de", true),
                fake_lobby("srv:3", "", 1, 2, 87, "")};
  f->lobbies[1].link_kind = 1;
  f->lobbies[2].spectators_allowed = 1;
  if (scenario == "signin") {
    f->signin_offered = true;
    f->signin_state = kNetplaySignInNone;
  }
  const bool linked = scenario == "room-linked" || scenario == "room-p2";
  const bool room = scenario == "room-host" || scenario == "room-guest" || scenario == "room-swap" ||
                    scenario == "room-ready" || linked || scenario == "room-watch" || scenario == "room-intl";
  if (scenario == "online-linked") f->linked_offered = true;  // the host may pick the lobby type
  if (scenario == "online" || scenario == "online-linked" || scenario == "offer" || room) {
    f->signin_offered = true;
    f->signin_state = kNetplaySignedIn;
    f->account = "Ada";
    f->handle = "ada";
  }
  RecompNetplayOnlinePlayer me{}, other{}, blocked{};
  fake_copy(me.name, "Ada");
  fake_copy(me.account_id, "acct-ada");
  fake_copy(me.country, "jp");
  me.is_me = 1;
  fake_copy(other.name, "Grace");
  fake_copy(other.account_id, "acct-grace");
  fake_copy(other.location, "Friday Race");
  other.hosting = 1;
  fake_copy(blocked.name, "Mallory");
  fake_copy(blocked.account_id, "acct-mallory");
  f->online = {me, other, blocked};
  f->server_chat = {fake_chat(1, "Grace", "acct-grace", "anyone up for a race?"),
                    fake_chat(2, "Mallory", "acct-mallory", "buy gold here"),
                    fake_chat(3, "Ada", "acct-ada", "me!", true)};
  f->lobby_chat = {fake_chat(1, "Grace", "acct-grace", "ready when you are"),
                   fake_chat(2, "Ada", "acct-ada", "one moment", true)};
  RecompNetplayQueue q1{}, q2{};
  fake_copy(q1.id, "ranked");
  fake_copy(q1.label, "Ranked 1v1");
  fake_copy(q1.description, "Standard rules, rollback on.");
  fake_copy(q1.release, "1.2");
  fake_copy(q2.id, "casual");
  fake_copy(q2.label, "Casual");
  f->queues = {q1, q2};
  if (scenario == "offer") {
    f->queue_state = kNetplayOfferWaiting;
    f->has_offer = true;
    fake_copy(f->offer.name, "Grace");
    fake_copy(f->offer.handle, "grace");
    fake_copy(f->offer.country, "de");
    fake_copy(f->offer.queue, "Ranked 1v1");
    f->offer.latency_ms = 42;
    f->offer.seconds_left = 4;
  }
  if (scenario == "room-swap") {
    f->swap_name = "Grace";
    f->swap_seat = 1;
  }
  if (room) {
    const bool host = scenario == "room-host" || scenario == "room-ready" || scenario == "room-intl";
    f->in_lobby = true;
    f->is_host = host;
    f->room_size = 4;
    f->members = {fake_member(0, "Ada", -1, host, host), fake_member(1, "Grace", 48, !host, !host),
                  fake_member(2, "Linus", 130, false, false, false)};
    f->members[2].has_mod_plan = 1;
    f->members[2].missing_mods = 1;
    RecompNetplayModPlanRow r1{}, r2{};
    fake_copy(r1.id, "corvane.widescreen");
    fake_copy(r1.version, "1.0");
    fake_copy(r1.name, "Widescreen");
    r1.installed = 1;
    fake_copy(r1.features, "wide");
    fake_copy(r2.id, "corvane.music");
    fake_copy(r2.version, "2.1");
    fake_copy(r2.name, "Orchestral Music");
    fake_copy(r2.host_runs, "music/tracks\nloop points");
    f->plan = {r1, r2};
    f->missing_mods = host ? 0 : 1;
    if (scenario == "room-ready") f->members[2] = fake_member(2, "Linus", 130);
    if (scenario == "room-intl") {
      // Japanese and emoji in names and chat lines: joined sequences (a
      // family, a heart on fire), skin tones, and flags the bundled sheet
      // does not have (Ukraine, Portugal), also as a player's country.
      f->members[1] = fake_member(1, "\xE3\x82\x86\xE3\x81\x8D\xF0\x9F\x8E\xAE", 48);
      fake_copy(f->members[1].country, "ua");
      fake_copy(f->members[2].name, "Linus \xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
      fake_copy(f->members[2].country, "pt");
      f->lobby_chat = {fake_chat(1, "\xE3\x82\x86\xE3\x81\x8D\xF0\x9F\x8E\xAE", "acct-yuki",
                                 "\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF "
                                 "\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD "
                                 "\xF0\x9F\x87\xBA\xF0\x9F\x87\xA6"),
                       fake_chat(2, "Ada", "acct-ada",
                                 "ready \xF0\x9F\x8F\x81 \xE2\x9D\xA4\xEF\xB8\x8F\xE2\x80\x8D\xF0\x9F\x94\xA5 "
                                 "\xF0\x9F\x91\x8B\xF0\x9F\x8F\xBF \xF0\x9F\x87\xB5\xF0\x9F\x87\xB9",
                                 true)};
    }
  }
  // The PlayStation room: two linked consoles, P2 bringing a memory card,
  // a spectator; firmware choices that disagree. "room-p2" is the same room
  // seen by P2, whose card is not offered yet.
  if (linked) {
    const bool p2 = scenario == "room-p2";
    f->is_host = !p2;
    f->linked_offered = true;
    f->lobby_kind = 1;
    f->spectators_enabled = true;
    f->first_spectator = 8;
    f->spectator_seats = 2;
    f->members = {fake_member(0, "Ada", -1, true, !p2), fake_member(1, "Grace", 48, false, p2),
                  fake_member(2, "Linus", 130), fake_member(8, "Mia", 70)};
    for (RecompNetplayMember &m : f->members) {
      m.reports_bios = 1;
      m.has_bios_dump = 1;
      m.can_bring_card = 1;
    }
    f->members[1].has_card = 1;
    f->members[1].offers_card = p2 ? 0 : 1;
    f->members[2].has_bios_dump = 0;
    f->members[3].spectator = 1;
    fake_copy(f->members[1].country, "de");
  }
  // The host watching from the spectator table of a standard room.
  if (scenario == "room-watch") {
    f->is_host = true;
    f->spectators_enabled = true;
    f->first_spectator = 8;
    f->spectator_seats = 2;
    f->host_may_spectate = true;
    f->members = {fake_member(8, "Ada", -1, true, true), fake_member(0, "Grace", 48), fake_member(1, "Linus", 130)};
    f->members[0].spectator = 1;
  }
}

}  // namespace

int main(int argc, char **argv) {
  const char *rom = nullptr, *sha = nullptr, *title = "Harness", *credits = nullptr, *size = nullptr,
             *boxart = nullptr;
  const char *provider = "none", *mods_root = nullptr, *mod_id = "thistlemoor", *value = nullptr;
  bool rom_patch = false;
  bool in_game = false, defaults = false, setup_flow = false, fake_async = false, binds = false, sbi = false;
  bool setup_open = false, cart_check = false, commit = false;
  const char *netplay = nullptr, *netplay_log = nullptr, *netplay_error = nullptr;
  const char *console = "SNES", *offers = nullptr, *pad_guid = nullptr;
  for (int i = 1; i < argc; i++) {
    if (Arg(argc, argv, &i, "--rom", &rom) || Arg(argc, argv, &i, "--sha256", &sha) ||
        Arg(argc, argv, &i, "--title", &title) || Arg(argc, argv, &i, "--credits", &credits) ||
        Arg(argc, argv, &i, "--boxart", &boxart) ||
        Arg(argc, argv, &i, "--size", &size) || Arg(argc, argv, &i, "--provider", &provider) ||
        Arg(argc, argv, &i, "--mods-root", &mods_root) || Arg(argc, argv, &i, "--mod-id", &mod_id) ||
        Arg(argc, argv, &i, "--netplay", &netplay) || Arg(argc, argv, &i, "--netplay-log", &netplay_log) ||
        Arg(argc, argv, &i, "--netplay-error", &netplay_error) || Arg(argc, argv, &i, "--console", &console) ||
        Arg(argc, argv, &i, "--offers", &offers) || Arg(argc, argv, &i, "--pad-guid", &pad_guid))
      continue;
    if (Arg(argc, argv, &i, "--fake-commit", &value)) {
      g_fake.commit_ok = strcmp(value, "fail") != 0;
      g_fake.commit_throws = strcmp(value, "throw") == 0;
    } else if (Arg(argc, argv, &i, "--fake-error", &value)) {
      g_fake.error = value;
    } else if (Arg(argc, argv, &i, "--fake-delay-ms", &value)) {
      g_fake.delay_ms = atoi(value);
    } else if (Arg(argc, argv, &i, "--fake-wait-for", &value)) {
      g_fake.wait_for = value;
    } else if (Arg(argc, argv, &i, "--fake-features", &value)) {
      g_features.count = std::min(16, std::max(0, atoi(value)));
      for (int k = 0; k < g_features.count; k++)
        g_features.on[k] = true;
    } else if (Arg(argc, argv, &i, "--fake-source", &value)) {
      g_features.source_url = value;
    } else if (Arg(argc, argv, &i, "--fake-refuse", &value)) {
      g_features.refuse = atoi(value);
    } else if (Arg(argc, argv, &i, "--fake-log", &value)) {
      g_fake.log_path = value;
    } else if (!strcmp(argv[i], "--rom-patch")) {
      rom_patch = true;
    } else if (!strcmp(argv[i], "--in-game")) {
      in_game = true;
    } else if (!strcmp(argv[i], "--defaults")) {
      defaults = true;
    } else if (!strcmp(argv[i], "--setup-flow")) {
      setup_flow = true;
    } else if (!strcmp(argv[i], "--setup-open")) {
      setup_flow = setup_open = true;
    } else if (!strcmp(argv[i], "--fake-async")) {
      fake_async = true;
    } else if (!strcmp(argv[i], "--binds")) {
      binds = true;
    } else if (!strcmp(argv[i], "--fake-camera")) {
      g_fake_camera = true;
    } else if (!strcmp(argv[i], "--sbi")) {
      sbi = true;
    } else if (!strcmp(argv[i], "--cart-check")) {
      cart_check = true;
    } else if (!strcmp(argv[i], "--commit")) {
      commit = true;
    } else {
      fprintf(stderr, "harness: unknown argument %s\n", argv[i]);
      return 2;
    }
  }

  static RecompLauncherCModProvider fake;
  const RecompLauncherCModProvider *mp = nullptr;
  if (!strcmp(provider, "fake")) {
    memset(&fake, 0, sizeof(fake));
    fake.commit = FakeCommit;
    fake.error = FakeError;
    fake.feature_count = FakeFeatureCount;
    fake.feature_get = FakeFeatureGet;
    if (g_features.count > 0 && !g_fake_camera) {
      fake.feature_option_get = FakeFeatureOptionGet;
      fake.feature_enable = FakeFeatureEnable;
      fake.feature_set_option = FakeFeatureSetOption;
    }
    if (fake_async) {
      fake.async_prepare = 1;
      fake.prepare = FakePrepare;
      fake.plan_token = FakePlanToken;
    }
    mp = &fake;
  } else if (!strcmp(provider, "runtime")) {
    if (!mods_root || !snes_mod_runtime_initialize_c(mods_root, mod_id, sha ? sha : "")) {
      fprintf(stderr, "harness: the mod runtime did not start\n");
      return 2;
    }
    mp = snes_mod_runtime_launcher_provider_c();
  }

  static RecompLauncherCHostConfig settings, defaults_block;
  memset(&settings, 0, sizeof(settings));
  settings.Volume = 80;
  defaults_block = settings;
  uint8_t digest[32];
  RecompLauncherCSeed seed;
  memset(&seed, 0, sizeof(seed));
  seed.title = title;
  seed.region = "(USA)";
  seed.console_name = console;
  seed.media_noun = "ROM";
  seed.credits_text = credits;
  seed.boxart_path = boxart;
  seed.in_game = in_game;
  seed.setup_flow = setup_flow;
  seed.open_setup_at_start = setup_open;
  seed.mod_provider = mp;
  if (rom_patch) {
    seed.rom_patch_offered = 1;
    seed.rom_patch_label = "Patches apply to a copy; the original file is kept.";
  }
  static testsupport::FakeNetplay np;
  if (netplay) {
    CannedNetplay(&np, netplay);
    if (netplay_error) np.last_error = netplay_error;
    seed.netplay_enabled = 1;
    seed.netplay = np.callbacks();
  }
  if (offers && !strcmp(offers, "all"))
    OfferEverything(&seed, &settings);
  if (pad_guid) {
    settings.SourceP1 = 2;
    snprintf(settings.GuidP1, sizeof(settings.GuidP1), "%s", pad_guid);
  }
  if (defaults)
    seed.defaults = &defaults_block;
  if (sbi)
    seed.sbi_callback = [](const char *, const char *, char *, int, char *message, int size) {
      snprintf(message, (size_t)size, "%s", "not in this harness");
      return 0;
    };
  if (cart_check)
    seed.rom_check_callback = [](const char *path, char *reason, int size) {
      std::string problem = CartridgePathProblem(path);
      snprintf(reason, (size_t)size, "%s", problem.c_str());
      return problem.empty() ? 1 : 0;
    };
  if (HexDigest(sha, digest)) {
    seed.expected_sha256_list = digest;
    seed.expected_sha256_count = 1;
  }

  int w = 1100, h = 880;
  if (size)
    sscanf(size, "%dx%d", &w, &h);
  LauncherPlatform platform;
  if (!launcher_platform_open(&platform, title, w, h)) {
    fprintf(stderr, "harness: no window\n");
    return 2;
  }
  LauncherModel *model = (LauncherModel *)calloc(1, sizeof(LauncherModel));
  launcher_model_init(model, &settings, &seed, rom);
  if (binds)
    launcher_binds_load(model, "config.ini", "keybinds.ini");
  // Other consoles draw in their own theme; the default seed keeps the
  // default theme the screen tests measure.
  LauncherTheme theme =
      launcher_theme_by_name(strcmp(console, "SNES") && model->profile ? model->profile->key : nullptr);
  int result = launcher_backend_run(&platform, model, &theme);
  launcher_platform_close(&platform);
  if (commit) {
    char cwd[1024];
    if (getcwd(cwd, sizeof(cwd)))
      launcher_sidecar_set_exe_dir_for_tests(cwd);
    launcher_model_commit(model, &settings);
  }
  printf("harness: result=%d view=%d action=%d mod_message=[%s] rom=[%s] skip=%d restore=%d\n", result, model->view,
         model->action, model->mod_message, model->rom_path, model->settings.SkipLauncher, model->restore_confirm);
  if (model->disc_info.verdict || model->disc_info.serial[0])
    printf("harness: disc verdict=%d serial=[%s] sbi=%d tracks=%d tracks_ok=%d\n", model->disc_info.verdict,
           model->disc_info.serial, model->disc_info.sbi_state, model->disc_info.track_count,
           model->disc_info.tracks_ok);
  if (cart_check)
    printf("harness: can_launch=%d rom_problem=[%s]\n", launcher_model_can_launch(model) ? 1 : 0,
           launcher_model_rom_problem(model));
  if (rom_patch)
    printf("harness: patch=[%s] enabled=%d\n", model->settings.RomPatchPath, model->settings.RomPatchEnabled);
  if (binds) {
    for (int row = 0; row < 12; row++)
      printf("harness: key %d [%s]\n", row, model->key_labels[0][row]);
    for (int h = 0; h < 18; h++)
      printf("harness: hotkey %d [%s]\n", h, model->hotkey_labels[h]);
  }
  free(model);
  if (netplay && netplay_log) {
    if (FILE *f = fopen(netplay_log, "wb")) {
      for (const std::string &call : np.calls) fprintf(f, "%s\n", call.c_str());
      fclose(f);
    }
  }
  return 0;
}
