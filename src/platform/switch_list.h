// Every environment variable the program reads, one line each:
//
//   CORVANE_SWITCH(NAME, lookup, type, "default", area, "One-line description.")
//
// NAME     the variable as the code names it: Switch::NAME. For `Host` lookups
//          it is the name after the prefix (KEYMAP_DUMP reads CORVANE_KEYMAP_DUMP,
//          then <title prefix>_KEYMAP_DUMP).
// lookup   Plain: the variable exactly; Host: the host's lookup (HostGetenv's
//          rules, empty counts as unset); System: set by the system or the
//          desktop, read as it is.
// type     Flag (set means on), Bool (on unless it starts with "0"), Int, Hex,
//          Range ("lo-hi"), Text, Path.
// default  What applies when the variable is unset ("" when nothing does).
// area     Interpreter, Console, Picture, Runtime, Title, Host, Launcher, Platform: the
//          section of docs/switches.md.
//
// To add a switch: add its line here (keep the area's lines together), read
// it with switch_get(Switch::NAME) once into a plain field of its module, and
// rebuild: docs/switches.md is generated from this list; copy the generated
// build/<dir>/docs/switches.md over it (the SwitchRegistry test says when).
// Reading a variable that is not listed here fails the SwitchRegistry test.

// [SECTION] Interpreter and bridge
CORVANE_SWITCH(CORVANE_INTERP_STEP_CAP, Plain, Int, "2000000", Interpreter, "Instructions one interpreter-bridge run may take before it gives up (at least 1000).")
CORVANE_SWITCH(CORVANE_LLE_APU_FLUSH_THRESH, Plain, Int, "1024", Interpreter, "SPC700 cycle debt at which the bridge pays the audio unit's catch-up inside a run (below 1: never).")
CORVANE_SWITCH(CORVANE_LLE_BOUNCE, Plain, Bool, "on", Interpreter, "Bouncing interpreted calls back into compiled bodies; \"0\" turns it off.")
CORVANE_SWITCH(CORVANE_LLE_INTERP_TARGET, Plain, Hex, "", Interpreter, "A 24-bit address the bridge always interprets instead of dispatching to a compiled body.")
CORVANE_SWITCH(CORVANE_LLE_INTERP_TARGET_FILE, Plain, Path, "", Interpreter, "A file of 24-bit addresses (hex, one a line) the bridge always interprets.")
CORVANE_SWITCH(CORVANE_NO_D9FF, Plain, Bool, "off", Interpreter, "Turns off the wait-loop fast-forward for the $C0 bank poll.")
CORVANE_SWITCH(CORVANE_NO_VBLANK_FF, Plain, Bool, "off", Interpreter, "Turns off the fast-forward of polls that wait for vertical blank.")
CORVANE_SWITCH(CORVANE_NO_POLLGATE, Plain, Bool, "off", Interpreter, "Turns off the poll gates that end scheduled runs at a known yield point.")
CORVANE_SWITCH(CORVANE_VFF_LOG, Plain, Bool, "off", Interpreter, "Logs every vertical-blank fast-forward the bridge takes.")
CORVANE_SWITCH(CORVANE_INTERP_TRACE, Plain, Flag, "", Interpreter, "Keeps the last 256 interpreted instructions of each run and prints them when the run goes wrong.")
CORVANE_SWITCH(CORVANE_INTERP_DTRACE, Plain, Flag, "", Interpreter, "Prints every interpreted instruction that changes the direct-page register.")
CORVANE_SWITCH(CORVANE_INTERP_PCTRACE, Plain, Int, "0", Interpreter, "Prints the address of every Nth interpreted instruction (and the first steps of each run).")
CORVANE_SWITCH(CORVANE_XCE_TRACE, Plain, Flag, "", Interpreter, "Prints every XCE and the emulation-mode change it makes.")
CORVANE_SWITCH(CORVANE_TRAP_BADPB, Plain, Flag, "", Interpreter, "Stops with exit code 43 when code runs from a program bank that holds no code.")
CORVANE_SWITCH(CORVANE_YIELD_DIAG, Plain, Flag, "", Interpreter, "Prints each yield of a run longer than 16 instructions.")
CORVANE_SWITCH(CORVANE_YIELD_STACK_DIAG, Plain, Flag, "", Interpreter, "Prints the stack around each yield after frame 5389.")
CORVANE_SWITCH(CORVANE_C2WATCH, Plain, Flag, "", Interpreter, "Prints the interpreted instructions at $C2FC40-$C2FF00 with the S-DD1 state (at most 3000 lines).")
CORVANE_SWITCH(CORVANE_CYC_WATCH, Plain, Range, "", Interpreter, "Prints the cycle accounting of each instruction whose address lies in the hex range lo-hi.")
CORVANE_SWITCH(CORVANE_IBRWATCH, Plain, Range, "", Interpreter, "Prints the entry, calls and exit of each bridge run that starts in the hex range lo-hi.")
CORVANE_SWITCH(CORVANE_IBRWATCH_FRAME, Plain, Int, "-1", Interpreter, "Limits CORVANE_IBRWATCH to this frame (-1: every frame).")
CORVANE_SWITCH(CORVANE_TRAP_YIELD, Plain, Range, "", Interpreter, "Prints each bridge resume whose address lies in the hex range lo-hi.")
CORVANE_SWITCH(CORVANE_DEADLINE_DIAG, Plain, Flag, "", Interpreter, "Prints master-clock deadlines reached outside a scheduled run (at most 8).")
CORVANE_SWITCH(CORVANE_INTERP_NOAPU, Plain, Flag, "", Interpreter, "Interpreted APU port accesses skip the audio unit's catch-up.")
CORVANE_SWITCH(CORVANE_REGWRITE_DIAG, Plain, Flag, "", Interpreter, "Prints interpreted writes to the I/O registers.")
CORVANE_SWITCH(CORVANE_APU_PORT_DIAG, Plain, Flag, "", Interpreter, "Prints interpreted accesses to the APU ports.")
CORVANE_SWITCH(CORVANE_INTERP_OPCODE_HIST, Plain, Bool, "off", Interpreter, "Counts interpreted opcodes and prints the histogram.")
CORVANE_SWITCH(CORVANE_PHASE_MS, Plain, Flag, "", Interpreter, "Times the interpreter and the frame-boundary audio sync and prints the totals.")
CORVANE_SWITCH(CORVANE_OFFRAILS_STDERR, Plain, Bool, "off", Interpreter, "Prints reads of addresses that map to no memory.")
CORVANE_SWITCH(CORVANE_PACELOG, Plain, Flag, "", Interpreter, "Prints the paced accesses of compiled code.")
CORVANE_SWITCH(CORVANE_WLOG, Plain, Path, "", Interpreter, "Write log: the file the bus writes of the watched functions go to.")
CORVANE_SWITCH(CORVANE_WLOG_MAXCALLS, Plain, Int, "", Interpreter, "Write log: at most this many watched calls are logged.")
CORVANE_SWITCH(CORVANE_WLOG_FUNC_PREFIX, Plain, Text, "vram_payload_handler_M", Interpreter, "Write log: the function-name prefix of the watched calls.")
CORVANE_SWITCH(CORVANE_WLOG_ADDR, Plain, Text, "", Interpreter, "Write log of a WRAM range: \"lo:hi:file\" (hex offsets).")
CORVANE_SWITCH(CORVANE_WLOG_ADDR_CAP, Plain, Int, "", Interpreter, "Write log of a WRAM range: at most this many lines.")
CORVANE_SWITCH(CORVANE_WLOG_ADDR_HALT, Plain, Text, "", Interpreter, "Write log of a WRAM range: \"offset:min\" stops with exit code 42 once that byte reaches min.")
CORVANE_SWITCH(CORVANE_WLOG_STATE, Plain, Flag, "", Interpreter, "Write log: adds the machine state to each logged line.")
CORVANE_SWITCH(CORVANE_STACK_CAP_ABORT, Plain, Flag, "", Interpreter, "Aborts with a stack dump when the compiled-call stack overflows.")
CORVANE_SWITCH(CORVANE_TRAP_ANCESTOR, Plain, Text, "", Interpreter, "Comma-separated function-name fragments; a call below one of them is reported.")
CORVANE_SWITCH(CORVANE_TRAP_ANCESTOR_FRAMES, Plain, Range, "", Interpreter, "Limits CORVANE_TRAP_ANCESTOR to the frames lo-hi (decimal).")
CORVANE_SWITCH(CORVANE_WLOG_INTERP_TARGET, Plain, Hex, "BB8CB5", Interpreter, "Write log: a 24-bit routine whose balanced interpreter-tier runs are logged as \"interp:scoped_target\".")
CORVANE_SWITCH(CORVANE_EXECUTION_MODE, Plain, Text, "", Interpreter, "Execution mode of compiled replacements: off, on, force, verify or auto (also lle = off, hle = on); unset: the build's default.")
CORVANE_SWITCH(CORVANE_FORCE_FLOOR, Plain, Bool, "", Interpreter, "Runs the faithful interpreter floor whatever CORVANE_EXECUTION_MODE says; \"0\" leaves the mode alone.")
CORVANE_SWITCH(CORVANE_TIER2_CAPTURE, Plain, Text, "", Interpreter, "Tier-2 discovery capture on or off (1/true/on/yes, 0/false/off/no); overrides the game, mod and configuration settings.")
CORVANE_SWITCH(CORVANE_TIER2, Plain, Text, "", Interpreter, "The same as CORVANE_TIER2_CAPTURE, read when that one is unset or empty.")
CORVANE_SWITCH(CORVANE_TIER2_JOURNAL, Plain, Path, "", Interpreter, "Tier-2 journal file; setting it (to anything but \"0\") also turns capture on.")
CORVANE_SWITCH(CORVANE_TIER2_MANIFEST, Plain, Path, "", Interpreter, "Tier-2 manifest file (the previous one is kept as <file>.<capture id>.previous.json).")
CORVANE_SWITCH(CORVANE_COVERAGE_DIR, Plain, Path, "$XDG_DATA_HOME/corvane-coverage", Interpreter, "Folder of the tier-2 journals and manifests (one subfolder per title).")
CORVANE_SWITCH(CORVANE_TIER2_VERBOSE, Plain, Bool, "off", Interpreter, "Prints the path of each tier-2 manifest written.")

// [SECTION] Console hardware
CORVANE_SWITCH(CORVANE_REG_TRACE, Plain, Bool, "off", Console, "Prints every I/O register access of the system bus.")
CORVANE_SWITCH(CORVANE_DMA_DEBUG, Plain, Flag, "", Console, "Prints every DMA and HDMA transfer.")
CORVANE_SWITCH(CORVANE_SPC_TRACE, Plain, Flag, "", Console, "Prints every SPC700 instruction.")
CORVANE_SWITCH(CORVANE_AUDIO_SHADOW, Plain, Bool, "off", Console, "Runs a second S-DSP beside the first and reports where their output differs.")
CORVANE_SWITCH(CORVANE_MSU1, Plain, Text, "", Console, "MSU-1 media: \"1\", \"on\", \"auto\" or \"true\" beside the cartridge, else a path; counts until the first mod commit, whose MSU-1 pack choice then decides.")
CORVANE_SWITCH(CORVANE_DSP1_ROM, Plain, Path, "", Console, "The DSP-1 program file (8192 bytes) looked for first.")
CORVANE_SWITCH(CORVANE_DSP1_TIMING_TRACE, Plain, Bool, "off", Console, "\"1\" prints the DSP-1's command timing.")
CORVANE_SWITCH(CORVANE_CX4_ROM, Plain, Path, "", Console, "A CX4 data ROM dump (3072 bytes) looked for first; one that differs from the computed table replaces it.")
CORVANE_SWITCH(CORVANE_SDD1_DEBUG, Plain, Flag, "", Console, "Prints the S-DD1's bank switches and decompression starts.")
CORVANE_SWITCH(CORVANE_MMC_MAP, Plain, Bool, "off", Console, "Prints S-DD1 reads of a few watched ROM pages through the bank map.")

// [SECTION] Picture processor
CORVANE_SWITCH(CORVANE_SCREEN, Plain, Text, "raw", Picture, "Colour look: raw, crt, composite or trinitron.")
CORVANE_SWITCH(CORVANE_LAYER_MASK, Plain, Int, "0xFF", Picture, "Bit mask of the drawn layers (BG1-BG4, sprites); a debugging aid.")
CORVANE_SWITCH(CORVANE_WS_EXTRA, Plain, Int, "", Picture, "Extra widescreen columns per side (at most 272) replacing the configured width; read once.")
CORVANE_SWITCH(CORVANE_WS_OBJ_EDGE_CLIP, Plain, Bool, "on", Picture, "Clips sprites at the edges of the widescreen columns; \"0\" turns it off.")
CORVANE_SWITCH(CORVANE_WS_YLOG, Plain, Text, "", Picture, "\"1...\" logs the shadow map history mode's vertical-move decisions (first 200 lines) on standard error.")

// [SECTION] Runtime layer
CORVANE_SWITCH(SNES_MULTITAP, Plain, Text, "", Runtime, "Multitap ports: off, none, port1, port2, both (also 0, 1, 2, 8).")
CORVANE_SWITCH(CORVANE_APU_TOUCH_CYCLES, Plain, Int, "256", Runtime, "APU catch-up per CPU cycle in 256ths (256 = 1.0).")
CORVANE_SWITCH(CORVANE_AUDIO_STATS, Plain, Text, "", Runtime, "Audio statistics: \"1\" on standard error, else a file they are appended to.")
CORVANE_SWITCH(CORVANE_DSPOUT, Plain, Path, "", Runtime, "Writes every S-DSP output frame as raw 16-bit stereo to this file.")
CORVANE_SWITCH(CORVANE_WRAM_TRACE_FILE, Plain, Path, "", Runtime, "Appends each frame's WRAM changes to this file.")
CORVANE_SWITCH(CORVANE_APURAM_TRACE_FILE, Plain, Path, "", Runtime, "Appends each frame's audio RAM changes to this file.")
CORVANE_SWITCH(CORVANE_DSPREG_TRACE_FILE, Plain, Path, "", Runtime, "Appends each frame's S-DSP register changes to this file.")
CORVANE_SWITCH(CORVANE_FPS, Plain, Flag, "", Runtime, "Prints the simulated frames per second once a second.")
CORVANE_SWITCH(CORVANE_RUNAHEAD, Plain, Int, "", Runtime, "Run-ahead frames (0-4; below 1 is off, above 4 is 4), replacing the configured count.")
CORVANE_SWITCH(CORVANE_REWIND, Plain, Bool, "on", Runtime, "Rewind history; \"0\" turns it off.")
CORVANE_SWITCH(CORVANE_REWIND_DEPTH, Plain, Int, "60", Runtime, "Rewind snapshots kept (4-240; below 5 is 4).")
CORVANE_SWITCH(CORVANE_REWIND_INTERVAL, Plain, Int, "6", Runtime, "Frames between two rewind snapshots (1-60; below 2 is 1).")
CORVANE_SWITCH(SNES_NETPLAY, Plain, Bool, "off", Runtime, "Netplay settings: switches netplay on (a value not starting with \"0\"); never off.")
CORVANE_SWITCH(SNES_NET_SLOT, Plain, Int, "0", Runtime, "Netplay settings: this machine's player slot.")
CORVANE_SWITCH(SNES_NET_SLOTS, Plain, Int, "2", Runtime, "Netplay settings: number of player slots.")
CORVANE_SWITCH(SNES_NET_DELAY, Plain, Int, "2", Runtime, "Netplay settings: input delay in frames.")
CORVANE_SWITCH(SNES_NET_BIND, Plain, Text, "0.0.0.0:7777", Runtime, "Netplay settings: local address (at most 63 characters).")
CORVANE_SWITCH(SNES_NET_PEER, Plain, Text, "127.0.0.1:7778", Runtime, "Netplay settings: peer address (at most 63 characters).")
CORVANE_SWITCH(SNES_NET_MODE, Plain, Text, "rollback", Runtime, "Netplay settings: \"rollback\" or \"rb\" for rollback, anything else for lockstep.")
CORVANE_SWITCH(SNES_NET_TRANSPORT, Plain, Text, "", Runtime, "Netplay settings: \"ice\"/\"ICE\" or \"lan\"/\"LAN\" (this build has no transport).")
CORVANE_SWITCH(SNES_NET_INPUT_PLAYER, Plain, Int, "-1", Runtime, "Netplay settings: the pad this machine's input drives (-1: its slot's).")
CORVANE_SWITCH(SNES_NET_SESSION_ID, Plain, Int, "1", Runtime, "Netplay settings: session id (unsigned).")
CORVANE_SWITCH(SNES_RB_PREDICTION, Plain, Int, "0", Runtime, "Netplay settings: rollback input prediction mode.")
CORVANE_SWITCH(CORVANE_FRAME_BMP, Plain, Path, "", Runtime, "Writes one frame's picture as a BMP to this file.")
CORVANE_SWITCH(CORVANE_FRAME_BMP_FRAME, Plain, Int, "-1", Runtime, "The frame CORVANE_FRAME_BMP writes (-1: every frame over the same file).")
CORVANE_SWITCH(CORVANE_FRAME_BMP_DIR, Plain, Path, "", Runtime, "Writes frame pictures as numbered BMPs into this folder.")
CORVANE_SWITCH(CORVANE_FRAME_BMP_START, Plain, Int, "0", Runtime, "First frame CORVANE_FRAME_BMP_DIR writes.")
CORVANE_SWITCH(CORVANE_FRAME_BMP_END, Plain, Int, "2147483647", Runtime, "Last frame CORVANE_FRAME_BMP_DIR writes.")
CORVANE_SWITCH(CORVANE_FRAME_BMP_STEP, Plain, Int, "60", Runtime, "Frames between two pictures of CORVANE_FRAME_BMP_DIR.")
CORVANE_SWITCH(CORVANE_FRAMEDUMP_PIXELS, Plain, Bool, "off", Runtime, "\"1\": the frame dump (--framedump) also writes each frame's pixels.")
CORVANE_SWITCH(CORVANE_FRAMEDUMP_START, Plain, Int, "0", Runtime, "First frame the frame dump writes (decimal or 0x hex).")
CORVANE_SWITCH(CORVANE_FRAMEDUMP_END, Plain, Int, "4294967295", Runtime, "Last frame the frame dump writes (decimal or 0x hex).")
CORVANE_SWITCH(CORVANE_FRAMEDUMP_VIDEO, Plain, Bool, "off", Runtime, "\"1\": the frame dump with pixels also writes each frame's VRAM, palette and sprite memory.")
CORVANE_SWITCH(CORVANE_DUMP_FULL_FB, Plain, Bool, "off", Runtime, "The state dump also writes the whole widescreen picture.")

// [SECTION] Title layer
CORVANE_SWITCH(KRO_MOTION, Plain, Text, "", Title, "120 Hz motion mode at start-up: off, interpolate or lowlatency; wins over kro_options.ini (other values: the file's mode).")
CORVANE_SWITCH(KRO_SHADER_PRESET, Plain, Text, "", Title, "Shader preset at start-up by id (slang/... or glsl/...) or label, instead of kro_options.ini's; empty means Off.")
CORVANE_SWITCH(KRO_OPTIONS_OPEN_AT, Plain, Int, "", Title, "Scripted test: the simulated frame at which the options menu opens.")
CORVANE_SWITCH(KRO_OPTIONS_CLOSE_AFTER, Plain, Int, "", Title, "Scripted test: presentations of the open menu after which it closes.")
CORVANE_SWITCH(KRO_OPTIONS_KEYS, Plain, Text, "", Title, "Scripted test: menu inputs taken one per ten presentations (u d l r o b a [ ] for the inputs, K or P for the input device).")
CORVANE_SWITCH(KRO_OPTIONS_SELECT, Plain, Text, "", Title, "Scripted test: a shader preset committed when the scripted opening happens.")

// [SECTION] Desktop host
CORVANE_SWITCH(KEYMAP_DUMP, Host, Flag, "", Host, "Prints the keyboard map read from the configuration on standard output.")
CORVANE_SWITCH(CORVANE_CRASH_TEST, Plain, Text, "", Host, "Self-test of the crash report: after 120 ticks, \"die\" stops through Die, anything else writes to address zero.")
CORVANE_SWITCH(RUN_FRAMES, Host, Int, "0", Host, "Ends the main loop after this many simulated frames (0: no limit).")
CORVANE_SWITCH(STATE_TRACE, Host, Path, "", Host, "Writes one line per simulated frame: frame, work-RAM CRC-32 and the main CPU's registers.")
CORVANE_SWITCH(FRAME_TIMING, Host, Path, "", Host, "Writes a CSV of per-presentation stage times at exit (arms the stage profile).")
CORVANE_SWITCH(HOST_PROFILE, Host, Int, "0", Host, "A non-zero number arms the main loop's stage profile; the totals go to the report at exit.")
CORVANE_SWITCH(HOST_PROFILE_START_FRAME, Host, Int, "1", Host, "The frame at which the stage profile starts (0 means 1).")
CORVANE_SWITCH(OSD_FPS, Host, Int, "", Host, "Shows the frame-rate line; \"0\" hides it unless DisplayPerfInTitle is on.")
CORVANE_SWITCH(VOLUME_DEMO, Host, Int, "", Host, "At this frame the volume goes one step down once (a demonstration of the volume bar).")
CORVANE_SWITCH(SCREENSHOT, Host, Path, "", Host, "Writes the presented picture as a PPM to this file once, at SCREENSHOT_FRAME.")
CORVANE_SWITCH(SCREENSHOT_FRAME, Host, Int, "1", Host, "The frame at or after which SCREENSHOT writes its picture.")
CORVANE_SWITCH(SCREENSHOT_DIR, Host, Path, "", Host, "Writes every presentation in the frame window as present_NNNNNN.ppm and logs it in presents.csv here.")
CORVANE_SWITCH(PRESENT_LOG, Host, Path, "", Host, "The presentation log's file (instead of SCREENSHOT_DIR/presents.csv).")
CORVANE_SWITCH(SCREENSHOT_FROM, Host, Int, "0", Host, "First frame SCREENSHOT_DIR and PRESENT_LOG cover.")
CORVANE_SWITCH(SCREENSHOT_TO, Host, Int, "2147483647", Host, "Last frame SCREENSHOT_DIR and PRESENT_LOG cover.")
CORVANE_SWITCH(CORVANE_DEBUG_PORT, Plain, Int, "", Host, "A debug port number (1-65535); checked and reported when invalid, otherwise unused.")
CORVANE_SWITCH(CORVANE_DUMP_DIR, Plain, Path, "", Host, "The folder an input script's dump lines write their state-dump files to (empty: the working folder).")
CORVANE_SWITCH(OVERLAY_SELFTEST_PAD, Host, Int, "", Host, "At this frame a virtual gamepad opens and closes the save-state browser, then the rewind view, from pad gestures, and reports the result.")
CORVANE_SWITCH(CORVANE_NO_LAUNCHER, Plain, Flag, "", Host, "Starts without the launcher window.")
CORVANE_SWITCH(HOLVIN_RECORD_DIR, Plain, Path, "captures", Host, "The folder recordings are made in.")

// [SECTION] Launcher
CORVANE_SWITCH(PSX_LAUNCHER_BOOT_TIMING, Plain, Bool, "off", Launcher, "Prints the launcher's start-up and shutdown timing marks on standard error; when unset or empty VYX_BOOT_TIMING decides.")
CORVANE_SWITCH(VYX_BOOT_TIMING, Plain, Bool, "off", Launcher, "The launcher's timing marks, read when PSX_LAUNCHER_BOOT_TIMING is unset or empty.")
CORVANE_SWITCH(VYX_SCRIPT, Plain, Text, "", Launcher, "Scripted test driver: commands separated by \";\" (view:, player:, capbtn:, caphk:, size:WxH, click:x,y, key:, text:, wait:N, shot:file.png, quit) run one per launcher frame.")
CORVANE_SWITCH(VYX_TEST_HIDDEN, Plain, Flag, "", Launcher, "With VYX_SCRIPT also set, the launcher window is created hidden.")
CORVANE_SWITCH(VYX_FORCE_USABLE_BOUNDS, Plain, Text, "", Launcher, "\"WxH\": the usable display area the launcher window is fitted to, in place of the display's.")
CORVANE_SWITCH(VYX_FORCE_SCALE, Plain, Text, "", Launcher, "The launcher's display scale, used when above 1 and at most 4.")
CORVANE_SWITCH(PALLIX_PICKER_SELFTEST, Plain, Text, "", Launcher, "Shows one open-file dialog, prints the three [picker-selftest] lines and skips the launcher (\"0\" and \"false\": off).")
CORVANE_SWITCH(RECOMP_NETPLAY_LAUNCH, Plain, Path, "", Launcher, "A netplay launch record: the launcher hands the match over without a window and writes <record>.status; removed from the environment once read.")

// [SECTION] Platform and the system
CORVANE_SWITCH(CORVANE_NO_MESSAGE_BOX, Plain, Bool, "off", Platform, "Never shows a message box (tests and unattended runs).")
CORVANE_SWITCH(SDL_VIDEODRIVER, System, Text, "", Platform, "SDL's video driver; \"dummy\" or \"offscreen\" means no message boxes.")
CORVANE_SWITCH(DISPLAY, System, Text, "", Platform, "The X display; without it or WAYLAND_DISPLAY no message box is shown.")
CORVANE_SWITCH(WAYLAND_DISPLAY, System, Text, "", Platform, "The Wayland display; see DISPLAY.")
CORVANE_SWITCH(HOME, System, Path, "", Platform, "The user's home folder, for the XDG folders' defaults.")
CORVANE_SWITCH(XDG_CONFIG_HOME, System, Path, "$HOME/.config", Platform, "The per-user configuration folder (absolute paths only).")
CORVANE_SWITCH(XDG_DATA_HOME, System, Path, "$HOME/.local/share", Platform, "The per-user data folder (absolute paths only).")
CORVANE_SWITCH(XDG_CACHE_HOME, System, Path, "$HOME/.cache", Platform, "The per-user cache folder (absolute paths only).")
CORVANE_SWITCH(XDG_STATE_HOME, System, Path, "$HOME/.local/state", Platform, "The per-user state folder (absolute paths only).")
