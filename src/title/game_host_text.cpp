#include "title/game_host_text.h"

#include "title/config_default_text.h"

const char kKroDisplayName[] = "Thistlemoor";
const char kKroWindowTitle[] = "Thistlemoor";
const char kKroRegion[] = "USA";
const char kKroRomFilename[] = "Thistlemoor (U) [!].smc";
const char kKroModId[] = "thistlemoor-usa";
const char kKroVersion[] = "1.0.0";

const char *const kQorWidescreenLabels[] = {"Off", "16:9"};
const char kKroAspectLabel[] = "Widescreen";
const char kKroAspectHelp[] =
    "Off keeps the 4:3 picture with side art. 16:9 shows extra stage beside the original view; "
    "scenes whose edges would glitch stay on side art. Capped at 1080p and 60 fps.";

// OpenGL output because the options menu's shader presets need it; F12 opens
// that menu, so Rewind sits on Shift+F12.
const char kKroDefaultConfigIni[] =
    CONFIG_INI_DEFAULT_GENERAL_GRAPHICS
    "# OpenGL is required for the shader presets picked in the F12 menu\n"
    "# (the Shader key here is ignored; the menu decides). SDL = no shaders.\n"
    "OutputMethod = OpenGL\n"
    "\n"
    CONFIG_INI_DEFAULT_SOUND_KEYMAP
    "# F12 or Escape (no modifier) opens the in-game Options menu; Rewind moved to Shift+F12.\n"
    "Rewind = Shift+F12\n"
    CONFIG_INI_DEFAULT_SLOTS_GAMEPAD
    // Named here because a file without it makes the launcher derive the
    // source from EnableGamepad1, which would hand player 1 to a gamepad
    // that a first start usually does not have.
    "\n"
    "[Controller]\n"
    "# Input source of each player: 0 none, 1 keyboard, 2 gamepad. The\n"
    "# launcher's controller cards change it.\n"
    "SourceP1 = 1\n";
