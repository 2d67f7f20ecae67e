/* The two plain records through which a host describes one launcher run
 * (`RecompLauncherCSeed`) and shares its settings with the launcher
 * (`RecompLauncherCHostConfig`). They cross a C boundary shared by every
 * console port of the launcher library, so their field order and widths are
 * fixed: texts, lists, pointers and callbacks are 8 bytes, flags, ints and the
 * CRC 4 bytes, the two digest counts 8 bytes. Both are zero-filled by their
 * writer before any field is set; zero or null always means "not offered"
 * or "not supplied". The settings block holds no pointers and is copied with
 * a byte copy. This header compiles as C11 and as C++. */
#ifndef CORVANE_LAUNCHER_C_API_H
#define CORVANE_LAUNCHER_C_API_H

#include <stddef.h>
#include <stdint.h>

#include "mods/recomp_launcher_mod_provider.h"

#ifdef __cplusplus
extern "C" {
#endif

struct LauncherModel;

/* The netplay service table: 8-byte slots, slot 0 the provider's user data
 * that every call receives first. No provider exists in this edition. The
 * launcher reads it through its typed view, which names every slot with its
 * call form (launcher/launcher_netplay_table.h). */
typedef union RecompLauncherCNetplaySlot {
  void *user;
  void (*fn)(void);
} RecompLauncherCNetplaySlot;
enum { kNetplaySlotCount = 128 };
typedef struct RecompLauncherCNetplayCallbacks {
  RecompLauncherCNetplaySlot slot[kNetplaySlotCount];
} RecompLauncherCNetplayCallbacks;
typedef struct RecompLauncherCHostConfig RecompLauncherCHostConfig;

/* Answer of a firmware check (disc consoles). */
typedef struct RecompLauncherCBiosStatus {
  int32_t usable;
  int32_t known;
  char message[160];
  int32_t needs_build;
  int32_t built_in;
} RecompLauncherCBiosStatus;

/* One entry of a disc console's disc set. */
typedef struct RecompLauncherCDisc {
  int32_t number; /* 0 or less: its position plus one */
  const char *label;
  const char *default_path;
} RecompLauncherCDisc;

/* What is known about the chosen disc image of a disc console. The host's
 * `disc_inspect_callback` may fill it; the launcher's own checks complete
 * whatever it leaves at zero. */
typedef struct RecompLauncherCDiscInfo {
  char serial[16];
  char region[8];
  int32_t iso_header_ok; /* the data track carries an ISO 9660 volume header */
  char title[64];
  char track_message[160]; /* why the track layout is not accepted, or empty */
  int32_t verdict;         /* 0 not recognised, 1 verified, 2 verified with warnings, 3 failed */
  int32_t sbi_state;       /* 0 not applicable, 1 missing, 2 present */
  int32_t track_count;
  int32_t tracks_ok;
  int32_t reserved;
} RecompLauncherCDiscInfo;

/* Progress report of a background job: fraction 0..1 or -1, text may be null. */
typedef void (*RecompLauncherProgressFn)(void *job, float fraction, const char *text);
/* Job kinds 0, 1, 3, 4: (input, output, 512, message, 256, progress, job). */
typedef int (*RecompLauncherJobFn)(const char *input, char *output, int output_size, char *message,
                                   int message_size, RecompLauncherProgressFn progress, void *job);
typedef int (*RecompLauncherConvertFn)(const char *input, char *output, int output_size, char *message,
                                       int message_size);
typedef int (*RecompLauncherToolchainFn)(int mode, const char *zip_path, char *message, int message_size,
                                         RecompLauncherProgressFn progress, void *job);
typedef int (*RecompLauncherBiosPrepareFn)(const char *input, char *message, int message_size,
                                           RecompLauncherProgressFn progress, void *job);

typedef struct RecompLauncherCSeed {
  const char *title;
  const char *region;
  uint32_t expected_crc32;
  int32_t has_expected_crc32;
  const uint8_t *expected_sha256_list; /* 32 raw bytes per entry */
  int64_t expected_sha256_count;
  const char *const *expected_sha1_list; /* 40 hexadecimal digits each */
  int64_t expected_sha1_count;
  int32_t widescreen_offered;
  int32_t player_count;
  int32_t msu1_offered;
  const char *msu1_patch_prompt;
  const char *msu1_patch_path;
  const char *battery_save_path;
  const char *console_name;
  const char *theme_key;
  const char *config_path;
  const char *keybinds_path;
  int32_t pad_type_offered;
  int32_t pad_type_selectable;
  int32_t fixed_pad_type;
  int32_t controller_panel_hidden;
  int32_t aspect_mask;
  int32_t window_size_offered;
  int32_t renderer_offered;
  int32_t internal_resolution_offered;
  int32_t antialiasing_offered;
  int32_t texture_filter_offered;
  int32_t screen_kind_offered;
  int32_t frame_interp_offered;
  int32_t spu_hq_offered;
  int32_t skip_fmv_offered;
  int32_t bios_needed;
  int32_t deadzone_steps_offered;
  const char *media_noun;
  const char *const *language_names;
  int32_t language_count;
  int (*disc_inspect_callback)(const char *disc_path, void *disc_info /* 272 bytes */);
  int (*memcard_callback)(const char *card_path, void *card_record);
  const char *boxart_path;
  const char *const *aspect_options;
  int32_t aspect_option_count;
  int32_t aspect_experimental;
  const char *const *audio_device_names;
  int32_t audio_device_count;
  const char *const *renderer_labels;
  int32_t renderer_count;
  const char *const *renderer_ids;
  const char *renderer_note;
  int32_t pak_port_count;
  int (*pak_inspect_callback)(const char *cart_path, const char *save_path, void *info /* 152 bytes */);
  int32_t bindings_section_hidden;
  int32_t mouse_offered;
  int32_t integer_scale_offered;
  int32_t hdpack_offered;
  const char *password_text_file;
  const char *password_label;
  const char *password_file;
  const char *password_caption;
  int32_t password_record_size;
  int32_t password_record_offset;
  int32_t zapper_offered;
  int32_t solar_offered;
  int32_t adaptive_view_offered;
  int32_t netplay_enabled;
  const RecompLauncherCNetplayCallbacks *netplay;
  int32_t netplay_open_at_start;
  const char *netplay_room_name;
  int32_t open_setup_at_start;
  int (*bios_check_callback)(const char *bios_path, RecompLauncherCBiosStatus *out);
  RecompLauncherConvertFn convert_callback;
  const char *setup_button_label;
  const char *setup_description;
  const char *rom_sidecar_name;
  void (*setup_paths_callback)(void *user, const char *rom_path, const char *bios_path);
  void *setup_paths_user;
  const RecompLauncherCModProvider *mod_provider;
  int32_t gyro_offered;
  int32_t scaling_filter_offered;
  int32_t affine_filter_offered;
  const char *const *display_layout_names;
  int32_t display_layout_count;
  int32_t generate_step;
  const char *prepare_title;
  const char *prepare_status;
  const char *prepare_done_text;
  RecompLauncherJobFn prepare_callback;
  RecompLauncherJobFn rebuild_callback;
  int32_t auto_build;
  int32_t restart_after_job;
  const char *rebuild_status;
  const char *rebuild_done_text;
  RecompLauncherJobFn pgo_callback;
  const char *pgo_status;
  const char *pgo_done_text;
  RecompLauncherJobFn fmv_timing_callback;
  const char *fmv_timing_status;
  const char *fmv_timing_done_text;
  int32_t setup_required;
  int32_t toolchain_step;
  int (*toolchain_ready_callback)(void);
  RecompLauncherToolchainFn ensure_toolchain_callback;
  int32_t perspective_texturing_offered;
  int32_t rewind_offered;
  int32_t vsync_offered;
  int32_t setup_flow;
  int (*toolchain_update_callback)(char *current, int current_size, char *latest, int latest_size);
  const char *(*toolchain_hint_callback)(void);
  const char *aspect_label;
  const char *aspect_help;
  const RecompLauncherCHostConfig *defaults;
  int32_t assist_tools_offered;
  const char *assist_description;
  const char *credits_text;
  int32_t keeps_bindings;
  const char *const *assist_names;
  int32_t assist_count;
  int32_t identity_offered;
  const char *identity_text;
  int32_t shader_offered;
  int32_t fmv_filter_offered;
  const int32_t *assist_default_keys; /* eight entries */
  const int32_t *assist_default_pads; /* eight entries */
  int32_t fast_forward_min;
  int32_t fast_forward_max;
  int32_t rom_patch_offered;
  const char *rom_patch_label;
  const char *rom_patch_cache_dir;
  const char *rom_patch_output_sha1;
  const RecompLauncherCDisc *disc_set;
  int32_t disc_count;
  const char *icon_path;
  void (*setup_discs_callback)(void *user, const char *const *disc_paths, int count, const char *bios_path);
  int32_t virtual_stylus_offered;
  int (*sbi_callback)(const char *disc_path, const char *sbi_path, char *output, int output_size,
                      char *message, int message_size);
  int32_t frame_blend_offered;
  int32_t run_ahead_offered;
  int32_t aspect_offered;
  int32_t in_game;
  int32_t in_game_launcher_offered;
  int32_t scanlines_offered;
  const char *const *netplay_view_names;
  int32_t netplay_view_count;
  const char *const *game_file_patterns;
  int32_t game_file_pattern_count;
  const char *game_file_picker_label;
  const char *bios_name;
  const char *const *bios_picker_patterns;
  int32_t bios_picker_count;
  const char *bios_picker_label;
  int (*bios_inspect_callback)(void *user, const char *bios_path, const char *rom_path,
                               RecompLauncherCBiosStatus *out);
  void *bios_inspect_user;
  int32_t host_keeps_rom_path;
  const char *const *internal_resolution_labels;
  const int32_t *internal_resolution_values;
  int32_t internal_resolution_count;
  const char *internal_resolution_note;
  int32_t dynamic_resolution_offered;
  int32_t render_pipeline_offered;
  void (*netplay_activity_callback)(int active);
  RecompLauncherBiosPrepareFn bios_prepare_callback;
  const char *bios_prepare_title;
  const char *bios_prepare_note;
  const char *bios_prepare_button;
  const char *bios_prepare_status;
  const char *bios_prepare_done_text;
  int32_t assist_mask_shortcut;
  int32_t quality_mask;
  int32_t quality_detected;
  const char *quality_detail;
  void (*quality_apply_callback)(int preset, RecompLauncherCHostConfig *settings);
  int (*quality_detect_callback)(struct LauncherModel *model);
  /* The host builds with the system's own tools and has nothing to download:
   * the build-tools step shows the toolchain hint instead of the pack choices. */
  int32_t toolchain_from_system;
  /* Whether a game file is one the game can load: 1 when it is, else 0 with
   * the reason for the player in `reason`. Asked whenever a file is chosen;
   * a refused file cannot be played, generated from or remembered. */
  int (*rom_check_callback)(const char *rom_path, char *reason, int reason_size);
} RecompLauncherCSeed;

enum { kLauncherPlayers = 8, kLauncherBindRows = 24, kLauncherNetplayMatchBytes = 248 };

/* Per-player fields are named as the ini keys name them (SourceP1,
 * Deadzone, DeadzoneP2, GuidP1 ...) and reachable as arrays through the
 * unions. */
struct RecompLauncherCHostConfig {
  int32_t OutputMethod;
  int32_t WindowScale;
  int32_t Fullscreen;
  int32_t IgnoreAspectRatio;
  int32_t LinearFiltering;
  int32_t Widescreen;
  int32_t EnableAudio;
  int32_t AudioFreq;
  int32_t Volume;
  union {
    int32_t SourceP[8];
    struct { int32_t SourceP1, SourceP2, SourceP3, SourceP4, SourceP5, SourceP6, SourceP7, SourceP8; };
  };
  union {
    int32_t DeadzoneP[8];
    struct { int32_t Deadzone, DeadzoneP2, DeadzoneP3, DeadzoneP4, DeadzoneP5, DeadzoneP6, DeadzoneP7, DeadzoneP8; };
  };
  int32_t SkipLauncher;
  int32_t Msu1Enabled;
  char Msu1Dir[512];
  int32_t PadMode[8];
  int32_t DisplayAspect;
  int32_t WindowWidth;
  int32_t RendererIndex;
  int32_t Supersampling;
  int32_t Antialiasing;
  int32_t TextureFilter;
  int32_t ScreenKind;
  int32_t FrameInterp;
  int32_t InterpFps;
  int32_t SpuHq;
  int32_t SkipFmv;
  int32_t TurboLoads;
  int32_t Language;
  char BiosPath[512];
  char MemcardPaths[2][512];
  int32_t MemcardEnabled[2];
  char AudioDevice[128];
  char PakRomPaths[4][512];
  char PakSavePaths[4][512];
  int32_t PakEnabled[4];
  int32_t MouseSource;
  float MouseSensitivity;
  int32_t MouseInvertX;
  int32_t MouseInvertY;
  int32_t MouseBind[3];
  int32_t IntegerScale;
  int32_t HdPack;
  char HdPackPath[512];
  int32_t WsCells;
  int32_t AdaptiveView;
  char PlayerName[64];
  uint8_t NetplayMatch[248];
  union {
    char GuidP[8][40];
    struct { char GuidP1[40], GuidP2[40], GuidP3[40], GuidP4[40], GuidP5[40], GuidP6[40], GuidP7[40], GuidP8[40]; };
  };
  float GyroSensitivity;
  int32_t SharpScaling;
  int32_t AffineFilter;
  char SolarZip[16];
  char SolarCountry[8];
  int32_t SolarSource;
  int32_t SolarManualStep;
  int32_t SolarFullSun;
  int32_t DisplayLayout;
  int32_t GeometryCorrection;
  int32_t PerspectiveTexturing;
  int32_t Multitap;
  int32_t MultitapAnalog;
  int32_t AssistToolsEnabled;
  int32_t KeyBindings[8][24];
  int32_t PadBindings[8][24];
  int32_t FastForwardSpeed;
  int32_t AssistKeys[8];
  int32_t AssistPads[8];
  int32_t Depth;
  int32_t Interval;
  char Shader[512];
  int32_t FmvFilter;
  int32_t VSync;
  int32_t RomPatchEnabled;
  char RomPatchPath[512];
  char RomPatchSourcePath[512];
  char RomPatchOutputSha1[41];
  char RomPatchCrc[11];
  int32_t Enabled;
  int32_t SelectedDisc;
  int32_t VirtualStylus;
  int32_t FrameBlend;
  int32_t RunAhead;
  char Renderer[64];
  int32_t PadInstance[8];
  int32_t Scanlines;
  int32_t ScanlineStrength;
  int32_t NetplayView;
  int32_t InternalResolution;
  int32_t ZapperMouse;
  int32_t ZapperCrosshair;
  int32_t DynamicResolution;
  int32_t DynamicResolutionMin;
  int32_t RenderThread;
  int32_t PresentThread;
  int32_t FrameGeneration;
  int32_t QualityPreset;
  int32_t QualityBase;
};

/* The layouts are a boundary between separately built code: any change of
 * order or width must show here. */
#if defined(__cplusplus)
#define CORVANE_LAUNCHER_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define CORVANE_LAUNCHER_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
CORVANE_LAUNCHER_ASSERT(sizeof(RecompLauncherCBiosStatus) == 176, "firmware status layout");
CORVANE_LAUNCHER_ASSERT(sizeof(RecompLauncherCDiscInfo) == 272, "disc information layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCDiscInfo, verdict) == 252, "disc information layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, expected_crc32) == 16, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, expected_sha256_count) == 32, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, widescreen_offered) == 56, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, msu1_patch_prompt) == 72, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, pad_type_offered) == 128, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, media_noun) == 192, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, mod_provider) == 480, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCSeed, rom_check_callback) == 1144, "seed layout");
CORVANE_LAUNCHER_ASSERT(sizeof(RecompLauncherCSeed) == 1152, "seed layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, SourceP1) == 36, "settings layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, Msu1Dir) == 108, "settings layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, NetplayMatch) == 7108, "settings layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, Shader) == 9360, "settings layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, RomPatchCrc) == 10949, "settings layout");
CORVANE_LAUNCHER_ASSERT(offsetof(RecompLauncherCHostConfig, QualityBase) == 11124, "settings layout");
CORVANE_LAUNCHER_ASSERT(sizeof(RecompLauncherCHostConfig) == 11128, "settings layout");
#undef CORVANE_LAUNCHER_ASSERT

#ifdef __cplusplus
}
#endif

#endif
