// The title's descriptor for the desktop host. The options menu, display,
// widescreen and motion callbacks join it as the title layer grows; until
// then the host's defaults apply to them.
#include "host/game_host.h"

#include "runtime/rtl/game_registration.h"
#include "title/game_host_text.h"

// The title's runtime record comes with the title's game callbacks. Until
// they are part of the build the descriptor carries a record with the
// title's identity only (no callbacks), so the host can start up to the
// point where it needs the game.
#if __has_include("title/game_info.h")
#include "title/game_info.h"
#define KRO_GAME_INFO (&kGameInfo)
#else
static const GameInfo kIdentityOnlyGameInfo = {.id = "thistlemoor", .save_prefix = "save"};
#define KRO_GAME_INFO (&kIdentityOnlyGameInfo)
#endif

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
    .game_info = KRO_GAME_INFO,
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
    .after_config = nullptr,
    .on_rom_loaded = nullptr,
    .on_reset = nullptr,
    .pre_frame = nullptr,
    .post_frame = nullptr,
    .catch_up_query = nullptr,
    .prepare_frame = nullptr,
    .begin_frame = nullptr,
    .end_frame = nullptr,
    .draw_frame = nullptr,
    .presentation_hz = nullptr,
    .window_base_width = nullptr,
    .window_base_height = nullptr,
    .compute_viewport = nullptr,
    .aspect_labels = kQorWidescreenLabels,
    .aspect_label_count = kQorWidescreenLabelCount,
    .aspect_label = kKroAspectLabel,
    .aspect_help = kKroAspectHelp,
    .rom_sha1_list = nullptr,
    .rom_sha1_count = 0,
    .rewind_offered = 0,
    .in_game_launcher = 1,
    .configure_launcher = nullptr,
    .on_shutdown = nullptr,
    .options_on_key = nullptr,
    .options_on_pad_button = nullptr,
    .modal_active = nullptr,
    .draw_modal = nullptr,
    .draw_modal_layer = nullptr,
    .launcher_widescreen_get = nullptr,
    .launcher_widescreen_set = nullptr,
};
