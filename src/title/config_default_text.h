// Pieces of the default "config.ini" text that the host's generic text and a
// title's own text share word for word. String literals, so that each text is
// still one constant array put together by the compiler.
#pragma once

// [General] and [Graphics], up to and including the blank line after
// NoSpriteLimits (a title adds its own Graphics keys after it).
#define CONFIG_INI_DEFAULT_GENERAL_GRAPHICS \
    "[General]\n" \
    "# Automatically save state on quit and reload on start\n" \
    "Autosave = 0\n" \
    "\n" \
    "# Disable the SDL_Delay that happens each frame (slightly better\n" \
    "# perf if your display is set to exactly 60hz)\n" \
    "DisableFrameDelay = 0\n" \
    "\n" \
    "[Graphics]\n" \
    "# Window size (Auto or WidthxHeight)\n" \
    "WindowSize = Auto\n" \
    "\n" \
    "# Fullscreen mode (0=windowed, 1=desktop fullscreen, 2=fullscreen w/mode change)\n" \
    "Fullscreen = 0\n" \
    "\n" \
    "# Window scale (1=100%, 2=200%, 3=300%, etc.)\n" \
    "WindowScale = 3\n" \
    "\n" \
    "# Use the optimized SNES PPU implementation\n" \
    "NewRenderer = 1\n" \
    "\n" \
    "# Don't keep the aspect ratio\n" \
    "IgnoreAspectRatio = 0\n" \
    "\n" \
    "# Remove the sprite limits per scan line\n" \
    "NoSpriteLimits = 1\n" \
    "\n"

// [Sound] and [KeyMap] up to and including SaveStateMenu (the Rewind key
// follows, where titles differ).
#define CONFIG_INI_DEFAULT_SOUND_KEYMAP \
    "[Sound]\n" \
    "EnableAudio = 1\n" \
    "# 0..100; VolumeUp / VolumeDown move it in 5% steps and show a bar.\n" \
    "Volume = 100\n" \
    "AudioFreq = 32000\n" \
    "AudioChannels = 2\n" \
    "AudioSamples = 512\n" \
    "\n" \
    "[KeyMap]\n" \
    "# This section is for system-level shortcuts (save/load state,\n" \
    "# fullscreen, pause, etc.). The 12 SNES controller buttons live\n" \
    "# in keybinds.ini next to the executable.\n" \
    "Fullscreen = Alt+Return\n" \
    "Reset = Ctrl+r\n" \
    "Pause = Shift+p\n" \
    "PauseDimmed = p\n" \
    "Turbo = Tab\n" \
    "WindowBigger = Ctrl+Up\n" \
    "WindowSmaller = Ctrl+Down\n" \
    "VolumeUp = Keypad +\n" \
    "VolumeDown = Keypad -\n" \
    "DisplayPerf = f\n" \
    "ToggleRenderer = r\n" \
    "SaveStateMenu = F11\n"

// The Load/Save slot keys and the whole [GamepadMap] section.
#define CONFIG_INI_DEFAULT_SLOTS_GAMEPAD \
    "Load =      F1,     F2,     F3,     F4,     F5,     F6,     F7,     F8,     F9,     F10\n" \
    "Save = Shift+F1,Shift+F2,Shift+F3,Shift+F4,Shift+F5,Shift+F6,Shift+F7,Shift+F8,Shift+F9,Shift+F10\n" \
    "\n" \
    "[GamepadMap]\n" \
    "# Enable each player's gamepad slot. SDL_GameController-compatible\n" \
    "# controllers (Xbox, PlayStation, Switch Pro, etc.) auto-detect\n" \
    "# when plugged in. Set to false to force keyboard-only.\n" \
    "EnableGamepad1 = true\n" \
    "EnableGamepad2 = true\n" \
    "\n" \
    "# Default Xbox-layout mapping. Order matches kKeys_Controls:\n" \
    "#   Up, Down, Left, Right, Select, Start, A, B, X, Y, L, R\n" \
    "# Edit + restart to rebind. Shoulder = L1/Lb (top), trigger = L2.\n" \
    "Controls =   DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n" \
    "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\n"
