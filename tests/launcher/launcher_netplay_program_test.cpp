// The netplay screens in the real launcher window: the harness opens the
// launcher with a fake netplay service (canned lobbies, players, chat, room
// and automatch), the scripted driver clicks, types and takes pictures, and
// the service's call log shows what reached it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/process_test_util.h"
#include "launcher/launcher_program_fixture.h"
#include "launcher/launcher_image.h"
#include "support/private_display.h"

namespace {

// Places on the default 1100 x 880 window (logical units, scale 1).
const char kOnlineCard[] = "click:678,285";
const char kHostLobby[] = "click:119,818";
const char kNetworkSettings[] = "click:308,818";
const char kRightAction[] = "click:980,818";  // Join Direct (LAN) or automatch (online)

class NetplayScreens : public launchertest::ProgramTest {
 protected:
  void SetUp() override {
    ProgramTest::SetUp();
    if (!Ready()) return;
    // A game file the seed expects, so the room does not ask for one.
    std::string hex = launchertest::write_fixture_rom(dir.file("game.sfc"), 64 * 1024, 7, 9);
    ASSERT_FALSE(hex.empty());
    with_rom = {"--rom", dir.file("game.sfc"), "--sha256", hex};
  }
  proctest::RunResult Harness(const std::string &script, std::vector<std::string> args) {
    args.insert(args.end(), {"--netplay-log", "netplay.log"});
    return RunHarness(script, args);
  }
  std::string Log() { return proctest::read_file(dir.file("netplay.log")); }
  bool Logged(const std::string &line) { return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos; }
  // A picture that was written and is not blank; with `modal`, a modal
  // dialog dims most of the window behind it.
  void ExpectShot(const char *name, bool modal = false) {
    int w = 0, h = 0;
    unsigned char *p = launcher_image_load_rgba(dir.file(name).c_str(), &w, &h);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(w, 1100) << name;
    size_t lit = 0, dimmed = 0;
    for (size_t i = 0; i < (size_t)w * h; i++) {
      const unsigned char *c = p + i * 4;
      lit += c[0] + c[1] + c[2] > 200;
      dimmed += c[0] >= 60 && c[0] <= 95 && c[1] >= 62 && c[1] <= 100 && c[2] >= 72 && c[2] <= 110;
    }
    launcher_image_free(p);
    EXPECT_GT(lit, 500u) << name << " has text on it";
    if (modal) {
      EXPECT_GT(dimmed, (size_t)w * h / 6) << name << " shows a modal dialog";
    } else {
      EXPECT_LT(dimmed, (size_t)w * h / 20) << name << " shows no modal dialog";
    }
  }

  // Pixels of the accent's glow (blue and red well above green) in a
  // rectangle of a picture: the call-to-action buttons glow, plain ones do not.
  int Glow(const char *name, int x0, int y0, int x1, int y1) {
    int w = 0, h = 0, n = 0;
    unsigned char *p = launcher_image_load_rgba(dir.file(name).c_str(), &w, &h);
    if (!p) return -1;
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const unsigned char *c = p + ((size_t)y * w + x) * 4;
        n += c[2] > c[1] + 60 && c[0] > c[1] + 20;
      }
    launcher_image_free(p);
    return n;
  }

  std::vector<std::string> with_rom;
};

TEST_F(NetplayScreens, ModeChoiceSignInAndLobbyList) {
  auto r = Harness(std::string("view:netplay_mode;wait:5;shot:mode.png;") + kOnlineCard +
                       ";wait:5;shot:signin.png;click:143,254;wait:3;quit",
                   {"--netplay", "signin"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("view=9"), std::string::npos) << r.out;
  EXPECT_TRUE(Logged("91")) << "Sign in with Discord starts the sign-in\n" << Log();
  ExpectShot("mode.png");
  ExpectShot("signin.png");

  r = Harness(std::string("view:netplay_mode;wait:3;") + kOnlineCard + ";wait:5;shot:lobbies.png;quit",
              {"--netplay", "online"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("view=3"), std::string::npos) << r.out;
  EXPECT_TRUE(Logged("100 2")) << "online transport";
  EXPECT_TRUE(Logged("8")) << "the lobby list was asked for";
  EXPECT_TRUE(Logged("85 2")) << "the players panel reads every player";
  EXPECT_TRUE(Logged("87 2")) << "the server chat reads every line";
  ExpectShot("lobbies.png");
  EXPECT_GT(Glow("lobbies.png", 24, 796, 214, 842), 500) << "Host Lobby is the view's call-to-action";
  EXPECT_GT(Glow("lobbies.png", 886, 796, 1076, 842), 500) << "so is automatch";
  EXPECT_EQ(Glow("lobbies.png", 224, 796, 394, 842), 0) << "Network Settings is a plain button";
  // The cells of a lobby row share one centre line, the name after a flag
  // too: the first lit line of the name (x 55..300) and of the players
  // count (x 382..420) in the two flagged rows.
  int w = 0, h = 0;
  unsigned char *p = launcher_image_load_rgba(dir.file("lobbies.png").c_str(), &w, &h);
  ASSERT_NE(p, nullptr);
  auto first_lit = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; y++)
      for (int x = x0; x < x1; x++) {
        const unsigned char *c = p + ((size_t)y * w + x) * 4;
        if (c[0] + c[1] + c[2] > 450) return y;
      }
    return -1;
  };
  for (int row = 0; row < 2; row++) {
    const int y0 = 192 + row * 38, y1 = y0 + 34;
    const int name = first_lit(55, 300, y0, y1), count = first_lit(382, 420, y0, y1);
    EXPECT_GE(name, 0) << row;
    EXPECT_NEAR(name, count, 2) << "row " << row << ": the name sits on the row's centre line";
  }
  launcher_image_free(p);
}

TEST_F(NetplayScreens, ChatSendReachesTheServiceAndBlankLinesDoNot) {
  auto r = Harness("wait:5;shot:room.png;click:845,745;wait:2;text:   ;wait:2;key:return;wait:2;"
                   "click:845,745;wait:2;text:good game;wait:2;click:1039,745;wait:3;shot:room_sent.png;quit",
                   {"--netplay", "room-host", "--provider", "fake", "--rom", with_rom[1], "--sha256", with_rom[3]});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("view=7"), std::string::npos) << "the room opens by itself\n" << r.out;
  EXPECT_TRUE(Logged("82 good game")) << Log();
  EXPECT_EQ(Log().find("82  "), std::string::npos) << "the blank line is not sent";
  EXPECT_EQ(Log().find("82 \n"), std::string::npos);
  ExpectShot("room.png");
}

// Japanese and emoji in the lobby: the names and lines draw in the shipped
// Japanese font and as colour emoji sprites (the emoji back end reports
// itself once), joined sequences, skin tones and flags missing from the
// sheet among them, and the kick column draws its boot. CORVANE_KEEP_SHOTS
// names a folder that keeps the picture for a person to look at.
TEST_F(NetplayScreens, LobbyChatShowsJapaneseAndColourEmoji) {
  std::vector<std::string> args = {"--netplay", "room-intl", "--provider", "fake"};
  args.insert(args.end(), with_rom.begin(), with_rom.end());
  auto r = Harness("wait:6;shot:intl.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("view=7"), std::string::npos) << r.out;
  ExpectShot("intl.png");
  if (const char *keep = getenv("CORVANE_KEEP_SHOTS"))
    std::filesystem::copy_file(dir.file("intl.png"), std::filesystem::path(keep) / "intl.png",
                               std::filesystem::copy_options::overwrite_existing);
  if (r.err.find("[plx] color emoji backend: freetype") == std::string::npos) {
    if (getenv("CI")) ADD_FAILURE() << "no colour emoji back end under CI\n" << r.err;
    return;
  }
  // The grinning face's warm yellow is no colour of the room otherwise: the
  // same room with plain names and lines has (nearly) none of it.
  r = Harness("wait:6;shot:plain.png;quit", {"--netplay", "room-host", "--provider", "fake", with_rom[0], with_rom[1],
                                             with_rom[2], with_rom[3]});
  ASSERT_EQ(r.code, 0) << r.err;
  auto count = [&](const char *name, bool (*hue)(const unsigned char *)) {
    int w = 0, h = 0, n = 0;
    unsigned char *p = launcher_image_load_rgba(dir.file(name).c_str(), &w, &h);
    if (!p) return -1;
    for (size_t i = 0; i < (size_t)w * h; i++) n += hue(p + i * 4);
    launcher_image_free(p);
    return n;
  };
  auto yellow = [](const unsigned char *c) { return c[0] > 200 && c[1] > 150 && c[2] < 90 && c[0] - c[2] > 130; };
  EXPECT_GT(count("intl.png", yellow), count("plain.png", yellow) + 40) << "colour emoji in the chat";
  // Ukraine's flag is on no sheet: its blue (no colour of the room's theme)
  // comes from the colour font, in the chat and as the player's country.
  auto flag_blue = [](const unsigned char *c) { return c[2] > 150 && c[0] < 60 && c[1] > 60 && c[1] < 140; };
  EXPECT_GT(count("intl.png", flag_blue), count("plain.png", flag_blue) + 60) << "flags from the colour font";
}

TEST_F(NetplayScreens, HostPlaySendsTheMatchSettingsAndStarts) {
  // Highest peer latency 130 ms with rollback: delay 8, prediction 12.
  std::vector<std::string> args = {"--netplay", "room-ready", "--provider", "fake"};
  args.insert(args.end(), with_rom.begin(), with_rom.end());
  auto r = Harness("wait:5;shot:ready.png;click:970,818;wait:3;shot:starting.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Logged("40 1")) << Log();
  EXPECT_TRUE(Logged("33 8")) << Log();
  EXPECT_TRUE(Logged("42 12")) << Log();
  EXPECT_TRUE(Logged("23 1")) << Log();
  EXPECT_TRUE(Logged("24")) << Log();
  ExpectShot("starting.png");
  EXPECT_GT(Glow("ready.png", 866, 796, 1076, 842), 500) << "the host's PLAY is the room's call-to-action";
}

TEST_F(NetplayScreens, EachDialogOpens) {
  struct Case {
    const char *name, *scenario, *script;
    bool provider, rom = false;
  } cases[] = {
      {"rom_needed", "room-host", "wait:5;shot:rom_needed.png;quit", true, false},
      {"lobby_settings", "room-host", "wait:5;click:248,818;wait:5;shot:lobby_settings.png;quit", true, true},
      {"swap", "room-swap", "wait:5;shot:swap.png;click:618,482;wait:3;quit", true, true},
      {"player_name", "lan", "view:netplay;wait:5;shot:player_name.png;quit", false},
      {"host", "online", "view:netplay_mode;wait:3;click:678,285;wait:3;click:119,818;wait:5;shot:host.png;quit", false},
      {"network", "online", "view:netplay_mode;wait:3;click:678,285;wait:3;click:308,818;wait:5;shot:network.png;quit",
       false},
      {"join_direct", "lan",
       "view:netplay;wait:3;click:550,448;text:Ada;wait:2;click:601,491;wait:3;click:980,818;wait:5;"
       "shot:join_direct.png;quit",
       false},
      {"join_password", "online",
       "view:netplay_mode;wait:3;click:678,285;wait:3;click:716,252;wait:5;shot:join_password.png;quit", false},
      {"automatch", "online", "view:netplay_mode;wait:3;click:678,285;wait:3;click:980,818;wait:5;shot:automatch.png;quit",
       false},
      {"offer", "offer", "view:netplay_mode;wait:3;click:678,285;wait:5;shot:offer.png;quit", false},
      {"lobby_mods", "room-guest", "wait:3;click:388,818;wait:5;click:774,323;wait:3;shot:lobby_mods.png;quit", true,
       true},
      {"host_mods", "room-host", "wait:3;click:388,818;wait:5;click:331,341;wait:3;shot:host_mods.png;quit", true,
       true},
  };
  (void)kNetworkSettings;
  (void)kRightAction;
  for (const Case &c : cases) {
    std::vector<std::string> args = {"--netplay", c.scenario};
    if (c.provider) args.insert(args.end(), {"--provider", "fake"});
    if (c.rom) args.insert(args.end(), with_rom.begin(), with_rom.end());
    if (!strcmp(c.name, "host_mods")) args.insert(args.end(), {"--fake-features", "2"});
    auto r = Harness(c.script, args);
    ASSERT_EQ(r.code, 0) << c.name << r.err;
    ExpectShot((std::string(c.name) + ".png").c_str(), true);
    if (!strcmp(c.name, "swap")) {
      EXPECT_TRUE(Logged("67 0")) << "Keep my seat declines the swap\n" << Log();
    }
    if (!strcmp(c.name, "lobby_mods")) {
      EXPECT_TRUE(Logged("62 1")) << "the arrow fetches the missing row\n" << Log();
    }
    if (!strcmp(c.name, "host_mods")) {
      EXPECT_TRUE(Logged("56")) << "switching a feature tells the service the plan changed\n" << Log();
    }
    if (!strcmp(c.name, "join_direct")) {
      EXPECT_TRUE(Logged("6 Ada")) << "the saved player name reaches the service\n" << Log();
    }
  }
}

TEST_F(NetplayScreens, ModFilesNeededAsksForTheLobbysFilesOnce) {
  // The lobby's plan enables corvane.widescreen/wide, installed here with
  // a required file nobody chose: the guest is asked for it; after "Later"
  // the same list does not ask again.
  const std::string folder = dir.file("mods/packages/corvane.widescreen/1.0");
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(proctest::write_file(
      folder + "/manifest.toml",
      "id = \"corvane.widescreen\"\nname = \"Widescreen\"\nversion = \"1.0\"\nformat_version = 1\n"
      "author = \"someone\"\n\n[[target]]\ngame_id = \"thistlemoor\"\nrom_sha256 = \"" + with_rom[3] +
          "\"\n\n[[feature]]\nid = \"wide\"\nname = \"Wide\"\ndefault_enabled = true\n"
          "\n[[resource]]\nfeature = \"wide\"\nid = \"art\"\nlabel = \"Another game's ROM\"\n"
          "description = \"Its title screen art.\"\nfile_patterns = \"*.sfc\"\n"));
  std::vector<std::string> args = {"--netplay", "room-guest", "--provider", "runtime", "--mods-root",
                                   dir.file("mods")};
  args.insert(args.end(), with_rom.begin(), with_rom.end());
  auto r = Harness("wait:5;shot:files_needed.png;click:366,555;wait:5;shot:later.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectShot("files_needed.png", true);
  ExpectShot("later.png");
}

TEST_F(NetplayScreens, PortFieldsTakeDigitsOnly) {
  // "7a7.7-7" typed over a cleared port field leaves 7777 in it.
  const std::string typed = "key:Backspace;key:Backspace;key:Backspace;key:Backspace;wait:2;text:7a7.7-";
  auto r = Harness("view:netplay;wait:3;click:550,448;text:Ada;wait:2;click:601,491;wait:3;click:980,818;wait:5;"
                   "click:465,498;wait:2;" + typed + "7;wait:2;click:527,608;wait:5;quit",
                   {"--netplay", "lan"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(Log().find("\n14 lan:127.0.0.1:7777 "), std::string::npos) << "Join Direct joins port 7777\n" << Log();

  std::remove(dir.file("netplay.log").c_str());
  r = Harness(std::string("view:netplay_mode;wait:3;") + kOnlineCard + ";wait:3;" + kHostLobby +
                  ";wait:5;click:681,502;wait:2;" + typed + "8;wait:2;click:483,326;wait:3;quit",
              {"--netplay", "online"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(proctest::read_file(dir.file("saves/netplay/network settings")).find("preferred_port=7778\n"),
            std::string::npos)
      << "leaving the host's port field stores 7778";
}

TEST_F(NetplayScreens, PlayStationRoomCardsAndHostChoices) {
  // The PlayStation room: the game file does not suit that console, so the
  // room asks for one first ("Later"); then P2's memory-card icon.
  std::vector<std::string> psx = {"--console", "PLAYSTATION", "--provider", "fake"};
  psx.insert(psx.end(), with_rom.begin(), with_rom.end());
  std::vector<std::string> args = {"--netplay", "room-linked"};
  args.insert(args.end(), psx.begin(), psx.end());
  auto r = Harness("wait:5;click:566,492;wait:5;shot:psx_room.png;click:205,286;wait:5;shot:psx_card_off.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("view=7"), std::string::npos) << r.out;
  EXPECT_TRUE(Logged("79 0")) << "the host turns P2's card off\n" << Log();
  ExpectShot("psx_room.png");
  ExpectShot("psx_card_off.png");

  std::remove(dir.file("netplay.log").c_str());
  args = {"--netplay", "room-p2"};
  args.insert(args.end(), psx.begin(), psx.end());
  r = Harness("wait:5;click:566,492;wait:5;click:205,286;wait:5;shot:psx_p2.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Logged("77 1 1")) << "P2 offers a usable card\n" << Log();
  ExpectShot("psx_p2.png");

  // The host watching from the spectator table of a standard room.
  args = {"--netplay", "room-watch", "--provider", "fake"};
  args.insert(args.end(), with_rom.begin(), with_rom.end());
  r = Harness("wait:5;shot:watch.png;quit", args);
  ASSERT_EQ(r.code, 0) << r.err;
  ExpectShot("watch.png");

  // Hosting: the lobby type where the service offers linked consoles, else
  // Allow Spectators online.
  const std::string host = std::string("view:netplay_mode;wait:3;") + kOnlineCard + ";wait:3;" + kHostLobby + ";wait:5;";
  std::remove(dir.file("netplay.log").c_str());
  // The lobby-type box is centred on y 381; its list opens under it (frame
  // bottom 398) with 8 px above the first row, 26 px a row: the second row,
  // "PSX-Link", is centred on 398 + 8 + 9 + 26 = 441.
  r = Harness(host + "click:480,381;wait:3;click:438,441;wait:3;shot:host_linked.png;quit",
              {"--netplay", "online-linked"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Logged("55 1")) << Log();
  EXPECT_FALSE(Logged("70")) << "no spectators beside a lobby type";
  ExpectShot("host_linked.png", true);
  std::remove(dir.file("netplay.log").c_str());
  r = Harness(host + "click:331,436;wait:3;shot:host_spectators.png;quit", {"--netplay", "online"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Logged("71 1")) << Log();
  ExpectShot("host_spectators.png", true);
}

TEST_F(NetplayScreens, BlockPlayerRewritesTheListAndHidesTheirLines) {
  // The launcher keeps moderation.ini beside its executable; start and end
  // without one.
  const std::string list = std::string(CORVANE_BIN_DIR) + "/moderation.ini";
  std::remove(list.c_str());
  const std::string online = std::string("view:netplay_mode;wait:3;") + kOnlineCard + ";wait:5;";
  auto r = Harness(online + "shot:before.png;rclick:72,617;wait:5;click:136,710;wait:5;shot:blocked.png;"
                            "rclick:66,591;wait:5;click:150,752;wait:5;shot:list.png;quit",
                   {"--netplay", "online"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string text = proctest::read_file(list);
  std::remove(list.c_str());
  EXPECT_NE(text.find("[blocked]\nacct-mallory = Mallory\n"), std::string::npos) << text;
  EXPECT_TRUE(Logged("99 acct-mallory")) << "the block reaches the server\n" << Log();
  ExpectShot("list.png", true);
  // Mallory's line (accent-coloured name at 48..100 x 608..626) is gone:
  // Ada's own line moves up into its place.
  auto accent_name = [&](const char *name) {
    int w = 0, h = 0, n = 0;
    unsigned char *p = launcher_image_load_rgba(dir.file(name).c_str(), &w, &h);
    if (!p) return -1;
    for (int y = 608; y < 626; y++)
      for (int x = 48; x < 100; x++) {
        const unsigned char *c = p + ((size_t)y * w + x) * 4;
        n += c[2] > c[1] + 60 && c[0] > c[1] + 20;
      }
    launcher_image_free(p);
    return n;
  };
  EXPECT_GT(accent_name("before.png"), 20);
  EXPECT_EQ(accent_name("blocked.png"), 0);

  // Report Message sends the line's id, the reason and the note.
  std::remove(dir.file("netplay.log").c_str());
  r = Harness(online + "rclick:72,617;wait:5;click:155,744;wait:5;shot:report.png;click:481,582;wait:3;quit",
              {"--netplay", "online"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::remove(list.c_str());
  ExpectShot("report.png", true);
  EXPECT_TRUE(Logged("98 msg-2 1 harassment ")) << Log();
}

TEST_F(NetplayScreens, WithoutAServiceThereIsNoNetplayButton) {
  // Same window with and without a service: only the service brings NETPLAY
  // (between the Skip box and PLAY), and the netplay views draw nothing.
  auto r = Harness("wait:5;shot:with.png;view:netplay;wait:3;quit", {"--netplay", "lan"});
  ASSERT_EQ(r.code, 0) << r.err;
  std::remove(dir.file("netplay.log").c_str());
  r = Harness("wait:5;shot:without.png;view:netplay;wait:3;shot:without_view.png;quit", {});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(Log().empty());
  int w = 0, h = 0, w2 = 0, h2 = 0;
  unsigned char *with = launcher_image_load_rgba(dir.file("with.png").c_str(), &w, &h);
  unsigned char *without = launcher_image_load_rgba(dir.file("without.png").c_str(), &w2, &h2);
  ASSERT_TRUE(with && without);
  // The NETPLAY button's face: lit text pixels inside 688..852 x 800..840.
  auto lit = [&](unsigned char *p) {
    int n = 0;
    for (int y = 800; y < 840; y++)
      for (int x = 688; x < 852; x++) {
        unsigned char *c = p + ((size_t)y * w + x) * 4;
        n += c[0] + c[1] + c[2] > 450;
      }
    return n;
  };
  EXPECT_GT(lit(with), 20);
  EXPECT_EQ(lit(without), 0);
  launcher_image_free(with);
  launcher_image_free(without);
}

}  // namespace
