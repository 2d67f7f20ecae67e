// The record through which a title tells the generic desktop host who it is
// and hooks into it. The title defines one constant instance, `kGameHost`;
// the host keeps its address in `g_game` (host/game_host_state.h) and never
// writes to it. A null
// pointer, an empty text or a zero number always means "use the default or
// skip the step"; only `display_name` and `game_info` are required.
#pragma once
#include <cstdint>

struct GameInfo;
struct RecompLauncherCSeed;
struct RecompLauncherCModProvider;
struct SpcPlayer;

// What the host hands the title after each simulated frame.
struct HostFrameInfo {
  uint32_t frame;         // frames simulated so far, this one included
  double seconds;         // since the main loop started
  double frame_seconds;   // from just before pre_frame to the frame's end
  int32_t audio_rate;     // output rate in Hz, 0 when audio is off
};

// A picture rectangle in output pixels.
struct HostViewportRect {
  int32_t x, y, w, h;
};

// The request and answer of the title's modal layer hook.
struct HostModalLayerRequest {
  int32_t output_w, output_h;
  int32_t rect_x, rect_y, rect_w, rect_h;
  const uint32_t *frozen;  // null when there is no frozen picture
  int32_t frozen_w, frozen_h;
};
struct HostModalLayer {
  const uint32_t *pixels;
  int32_t x, y, w, h;
};

struct GameHostDescriptor {
  const char *display_name;
  const char *window_title;
  const char *launcher_title;
  const char *region;
  const char *rom_filename;
  const char *rom_sha256;          // 64 hexadecimal digits
  const char *rom_crc32;           // 8 hexadecimal digits
  const char *mod_id;
  const char *version;
  const char *env_prefix;
  const char *battery_save_path;
  const char *default_config_ini;
  const GameInfo *game_info;
  int32_t player_count;
  int32_t widescreen_offered;
  int32_t msu1_offered;
  double simulation_hz;
  int32_t frame_width, frame_height;
  int32_t widescreen;
  int32_t state_menu_defaults;
  int32_t aspect_offered;
  int32_t shader_offered;
  SpcPlayer *(*spc_player_factory)(void);
  const RecompLauncherCModProvider *(*mod_provider_factory)(void);
  void (*after_config)(void);
  void (*on_rom_loaded)(const uint8_t *image, uint32_t size);
  void (*on_reset)(void);
  void (*pre_frame)(void);
  void (*post_frame)(const HostFrameInfo *info);
  int32_t (*catch_up_query)(void);
  void (*prepare_frame)(int output_w, int output_h, int *frame_w, int *frame_h);
  void (*begin_frame)(uint32_t frame);
  void (*end_frame)(uint32_t *pixels, uint32_t frame);
  int32_t (*draw_frame)(uint32_t *target, int target_pitch, const uint32_t *picture, int width, int height,
                        double phase);
  double (*presentation_hz)(double display_hz);
  int32_t (*window_base_width)(int frame_width);
  int32_t (*window_base_height)(void);
  void (*compute_viewport)(int frame_w, int frame_h, int output_w, int output_h, HostViewportRect *rect);
  const char *const *aspect_labels;
  int32_t aspect_label_count;
  const char *aspect_label;
  const char *aspect_help;
  const char *const *rom_sha1_list;
  int32_t rom_sha1_count;
  int32_t rewind_offered;
  int32_t in_game_launcher;
  int (*configure_launcher)(RecompLauncherCSeed *seed);
  void (*on_shutdown)(void);
  int32_t (*options_on_key)(int key, int modifiers, int pressed, int repeat);
  int32_t (*options_on_pad_button)(int button, int pressed);
  int32_t (*modal_active)(void);
  // Draws the modal into a buffer of width x height pixels, pitch in bytes.
  void (*draw_modal)(uint32_t *pixels, int pitch, int width, int height);
  bool (*draw_modal_layer)(const HostModalLayerRequest *request, HostModalLayer *answer);
  int32_t (*launcher_widescreen_get)(void);
  void (*launcher_widescreen_set)(int choice);
};

// The title's descriptor.
extern const GameHostDescriptor kGameHost;
