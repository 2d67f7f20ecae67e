/* The C interface of the outside shader runtime that runs slang presets
 * ("librashader.so", loaded at run time): its records and the 44 entry
 * points the presenter resolves by name, in the order it keeps them. Plain
 * C, so a stand-in library written in C can declare the same functions.
 *
 * Every call returns an error object (null on success) unless noted; the
 * library owns the objects behind the opaque handles. */
#ifndef KRO_LIBRA_API_H
#define KRO_LIBRA_API_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The only ABI the presenter speaks; any other version counts as absent. */
#define KRO_LIBRA_ABI_VERSION 2

/* Opaque handles to objects the library owns; the presenter only passes them back. The free calls
   take a pointer to the handle, as in libra_preset_free(&preset) and
   libra_vk_filter_chain_free(&chain). */
typedef struct libra_error *libra_error_t;
/* A parsed preset. The chain create calls take it by pointer, and the Vulkan side frees it with
   libra_preset_free right after libra_vk_filter_chain_create_deferred, whatever that call
   returned. */
typedef struct libra_shader_preset *libra_shader_preset_t;
/* Filled by the libra_preset_ctx_set_* calls and then read by libra_preset_create_with_context or
   libra_preset_create_with_options, which take it by pointer. */
typedef struct libra_preset_ctx *libra_preset_ctx_t;
/* The OpenGL chain. Every OpenGL frame, pass-count and parameter call takes a pointer to this
   handle. */
typedef struct libra_gl_filter_chain *libra_gl_filter_chain_t;
/* The Vulkan chain, used like the OpenGL one. The presenter keeps one at a time in its Vulkan
   record and frees it before building the next. */
typedef struct libra_vk_filter_chain *libra_vk_filter_chain_t;

/* GL functions by name, for the chain's own GL calls. */
typedef const void *(*libra_gl_loader_t)(const char *name);

/* A preset's runtime parameters, filled by libra_preset_get_runtime_params and handed back by
   value to libra_preset_free_runtime_params. `parameters` is untyped here, and `length` is its
   count. */
typedef struct libra_preset_param_list {
  const void *parameters;
  uint64_t length;
  uint64_t _internal_alloc;
} libra_preset_param_list_t;

/* The area of the output image a frame is drawn into, with a float origin and a size in whole
   pixels. The Vulkan hook passes {0, 0, picture width, picture height}, which is the whole output
   image. */
typedef struct libra_viewport {
  float x, y;
  /* The size fields are unsigned, so nothing negative can reach the library. The Vulkan hook
     returns before building a viewport when the picture is smaller than 1x1. */
  uint32_t width, height;
} libra_viewport_t;

/* OpenGL: textures by name, format as a GL internal format. */
typedef struct libra_image_gl {
  /* `handle` is the texture name and `format` its internal format; width and height give its size
     in pixels. */
  uint32_t handle;
  uint32_t format;
  uint32_t width, height;
} libra_image_gl_t;

/* Options for libra_gl_filter_chain_create, passed by pointer. Like filter_chain_vk_opt_t, it
   opens with a size_t `version` ahead of its small fields. */
typedef struct filter_chain_gl_opt {
  size_t version;
  uint16_t glsl_version;
  uint8_t use_dsa;
  uint8_t force_no_mipmaps;
  uint8_t disable_cache;
} filter_chain_gl_opt_t;

/* Vulkan handles travel as pointers or 64-bit values, so this header needs
 * no Vulkan header; the layouts match VkImage (64-bit), VkFormat (32-bit)
 * and the dispatchable handles (pointers). */
typedef struct libra_image_vk {
  /* Holds a VkImage. The Vulkan hook fills it with (uint64_t)image and VK_FORMAT_B8G8R8A8_UNORM,
     the format of every image the presenter creates. */
  uint64_t handle;
  int32_t format;
  /* In pixels: the frame's size for the input image and the picture's size for the output image. */
  uint32_t width, height;
} libra_image_vk_t;

/* The device the chain renders on, passed by value to both Vulkan create calls. The presenter
   fills it with the instance, physical device, device and queue it reads from SDL's renderer
   properties, so the chain works on SDL's device. */
typedef struct libra_device_vk {
  void *physical_device;
  void *instance;
  void *device;
  /* The presenter passes queue 0 of SDL's graphics queue family, which is the same queue it
     submits the chain's setup and frame command buffers to. */
  void *queue;
  /* PFN_vkGetInstanceProcAddr */
  void *(*entry)(void *instance, const char *name);
} libra_device_vk_t;

/* Options for both Vulkan create calls, passed by pointer. The presenter zeroes the record and
   then sets only version to 5 and frames_in_flight to 2, so every 8-bit flag stays 0. */
typedef struct filter_chain_vk_opt {
  size_t version;
  uint32_t frames_in_flight;
  uint8_t force_no_mipmaps;
  uint8_t use_dynamic_rendering;
  uint8_t disable_cache;
} filter_chain_vk_opt_t;

/* X(return type, name, parameter list): the 44 entry points. */
#define KRO_LIBRA_FUNCS(X)                                                                                   \
  X(size_t, libra_instance_abi_version, (void))                                                              \
  X(size_t, libra_instance_api_version, (void))                                                              \
  X(libra_error_t, libra_preset_ctx_create, (libra_preset_ctx_t * out))                                     \
  X(libra_error_t, libra_preset_ctx_free, (libra_preset_ctx_t * ctx))                                       \
  X(libra_error_t, libra_preset_ctx_set_core_name, (libra_preset_ctx_t * ctx, const char *name))            \
  X(libra_error_t, libra_preset_ctx_set_content_dir, (libra_preset_ctx_t * ctx, const char *dir))           \
  X(libra_error_t, libra_preset_ctx_set_param, (libra_preset_ctx_t * ctx, const char *name, const char *v)) \
  X(libra_error_t, libra_preset_ctx_set_runtime, (libra_preset_ctx_t * ctx, uint32_t runtime))              \
  X(libra_error_t, libra_preset_ctx_set_core_rotation, (libra_preset_ctx_t * ctx, uint32_t rotation))       \
  X(libra_error_t, libra_preset_ctx_set_user_rotation, (libra_preset_ctx_t * ctx, uint32_t rotation))       \
  X(libra_error_t, libra_preset_ctx_set_screen_orientation, (libra_preset_ctx_t * ctx, uint32_t o))         \
  X(libra_error_t, libra_preset_ctx_set_allow_rotation, (libra_preset_ctx_t * ctx, uint8_t allow))          \
  X(libra_error_t, libra_preset_ctx_set_view_aspect_orientation, (libra_preset_ctx_t * ctx, uint32_t o))    \
  X(libra_error_t, libra_preset_ctx_set_core_aspect_orientation, (libra_preset_ctx_t * ctx, uint32_t o))    \
  X(libra_error_t, libra_preset_create, (const char *filename, libra_shader_preset_t *out))                 \
  X(libra_error_t, libra_preset_create_with_context,                                                         \
    (const char *filename, libra_preset_ctx_t *ctx, libra_shader_preset_t *out))                            \
  X(libra_error_t, libra_preset_create_with_options,                                                         \
    (const char *filename, libra_preset_ctx_t *ctx, const void *options, libra_shader_preset_t *out))       \
  X(libra_error_t, libra_preset_color_space, (libra_shader_preset_t * preset, uint32_t *out))               \
  X(libra_error_t, libra_preset_free, (libra_shader_preset_t * preset))                                     \
  X(libra_error_t, libra_preset_set_param, (libra_shader_preset_t * preset, const char *name, float value)) \
  X(libra_error_t, libra_preset_get_param, (libra_shader_preset_t * preset, const char *name, float *out))  \
  X(libra_error_t, libra_preset_print, (libra_shader_preset_t * preset))                                    \
  X(libra_error_t, libra_preset_get_runtime_params,                                                          \
    (libra_shader_preset_t * preset, libra_preset_param_list_t *out))                                       \
  X(libra_error_t, libra_preset_free_runtime_params, (libra_preset_param_list_t list))                      \
  X(int32_t, libra_error_errno, (libra_error_t error))                                                       \
  X(int32_t, libra_error_print, (libra_error_t error))                                                       \
  X(int32_t, libra_error_free, (libra_error_t * error))                                                      \
  X(int32_t, libra_error_write, (libra_error_t error, char **out))                                           \
  X(int32_t, libra_error_free_string, (char **out))                                                          \
  X(libra_error_t, libra_gl_filter_chain_create,                                                             \
    (libra_shader_preset_t * preset, libra_gl_loader_t loader, const filter_chain_gl_opt_t *options,        \
     libra_gl_filter_chain_t *out))                                                                          \
  X(libra_error_t, libra_gl_filter_chain_frame,                                                              \
    (libra_gl_filter_chain_t * chain, size_t frame_count, libra_image_gl_t image, libra_image_gl_t out,     \
     const libra_viewport_t *viewport, const float *mvp, const void *options))                              \
  X(libra_error_t, libra_gl_filter_chain_free, (libra_gl_filter_chain_t * chain))                           \
  X(libra_error_t, libra_gl_filter_chain_get_active_pass_count, (libra_gl_filter_chain_t * chain, uint32_t *out)) \
  X(libra_error_t, libra_gl_filter_chain_set_active_pass_count, (libra_gl_filter_chain_t * chain, uint32_t n)) \
  X(libra_error_t, libra_gl_filter_chain_get_param,                                                          \
    (libra_gl_filter_chain_t * chain, const char *name, float *out))                                        \
  X(libra_error_t, libra_gl_filter_chain_set_param,                                                          \
    (libra_gl_filter_chain_t * chain, const char *name, float value))                                       \
  X(libra_error_t, libra_vk_filter_chain_create,                                                             \
    (libra_device_vk_t device, libra_shader_preset_t *preset, const filter_chain_vk_opt_t *options,         \
     libra_vk_filter_chain_t *out))                                                                          \
  X(libra_error_t, libra_vk_filter_chain_create_deferred,                                                    \
    (libra_device_vk_t device, libra_shader_preset_t *preset, void *command_buffer,                         \
     const filter_chain_vk_opt_t *options, libra_vk_filter_chain_t *out))                                   \
  X(libra_error_t, libra_vk_filter_chain_frame,                                                              \
    (libra_vk_filter_chain_t * chain, void *command_buffer, size_t frame_count, libra_image_vk_t image,     \
     libra_image_vk_t out, const libra_viewport_t *viewport, const float *mvp, const void *options))        \
  X(libra_error_t, libra_vk_filter_chain_free, (libra_vk_filter_chain_t * chain))                           \
  X(libra_error_t, libra_vk_filter_chain_get_active_pass_count, (libra_vk_filter_chain_t * chain, uint32_t *out)) \
  X(libra_error_t, libra_vk_filter_chain_set_active_pass_count, (libra_vk_filter_chain_t * chain, uint32_t n)) \
  X(libra_error_t, libra_vk_filter_chain_get_param,                                                          \
    (libra_vk_filter_chain_t * chain, const char *name, float *out))                                        \
  X(libra_error_t, libra_vk_filter_chain_set_param,                                                          \
    (libra_vk_filter_chain_t * chain, const char *name, float value))

#ifdef __cplusplus
}
#endif

#endif
