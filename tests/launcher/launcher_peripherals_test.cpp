// Peripheral editors and the password record.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "launcher/launcher_model.h"
#include "support/test_support.h"

namespace {

// Each test gets a fresh scratch folder as its working folder and a model on the heap. Init points
// the model's sidecar executable folder at that scratch folder before the model is initialised
// from the seed. TearDown clears that folder so later tests do not see it.
struct PeripheralsTest : ::testing::Test {
  testsupport::TempDir dir{"peripherals"};
  testsupport::ScopedWorkingDir cwd{dir.path};
  std::unique_ptr<LauncherModel> m = std::make_unique<LauncherModel>();
  void Init(RecompLauncherCSeed seed) {
    launcher_sidecar_set_exe_dir_for_tests(dir.path.c_str());
    launcher_model_init(m.get(), nullptr, &seed, nullptr);
  }
  void TearDown() override { launcher_sidecar_set_exe_dir_for_tests(nullptr); }
};

// Accepted: twelve digits from 1 to 8, grouped with spaces or dashes, with surrounding blanks and
// a CR LF trimmed. Rejected: a 9, a 0, eleven or thirteen digits, a letter, and the empty text.
TEST_F(PeripheralsTest, PasswordRecordAcceptsTwelveDigitsOneToEight) {
  std::string save = dir / "game.sav";
  RecompLauncherCSeed seed{};
  seed.password_file = save.c_str();
  seed.password_record_size = 64;
  seed.password_record_offset = 100;
  Init(seed);
  struct {
    const char *text;
    bool ok;
  } cases[] = {{"1234 5678-1234", true}, {" 8888-1111-2222\r\n", true}, {"1234-5678-1239", false},
               {"0234-5678-1234", false}, {"1234-5678-123", false},    {"1234-5678-12345", false},
               {"1234-5678-12a4", false}, {"", false}};
  for (auto &c : cases) {
    SCOPED_TRACE(c.text);
    // The snapshot is taken before every commit, so a rejected text is shown to leave the save
    // file byte for byte unchanged.
    std::vector<uint8_t> before = testsupport::read_file_bytes(save);
    EXPECT_EQ(launcher_model_password_commit(m.get(), c.text), c.ok);
    if (!c.ok) {
      EXPECT_EQ(testsupport::read_file_bytes(save), before);  // nothing written
    }
  }
  // The last accepted case wins, shown in the 4-4-4 dashed form whatever separators were typed.
  EXPECT_STREQ(m->password_text, "8888-1111-2222");
  std::vector<uint8_t> file = testsupport::read_file_bytes(save);
  // The record written here spans 22 bytes, from offset 100 to 121, although the seed gives a
  // record size of 64. The magic text starts at the offset and byte 108 holds 1.
  ASSERT_EQ(file.size(), 122u);  // offset + record beyond the record size
  EXPECT_EQ(std::string((const char *)file.data() + 100, 7), "QVTPASS");
  EXPECT_EQ(file[108], 1);

  // A corrupted check byte: nothing shown.
  file[121] ^= 1;
  // Flipping one bit of the last record byte (100 + 21) makes the reload reject the record. The
  // shown text is then emptied instead of keeping the committed digits.
  ASSERT_TRUE(testsupport::write_file(save, file.data(), file.size()));
  launcher_model_password_reload(m.get());
  EXPECT_STREQ(m->password_text, "");
}

// The save is 3 bytes but the record sits at 16. The file grows to 2048 bytes: "ABC" is kept,
// bytes 3 to 15 and 38 onward are zero, and the record fills 16 to 37.
TEST_F(PeripheralsTest, ShortSaveFileIsZeroPaddedAroundTheRecord) {
  std::string save = dir / "short.sav";
  ASSERT_TRUE(testsupport::write_file(save, std::string("ABC")));
  RecompLauncherCSeed seed{};
  seed.password_file = save.c_str();
  seed.password_record_offset = 16;
  Init(seed);
  ASSERT_TRUE(launcher_model_password_commit(m.get(), "123456781234"));
  std::vector<uint8_t> f = testsupport::read_file_bytes(save);
  ASSERT_EQ(f.size(), 2048u);
  EXPECT_EQ(std::string((const char *)f.data(), 3), "ABC");
  for (int i = 3; i < 16; i++) EXPECT_EQ(f[i], 0) << i;
  for (size_t i = 38; i < f.size(); i++) ASSERT_EQ(f[i], 0) << i;
  EXPECT_STREQ(m->password_text, "1234-5678-1234");

  // The check byte is computed over digit values, not characters. The stored byte at 37 (16 + 21)
  // equals it, and changing only the last digit from 4 to 5 gives a different byte.
  uint8_t d[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4};
  EXPECT_EQ(f[37], launcher_password_check_byte(d));
  uint8_t e[12] = {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 5};
  EXPECT_NE(launcher_password_check_byte(d), launcher_password_check_byte(e));
}

// With a text file and no binary record, any text is accepted, with no digit rule. It is written
// as one line ending in a newline.
TEST_F(PeripheralsTest, PasswordTextFileKeepsTheLine) {
  std::string txt = dir / "password.txt";
  RecompLauncherCSeed seed{};
  seed.password_text_file = txt.c_str();
  Init(seed);
  ASSERT_TRUE(launcher_model_password_commit(m.get(), "free text 90"));
  EXPECT_EQ(testsupport::read_file(txt), "free text 90\n");
  EXPECT_STREQ(m->password_text, "free text 90");
}

// With no model, one player is visible. With Multitap on and an eight-player seed, all 8 show.
// Turning it off leaves 2 and pulls edit_player back from 4 to 1.
TEST_F(PeripheralsTest, MultitapAndVisiblePlayers) {
  RecompLauncherCSeed seed{};
  seed.console_name = "PLAYSTATION";
  seed.player_count = 8;
  Init(seed);
  EXPECT_EQ(launcher_model_visible_player_count(nullptr), 1);
  m->settings.Multitap = 1;
  EXPECT_EQ(launcher_model_visible_player_count(m.get()), 8);
  m->edit_player = 4;
  launcher_model_toggle_multitap(m.get());
  EXPECT_EQ(launcher_model_visible_player_count(m.get()), 2);
  EXPECT_EQ(m->edit_player, 1);
  EXPECT_FALSE(launcher_model_multitap_enabled(m.get()));
  launcher_model_toggle_multitap_analog(m.get());
  // Only checks that the getter agrees with the stored setting, whichever way the toggle went.
  EXPECT_TRUE(launcher_model_multitap_analog_enabled(m.get()) == (m->settings.MultitapAnalog != 0));

  // A default seed has no console name, and the multitap toggle leaves the setting at 0.
  Init(RecompLauncherCSeed{});  // a Super Nintendo seed offers none of it
  EXPECT_FALSE(launcher_model_multitap_available(m.get()));
  launcher_model_toggle_multitap(m.get());
  EXPECT_EQ(m->settings.Multitap, 0);
}

// The callback cannot capture, so it counts into a static. It writes 2 into the first info byte
// when a save path is given, else 1. It accepts only ROM names starting with 'g', which is why
// "x.gb" leaves port 2 invalid.
TEST_F(PeripheralsTest, TransferPaksSolarAudioAndStylus) {
  RecompLauncherCSeed seed{};
  seed.console_name = "NINTENDO 64";
  seed.player_count = 4;
  seed.pak_port_count = 4;
  seed.solar_offered = 1;
  seed.virtual_stylus_offered = 1;
  static int calls;
  calls = 0;
  seed.pak_inspect_callback = [](const char *rom, const char *save, void *info) -> int {
    calls++;
    ((uint8_t *)info)[0] = save ? 2 : 1;
    return rom[0] == 'g';
  };
  Init(seed);
  ASSERT_GE(launcher_model_pak_ports(m.get()), 2);
  m->settings.PakEnabled[1] = 0;
  m->settings.PakRomPaths[1][0] = 0;
  EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 1));
  launcher_model_set_tpak_rom(m.get(), 1, "game.gb");
  EXPECT_TRUE(launcher_model_tpak_enabled(m.get(), 1));
  EXPECT_EQ(m->settings.PakEnabled[1], 1);
  EXPECT_TRUE(m->pak_info_valid[1]);
  launcher_model_set_tpak_save(m.get(), 1, "game.sav");
  EXPECT_EQ(m->pak_info[1][0], 2);
  // Toggling an enabled port stores -1, not 0, so a switched-off port differs from one never set.
  launcher_model_toggle_tpak(m.get(), 1);
  EXPECT_EQ(m->settings.PakEnabled[1], -1);
  launcher_model_clear_tpak(m.get(), 1);
  EXPECT_FALSE(m->pak_info_valid[1]);
  EXPECT_FALSE(launcher_model_tpak_enabled(m.get(), 1));
  // Port 7 is beyond the ports offered; the call must simply leave the model alone.
  launcher_model_set_tpak_rom(m.get(), 7, "game.gb");  // no such port
  launcher_model_set_tpak_rom(m.get(), 2, "x.gb");
  EXPECT_FALSE(m->pak_info_valid[2]);

  struct {
    int in, out;
  } sun[] = {{5000, 1200}, {10, 300}, {700, 700}};
  for (auto &c : sun) {
    launcher_model_set_solar_full_sun(m.get(), c.in);
    EXPECT_EQ(m->settings.SolarFullSun, c.out);
  }
  launcher_model_set_solar_manual_step(m.get(), 9);
  EXPECT_EQ(m->settings.SolarManualStep, 8);
  launcher_model_set_solar_zip(m.get(), " \t12345678901234567890 ");
  EXPECT_STREQ(m->settings.SolarZip, "123456789012345");
  launcher_model_set_solar_country(m.get(), "  de\t");
  EXPECT_STREQ(m->settings.SolarCountry, "de");

  EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");
  launcher_model_set_audio_device(m.get(), "USB Speakers");
  EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "USB Speakers");
  // A null device returns to the system default label.
  launcher_model_set_audio_device(m.get(), nullptr);
  EXPECT_STREQ(launcher_model_audio_device_label(m.get()), "(system default)");

  // With the stylus offered, 0 reads as enabled. Toggling then alternates between -1 and 1.
  m->settings.VirtualStylus = 0;
  EXPECT_TRUE(launcher_model_virtual_stylus_enabled(m.get()));
  launcher_model_toggle_virtual_stylus(m.get());
  EXPECT_EQ(m->settings.VirtualStylus, -1);
  launcher_model_toggle_virtual_stylus(m.get());
  EXPECT_EQ(m->settings.VirtualStylus, 1);
}

}  // namespace
