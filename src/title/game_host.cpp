// The title's descriptor for the desktop host.
#include "title/game_host.h"

#include "runtime/rtl/game_registration.h"
#include "title/game_host_text.h"
#include "title/game_info.h"
#include "title/kro_display.h"
#include "title/kro_interp.h"
#include "title/kro_options.h"
#include "title/kro_widescreen.h"

// The one record the host reads for this title. Each null or zero field falls back to the host's
// default or skips that step. The title supplies its texts, one player, widescreen offered and set
// to 1, the in-game launcher, and hooks for frame preparation, drawing, window and viewport
// sizing, launcher setup and the options modal. The aspect labels are the two entries Off and
// 16:9, with their count from game_host_text.h. The ROM digests come from game_identity.cpp and
// may be empty, and the host then resolves the cartridge without an expected digest.
const GameHostDescriptor kGameHost = {
    .display_name = kKroDisplayName,
    .window_title = kKroWindowTitle,
    .launcher_title = nullptr,
    .region = kKroRegion,
    .rom_filename = kKroRomFilename,
    .rom_sha256 = kKroRomSha256,
    .rom_crc32 = kKroRomCrc32,
    .mod_id = kKroModId,
    .version = kKroVersion,
    .env_prefix = nullptr,
    .battery_save_path = nullptr,
    .default_config_ini = kKroDefaultConfigIni,
    .game_info = &kGameInfo,
    .player_count = 1,
    .widescreen_offered = 1,
    .msu1_offered = 0,
    .simulation_hz = 0,
    .frame_width = 0,
    .frame_height = 0,
    .widescreen = 1,
    .state_menu_defaults = 0,
    .aspect_offered = 0,
    .shader_offered = 0,
    .spc_player_factory = nullptr,
    .mod_provider_factory = nullptr,
    .after_config = KroOptions_AfterConfig,
    .on_rom_loaded = nullptr,
    .on_reset = nullptr,
    .pre_frame = nullptr,
    .post_frame = nullptr,
    .catch_up_query = nullptr,
    .prepare_frame = KroPrepareFrame,
    .begin_frame = KroBeginFrame,
    .end_frame = KroEndFrame,
    .draw_frame = KroInterp_DrawFrame,
    .presentation_hz = KroInterp_PresentationHz,
    .window_base_width = KroWindowWidth,
    .window_base_height = KroDisplay_GetWindowBaseHeight,
    .compute_viewport = KroComputeViewport,
    .aspect_labels = kQorWidescreenLabels,
    .aspect_label_count = kQorWidescreenLabelCount,
    .aspect_label = kKroAspectLabel,
    .aspect_help = kKroAspectHelp,
    .rom_sha1_list = nullptr,
    .rom_sha1_count = 0,
    .rewind_offered = 0,
    .in_game_launcher = 1,
    .configure_launcher = KroConfigureLauncher,
    .on_shutdown = nullptr,
    .options_on_key = KroOptions_OnKey,
    .options_on_pad_button = KroOptions_OnGamepadButton,
    .modal_active = KroOptions_ModalActive,
    .draw_modal = KroOptions_DrawModal,
    .draw_modal_layer = KroOptions_DrawModalLayer,
    .launcher_widescreen_get = KroLauncherWidescreenGet,
    .launcher_widescreen_set = KroLauncherWidescreenSet,
};
