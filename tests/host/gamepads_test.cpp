// Gamepad devices driven through SDL virtual joysticks: slot assignment by
// player index, raw joysticks coming and going, buttons through the pad map,
// trigger hysteresis, stick sectors, focus loss and Turbo under an overlay.
#include <gtest/gtest.h>

#include <SDL3/SDL.h>

#include <cmath>
#include <vector>

#include "host/config.h"
#include "host/gamepads.h"
#include "host/key_map.h"

namespace {

// Records one output call, and operator== lets whole call sequences be compared as vectors.
struct Press {
  int command;
  bool pressed;
  bool operator==(const Press &o) const { return command == o.command && pressed == o.pressed; }
};
// The output lambdas capture nothing, so they record into these globals: s_pad for pad commands
// and s_host for host commands.
std::vector<Press> s_pad, s_host;

// Keeps every attached virtual device and every opened driver handle, so TearDown can release them
// after each test.
struct GamepadFixture : ::testing::Test {
  std::vector<SDL_JoystickID> attached;
  std::vector<SDL_Joystick *> drivers;

  void SetUp() override {
    // Config and key map are reset before the default pad map is added, so mappings from earlier
    // tests cannot leak into this one.
    ConfigResetForTests();
    KeyMap_ResetForTests();
    GamepadMap_AddDefaults();
    g_config.enable_gamepad1 = 1;
    g_config.enable_gamepad2 = 1;
    // 3277 is about 10 % of the 32767 axis range, which the stick test relies on.
    g_config.gamepad_deadzone = 3277;
    g_config.gamepad_deadzone_p2 = -1;
    ASSERT_TRUE(SDL_InitSubSystem(SDL_INIT_GAMEPAD)) << SDL_GetError();
    // SDL must be initialised before the slots are cleared and devices attached.
    GamepadsClearSlots();
    g_overlay_modal = false;
    GamepadsSetSelftestPad(0);
    s_pad.clear();
    s_host.clear();
    g_gamepad_output = {[](int c, bool p) { s_pad.push_back({c, p}); },
                        [](int c, bool p) { s_host.push_back({c, p}); }};
  }
  // The host's gamepads are closed first, then the driver handles, then the virtual devices are
  // detached before SDL quits.
  void TearDown() override {
    GamepadsCloseAll();
    for (SDL_Joystick *j : drivers) SDL_CloseJoystick(j);
    for (SDL_JoystickID id : attached) SDL_DetachVirtualJoystick(id);
    SDL_QuitSubSystem(SDL_INIT_GAMEPAD);
    g_gamepad_output = {};
    g_overlay_modal = false;
    KeyMap_ResetForTests();
    ConfigResetForTests();
  }
  // Attaches a virtual device and opens a driver handle for it; the player
  // index is set before the host sees the device.
  SDL_Joystick *attach(bool gamepad, int player_index, const char *name) {
    // SDL_INIT_INTERFACE sets the version field SDL requires in the descriptor.
    SDL_VirtualJoystickDesc desc;
    SDL_INIT_INTERFACE(&desc);
    desc.type = gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_UNKNOWN;
    // Six axes and fifteen buttons cover every gamepad axis and button the tests set.
    desc.naxes = 6;
    desc.nbuttons = 15;
    desc.name = name;
    SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    EXPECT_NE(id, 0u) << SDL_GetError();
    attached.push_back(id);
    SDL_Joystick *j = SDL_OpenJoystick(id);
    EXPECT_NE(j, nullptr);
    // Triggers rest released (a virtual axis starts at the middle).
    SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_LEFT_TRIGGER, -32768);
    SDL_SetJoystickVirtualAxis(j, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, -32768);
    drivers.push_back(j);
    if (player_index >= 0) SDL_SetJoystickPlayerIndex(j, player_index);
    return j;
  }
  // Lets SDL turn driver changes into events and hands them to the host.
  void pump() {
    // With no event loop running, virtual changes become events only after this update; each event
    // then goes to the host's device handler.
    SDL_UpdateJoysticks();
    SDL_Event e;
    while (SDL_PollEvent(&e)) HandleDeviceEvent(&e);
  }
  // Returns the host slot (0 or 1) holding this device, or -1 when neither does.
  int slot_of(SDL_Joystick *j) {
    SDL_JoystickID id = SDL_GetJoystickID(j);
    for (int i = 0; i < 2; i++)
      if (g_gamepad[i].joystick_id == id) return i;
    return -1;
  }
};

TEST_F(GamepadFixture, PlayerIndicesChooseSlotsAndAThirdPadGetsNone) {
  // The second pad is attached first, so the slots shown come from player indices, not arrival
  // order.
  SDL_Joystick *second = attach(true, 1, "pad two");
  SDL_Joystick *first = attach(true, 0, "pad one");
  testing::internal::CaptureStdout();
  OpenAllGamepads();
  pump();
  EXPECT_EQ(slot_of(first), 0);
  EXPECT_EQ(slot_of(second), 1);
  // The third pad arrives after both slots are taken and gets no slot; the log reports player 0
  // for it.
  SDL_Joystick *third = attach(true, 2, "pad three");
  pump();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Gamepad] SDL reports 2 joystick(s). enable_gamepad=[1,1]"), std::string::npos) << out;
  EXPECT_NE(out.find("Found controller 'pad one' assigning to player 1"), std::string::npos) << out;
  EXPECT_NE(out.find("Found controller 'pad two' assigning to player 2"), std::string::npos) << out;
  EXPECT_NE(out.find("Found controller 'pad three' assigning to player 0"), std::string::npos) << out;
  EXPECT_EQ(slot_of(third), -1);

  // Player 2's A (south is SNES B) reaches player 2's pad command.
  SDL_SetJoystickVirtualButton(second, SDL_GAMEPAD_BUTTON_SOUTH, true);
  pump();
  SDL_SetJoystickVirtualButton(second, SDL_GAMEPAD_BUTTON_SOUTH, false);
  pump();
  // Both the press and the release reach player 2's command, and player 1 receives nothing.
  std::vector<Press> want = {{kKeys_ControlsP2 + 7, true}, {kKeys_ControlsP2 + 7, false}};
  EXPECT_EQ(s_pad, want);
}

TEST_F(GamepadFixture, NoDevicesPrintTheLinuxHint) {
  testing::internal::CaptureStdout();
  OpenAllGamepads();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("[Gamepad] No joysticks detected. Plug the controller in before starting the game, or "
                     "check that the system lists it under /dev/input."),
            std::string::npos)
      << out;
}

// The pad asks for index 0, but player 1 is disabled, so it must land in slot 1.
TEST_F(GamepadFixture, DisabledPlayerTakesNoDevice) {
  g_config.enable_gamepad1 = 0;
  SDL_Joystick *pad = attach(true, 0, "pad");
  testing::internal::CaptureStdout();
  pump();
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(slot_of(pad), 1);  // index 0 is off, the free enabled slot wins
}

TEST_F(GamepadFixture, RawJoystickUnpluggedEmptiesItsSlotAndComesBack) {
  testing::internal::CaptureStdout();
  // A joystick of unknown type with no player index is opened as a raw device.
  SDL_Joystick *joy = attach(false, -1, "plain stick");
  pump();
  ASSERT_EQ(slot_of(joy), 0);
  EXPECT_EQ(g_gamepad[0].raw, 1);
  SDL_SetJoystickVirtualButton(joy, 1, true);  // raw button 1 as east: SNES A
  pump();
  EXPECT_EQ(s_pad, (std::vector<Press>{{kKeys_Controls + 6, true}}));

  // The driver handle is closed and the device detached by hand. The vectors are cleared so
  // TearDown does not release them a second time.
  SDL_JoystickID old = SDL_GetJoystickID(joy);
  SDL_CloseJoystick(joy);
  drivers.clear();
  SDL_DetachVirtualJoystick(old);
  attached.clear();
  pump();
  // An emptied slot holds joystick id 0.
  EXPECT_EQ(g_gamepad[0].joystick_id, 0u);
  joy = attach(false, -1, "plain stick");
  pump();
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(slot_of(joy), 0);
  EXPECT_NE(out.find("Found unmapped raw joystick 'plain stick' assigning to player 1"), std::string::npos) << out;
}

TEST_F(GamepadFixture, TriggersHoldBetweenTheMarks) {
  GamepadMap_Add(kPadButton_R2, 0, kKeys_Controls + 11);  // R2 as SNES R
  testing::internal::CaptureStdout();
  SDL_Joystick *pad = attach(true, 0, "pad");
  pump();
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(slot_of(pad), 0);
  // The trigger's state is read from bit kGamepadRightTriggerBit of the slot's held mask.
  const uint32_t bit = 1u << kGamepadRightTriggerBit;
  // The press mark lies between 15990 and 16010 and the release mark between 11000 and 13000. So
  // 13000 and 14000 keep a held trigger held, and 15990 does not press it again.
  struct { int value; bool held; } steps[] = {
      {14000, false}, {17000, true}, {13000, true}, {14000, true}, {11000, false}, {15990, false}, {16010, true},
  };
  for (auto s : steps) {
    // SDL maps the device's full axis range onto the trigger's 0..32767.
    SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_RIGHT_TRIGGER, (Sint16)(s.value * 2 - 32768));
    pump();
    EXPECT_EQ((g_gamepad[0].held & bit) != 0, s.held) << s.value;
  }
  // Only the three state changes are sent, not one call per step.
  std::vector<Press> want = {{kKeys_Controls + 11, true}, {kKeys_Controls + 11, false}, {kKeys_Controls + 11, true}};
  EXPECT_EQ(s_pad, want);
}

TEST_F(GamepadFixture, StickSectors) {
  // Angles run with y growing downwards: 0 gives 0x80 (right), 90 gives 0x20 (down), 180 gives
  // 0x40 (left) and -90 gives 0x10 (up). A diagonal combines two bits, as 30 degrees gives 0xA0.
  struct { double degrees; uint8_t bits; } cases[] = {
      {0, 0x80}, {30, 0xA0}, {90, 0x20}, {135, 0x60}, {180, 0x40}, {-90, 0x10}, {-45, 0x90}, {-150, 0x50},
  };
  for (auto c : cases) {
    double r = c.degrees * M_PI / 180;  // y grows downwards
    int x = (int)lround(30000 * cos(r)), y = (int)lround(30000 * sin(r));
    EXPECT_EQ(kSegmentToButtons[GamepadStickSector(x, y)], c.bits) << c.degrees;
  }
  testing::internal::CaptureStdout();
  SDL_Joystick *pad = attach(true, 0, "pad");
  pump();
  testing::internal::GetCapturedStdout();
  SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_LEFTX, 32767);
  pump();
  // Full right on the left stick gives the right bit alone.
  EXPECT_EQ(GamepadStickBits(0), 0x80);
  SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_LEFTX, 3000);  // inside the 10 % dead zone
  pump();
  EXPECT_EQ(GamepadStickBits(0), 0);
}

TEST_F(GamepadFixture, FocusLossReleasesHeldButtonsAndTurbo) {
  GamepadMap_Add(kPadButton_Y, 0, kKeys_Turbo);
  testing::internal::CaptureStdout();
  SDL_Joystick *pad = attach(true, 0, "pad");
  pump();
  testing::internal::GetCapturedStdout();
  // In the default map east gives SNES A (kKeys_Controls + 6); north is the Y button mapped to
  // Turbo above.
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_EAST, true);
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_NORTH, true);
  SDL_SetJoystickVirtualAxis(pad, SDL_GAMEPAD_AXIS_LEFTX, -32768);
  pump();
  ASSERT_EQ(GamepadStickBits(0), 0x40);
  // Releasing everything clears the held mask and the stick bits, and sends a release for each
  // held command to its output.
  GamepadsReleaseAll();
  EXPECT_EQ(g_gamepad[0].held, 0u);
  EXPECT_EQ(GamepadStickBits(0), 0);
  EXPECT_EQ(s_pad.back(), (Press{kKeys_Controls + 6, false}));
  EXPECT_EQ(s_host.back(), (Press{kKeys_Turbo, false}));
  // The physical release later finds nothing held and does nothing.
  size_t n = s_pad.size();
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_EAST, false);
  pump();
  // No new pad call appears, because the release found nothing held.
  EXPECT_EQ(s_pad.size(), n);
}

TEST_F(GamepadFixture, TurboFromAPadIsDroppedUnderAnOverlay) {
  GamepadMap_Add(kPadButton_Y, 0, kKeys_Turbo);
  testing::internal::CaptureStdout();
  SDL_Joystick *pad = attach(true, 0, "pad");
  pump();
  testing::internal::GetCapturedStdout();
  // The overlay is raised before any button goes down.
  g_overlay_modal = true;
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_NORTH, true);
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_EAST, true);
  pump();
  // Turbo's press is dropped while the overlay is up, but the pad command still goes out.
  EXPECT_TRUE(s_host.empty());
  EXPECT_EQ(s_pad, (std::vector<Press>{{kKeys_Controls + 6, true}}));  // pad bits still move the menu
  g_overlay_modal = false;
  // After the overlay closes, releasing north still sends a Turbo release although its press was
  // dropped; the next press then goes through.
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_NORTH, false);
  pump();
  SDL_SetJoystickVirtualButton(pad, SDL_GAMEPAD_BUTTON_NORTH, true);
  pump();
  EXPECT_EQ(s_host, (std::vector<Press>{{kKeys_Turbo, false}, {kKeys_Turbo, true}}));
}

}  // namespace
