/* A stand-in for the outside shader runtime, built as "librashader.so" for
 * the presenter's tests. Its chains do not run shaders: a frame fills the
 * whole output with one fixed colour (magenta), so a capture shows whether
 * the chain ran. Built in three variants:
 *   default                ABI version 2, everything succeeds
 *   STUB_ABI=1             an ABI the presenter must treat as absent
 *   STUB_CHAIN_ERROR       chain creation returns an error object
 * Tests read its counters through kro_stub_counts. */
#define VK_NO_PROTOTYPES
#include <GL/glcorearb.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vulkan/vulkan.h>

#include "title/kro_libra_api.h"
#include "title/libra/test_librashader.h"

#ifndef STUB_ABI
#define STUB_ABI 2
#endif

/* Default visibility keeps every exported function in the shared object's dynamic symbol table,
   also in builds that hide symbols by default. */
#define EXPORT __attribute__((visibility("default")))

/* The presenter's declarations: a definition below that differs from them
 * does not compile. */
#define STUB_DECLARE(ret, name, params) EXPORT ret name params;
/* KRO_LIBRA_FUNCS expands STUB_DECLARE once per function, giving each an EXPORT prototype; the
   macro is undefined right after. */
KRO_LIBRA_FUNCS(STUB_DECLARE)
#undef STUB_DECLARE

struct libra_error {
  /* code is returned by libra_error_errno and text by libra_error_write. make_error allocates the
     object and libra_error_free releases it. */
  int32_t code;
  char text[160];
};
struct libra_shader_preset {
  /* Paths longer than the buffer are cut by snprintf; the stored path is not read again in this
     file. */
  char path[1101];
};
struct libra_gl_filter_chain {
  /* The GL entry points are fetched once through the presenter's loader at creation. The single
     framebuffer object is made in create, used by every frame and deleted in free. */
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLCLEARCOLORPROC ClearColor;
  PFNGLCLEARPROC Clear;
  PFNGLVIEWPORTPROC Viewport;
  PFNGLDISABLEPROC Disable;
  GLuint fbo;
};
struct libra_vk_filter_chain {
  /* Only the two command functions that a frame records are kept. */
  PFN_vkCmdPipelineBarrier CmdPipelineBarrier;
  PFN_vkCmdClearColorImage CmdClearColorImage;
};

/* Counters shared by every call in the process. Nothing in this file resets them, so tests compare
   values from before and after. */
static StubCounts s_counts;

/* Returns the live struct, so a test holding the pointer sees later counts. */
EXPORT const StubCounts *kro_stub_counts(void) { return &s_counts; }

/* calloc zeroes the object, and the text is cut to 159 characters plus the terminator. */
static libra_error_t make_error(int32_t code, const char *text) {
  libra_error_t e = (libra_error_t)calloc(1, sizeof *e);
  e->code = code;
  snprintf(e->text, sizeof e->text, "%s", text);
  return e;
}

EXPORT size_t libra_instance_abi_version(void) { return STUB_ABI; }
EXPORT size_t libra_instance_api_version(void) { return 1; }

/* Every preset context function succeeds without doing anything, and create hands back a null
   context. */
EXPORT libra_error_t libra_preset_ctx_create(libra_preset_ctx_t *out) { *out = NULL; return NULL; }
EXPORT libra_error_t libra_preset_ctx_free(libra_preset_ctx_t *ctx) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_core_name(libra_preset_ctx_t *ctx, const char *name) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_content_dir(libra_preset_ctx_t *ctx, const char *dir) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_param(libra_preset_ctx_t *ctx, const char *name, const char *v) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_runtime(libra_preset_ctx_t *ctx, uint32_t runtime) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_core_rotation(libra_preset_ctx_t *ctx, uint32_t rotation) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_user_rotation(libra_preset_ctx_t *ctx, uint32_t rotation) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_screen_orientation(libra_preset_ctx_t *ctx, uint32_t o) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_allow_rotation(libra_preset_ctx_t *ctx, uint8_t allow) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_view_aspect_orientation(libra_preset_ctx_t *ctx, uint32_t o) { return NULL; }
EXPORT libra_error_t libra_preset_ctx_set_core_aspect_orientation(libra_preset_ctx_t *ctx, uint32_t o) { return NULL; }

/* A preset is any file that exists. */
EXPORT libra_error_t libra_preset_create(const char *filename, libra_shader_preset_t *out) {
  /* The file is only opened to prove it can be read. On failure the error has code 1 and a text
     naming the path. */
  FILE *f = fopen(filename, "rb");
  if (!f) {
    char text[160];
    snprintf(text, sizeof text, "cannot read %s", filename);
    return make_error(1, text);
  }
  fclose(f);
  *out = (libra_shader_preset_t)calloc(1, sizeof **out);
  snprintf((*out)->path, sizeof (*out)->path, "%s", filename);
  /* Counted only on success, so a failed create leaves presets_created unchanged. */
  s_counts.presets_created++;
  return NULL;
}
EXPORT libra_error_t libra_preset_create_with_context(const char *filename, libra_preset_ctx_t *ctx,
                                                      libra_shader_preset_t *out) {
  /* The context is ignored; loading is the same as the plain create. */
  return libra_preset_create(filename, out);
}
EXPORT libra_error_t libra_preset_create_with_options(const char *filename, libra_preset_ctx_t *ctx,
                                                      const void *options, libra_shader_preset_t *out) {
  /* The options are ignored as well. */
  return libra_preset_create(filename, out);
}
EXPORT libra_error_t libra_preset_color_space(libra_shader_preset_t *preset, uint32_t *out) { *out = 0; return NULL; }
EXPORT libra_error_t libra_preset_free(libra_shader_preset_t *preset) {
  /* Only non-null handles are counted, and the handle is nulled after the free, so freeing a
     preset a chain already took adds nothing. */
  if (*preset) s_counts.presets_freed++;
  free(*preset);
  *preset = NULL;
  return NULL;
}
EXPORT libra_error_t libra_preset_set_param(libra_shader_preset_t *preset, const char *name, float value) { return NULL; }
EXPORT libra_error_t libra_preset_get_param(libra_shader_preset_t *preset, const char *name, float *out) { return NULL; }
EXPORT libra_error_t libra_preset_print(libra_shader_preset_t *preset) { return NULL; }
EXPORT libra_error_t libra_preset_get_runtime_params(libra_shader_preset_t *preset, libra_preset_param_list_t *out) {
  /* An empty list: the zeroed struct carries no parameters. */
  memset(out, 0, sizeof *out);
  return NULL;
}
EXPORT libra_error_t libra_preset_free_runtime_params(libra_preset_param_list_t list) { return NULL; }

/* A null error reads as code 0. */
EXPORT int32_t libra_error_errno(libra_error_t error) { return error ? error->code : 0; }
EXPORT int32_t libra_error_print(libra_error_t error) { return 0; }
EXPORT int32_t libra_error_free(libra_error_t *error) {
  free(*error);
  *error = NULL;
  return 0;
}
EXPORT int32_t libra_error_write(libra_error_t error, char **out) {
  /* For a null error it returns 1 and leaves *out untouched. Otherwise the text is a strdup copy
     that the caller returns through libra_error_free_string. */
  if (!error) return 1;
  *out = strdup(error->text);
  return 0;
}
EXPORT int32_t libra_error_free_string(char **out) {
  free(*out);
  *out = NULL;
  return 0;
}

/* The chain takes the preset over, as the real one does. */
static int take_preset(libra_shader_preset_t *preset) {
  /* Frees the preset and nulls the caller's handle whenever one was given, before any other check.
     A create that fails afterwards therefore still consumes the preset and adds to presets_freed. */
  if (!preset || !*preset) return 0;
  libra_preset_free(preset);
  return 1;
}

EXPORT libra_error_t libra_gl_filter_chain_create(libra_shader_preset_t *preset, libra_gl_loader_t loader,
                                                  const filter_chain_gl_opt_t *options,
                                                  libra_gl_filter_chain_t *out) {
  /* The checks run in order, with codes 2 to 5: preset, the STUB_CHAIN_ERROR build, options, then
     GL functions. */
  if (!take_preset(preset)) return make_error(2, "no preset");
#ifdef STUB_CHAIN_ERROR
  /* In this build every create returns code 3 after the preset has been consumed, and the lines up
     to the closing return are never reached. */
  return make_error(3, "stub chain refused");
#endif
  /* The options must carry version 5 and glsl_version 330; anything else, or no options, gives
     code 4. */
  if (!options || options->version != 5 || options->glsl_version != 330) return make_error(4, "bad options");
  libra_gl_filter_chain_t c = (libra_gl_filter_chain_t)calloc(1, sizeof *c);
  c->GenFramebuffers = (PFNGLGENFRAMEBUFFERSPROC)loader("glGenFramebuffers");
  c->DeleteFramebuffers = (PFNGLDELETEFRAMEBUFFERSPROC)loader("glDeleteFramebuffers");
  c->BindFramebuffer = (PFNGLBINDFRAMEBUFFERPROC)loader("glBindFramebuffer");
  c->FramebufferTexture2D = (PFNGLFRAMEBUFFERTEXTURE2DPROC)loader("glFramebufferTexture2D");
  c->ClearColor = (PFNGLCLEARCOLORPROC)loader("glClearColor");
  c->Clear = (PFNGLCLEARPROC)loader("glClear");
  c->Viewport = (PFNGLVIEWPORTPROC)loader("glViewport");
  c->Disable = (PFNGLDISABLEPROC)loader("glDisable");
  /* If the loader returns null for any one of the eight names, the partial chain is freed and
     chains_created stays unchanged. */
  if (!c->GenFramebuffers || !c->DeleteFramebuffers || !c->BindFramebuffer || !c->FramebufferTexture2D ||
      !c->ClearColor || !c->Clear || !c->Viewport || !c->Disable) {
    free(c);
    return make_error(5, "GL functions missing");
  }
  /* One framebuffer is generated per chain and reused by every frame. */
  c->GenFramebuffers(1, &c->fbo);
  *out = c;
  s_counts.chains_created++;
  return NULL;
}

EXPORT libra_error_t libra_gl_filter_chain_frame(libra_gl_filter_chain_t *chain, size_t frame_count,
                                                 libra_image_gl_t image, libra_image_gl_t out,
                                                 const libra_viewport_t *viewport, const float *mvp,
                                                 const void *options) {
  if (!chain || !*chain) return make_error(6, "no chain");
  libra_gl_filter_chain_t c = *chain;
  /* The clear goes to the output texture through the chain's own framebuffer, over the whole
     output size. */
  c->BindFramebuffer(GL_FRAMEBUFFER, c->fbo);
  c->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.handle, 0);
  c->Viewport(0, 0, (GLsizei)out.width, (GLsizei)out.height);
  /* Without this, a scissor box left by the caller would limit the clear to part of the output. */
  c->Disable(GL_SCISSOR_TEST);
  c->ClearColor(1.0f, 0.0f, 1.0f, 1.0f);
  c->Clear(GL_COLOR_BUFFER_BIT);
  /* Binding 0 leaves the default framebuffer bound rather than whatever was bound before the call. */
  c->BindFramebuffer(GL_FRAMEBUFFER, 0);
  /* frames counts calls. The last frame number and the input and output sizes let tests check what
     the presenter passed. */
  s_counts.frames++;
  s_counts.last_frame_count = frame_count;
  s_counts.last_in_w = image.width;
  s_counts.last_in_h = image.height;
  s_counts.last_out_w = out.width;
  s_counts.last_out_h = out.height;
  return NULL;
}

EXPORT libra_error_t libra_gl_filter_chain_free(libra_gl_filter_chain_t *chain) {
  /* Null and already-freed chains are ignored. The framebuffer is deleted with the function
     fetched at creation before the struct goes. */
  if (chain && *chain) {
    (*chain)->DeleteFramebuffers(1, &(*chain)->fbo);
    free(*chain);
    *chain = NULL;
    s_counts.chains_freed++;
  }
  return NULL;
}
EXPORT libra_error_t libra_gl_filter_chain_get_active_pass_count(libra_gl_filter_chain_t *chain, uint32_t *out) {
  *out = 1;
  return NULL;
}
EXPORT libra_error_t libra_gl_filter_chain_set_active_pass_count(libra_gl_filter_chain_t *chain, uint32_t n) { return NULL; }
EXPORT libra_error_t libra_gl_filter_chain_get_param(libra_gl_filter_chain_t *chain, const char *name, float *out) { return NULL; }
EXPORT libra_error_t libra_gl_filter_chain_set_param(libra_gl_filter_chain_t *chain, const char *name, float value) { return NULL; }

static libra_error_t vk_create(libra_device_vk_t device, libra_shader_preset_t *preset,
                               const filter_chain_vk_opt_t *options, libra_vk_filter_chain_t *out) {
  /* The preset is consumed first, exactly as in the GL create, so every later error still frees
     it. */
  if (!take_preset(preset)) return make_error(2, "no preset");
#ifdef STUB_CHAIN_ERROR
  return make_error(3, "stub chain refused");
#endif
  /* The options must carry version 5 and frames_in_flight 2, or creation fails with code 4. */
  if (!options || options->version != 5 || options->frames_in_flight != 2) return make_error(4, "bad options");
  /* device.entry is used as vkGetInstanceProcAddr, and it supplies vkGetDeviceProcAddr. A null
     entry therefore leaves gdpa null and ends in the "bad device" error. */
  PFN_vkGetInstanceProcAddr gipa = (PFN_vkGetInstanceProcAddr)device.entry;
  PFN_vkGetDeviceProcAddr gdpa = gipa ? (PFN_vkGetDeviceProcAddr)gipa((VkInstance)device.instance,
                                                                     "vkGetDeviceProcAddr")
                                      : NULL;
  /* The device, queue and physical device must also be set, even though only the device handle is
     used below. */
  if (!gdpa || !device.device || !device.queue || !device.physical_device) return make_error(5, "bad device");
  libra_vk_filter_chain_t c = (libra_vk_filter_chain_t)calloc(1, sizeof *c);
  c->CmdPipelineBarrier = (PFN_vkCmdPipelineBarrier)gdpa((VkDevice)device.device, "vkCmdPipelineBarrier");
  c->CmdClearColorImage = (PFN_vkCmdClearColorImage)gdpa((VkDevice)device.device, "vkCmdClearColorImage");
  /* If either lookup fails, the partial chain is freed and nothing is counted. */
  if (!c->CmdPipelineBarrier || !c->CmdClearColorImage) {
    free(c);
    return make_error(5, "Vulkan functions missing");
  }
  *out = c;
  s_counts.chains_created++;
  return NULL;
}

EXPORT libra_error_t libra_vk_filter_chain_create(libra_device_vk_t device, libra_shader_preset_t *preset,
                                                  const filter_chain_vk_opt_t *options,
                                                  libra_vk_filter_chain_t *out) {
  return vk_create(device, preset, options, out);
}
EXPORT libra_error_t libra_vk_filter_chain_create_deferred(libra_device_vk_t device, libra_shader_preset_t *preset,
                                                           void *command_buffer, const filter_chain_vk_opt_t *options,
                                                           libra_vk_filter_chain_t *out) {
  /* The deferred form only adds the command-buffer check (code 7), then creates the chain exactly
     as the immediate form; nothing is recorded into the buffer. */
  if (!command_buffer) return make_error(7, "no command buffer");
  return vk_create(device, preset, options, out);
}

/* Records one image barrier covering the colour aspect of mip level 0 and array layer 0, which the
   memset leaves at zero. No queue-family ownership changes. */
static void barrier(libra_vk_filter_chain_t c, VkCommandBuffer cmd, VkImage image, VkImageLayout from,
                    VkImageLayout to, VkAccessFlags src_access, VkAccessFlags dst_access,
                    VkPipelineStageFlags src_stage, VkPipelineStageFlags dst_stage) {
  VkImageMemoryBarrier b;
  memset(&b, 0, sizeof b);
  b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
  b.srcAccessMask = src_access;
  b.dstAccessMask = dst_access;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
  b.subresourceRange.levelCount = 1;
  b.subresourceRange.layerCount = 1;
  c->CmdPipelineBarrier(cmd, src_stage, dst_stage, 0, 0, NULL, 0, NULL, 1, &b);
}

/* The output arrives in colour-attachment layout and must leave in it. */
EXPORT libra_error_t libra_vk_filter_chain_frame(libra_vk_filter_chain_t *chain, void *command_buffer,
                                                 size_t frame_count, libra_image_vk_t image, libra_image_vk_t out,
                                                 const libra_viewport_t *viewport, const float *mvp,
                                                 const void *options) {
  if (!chain || !*chain) return make_error(6, "no chain");
  libra_vk_filter_chain_t c = *chain;
  VkCommandBuffer cmd = (VkCommandBuffer)command_buffer;
  VkImage target = (VkImage)out.handle;
  /* The clear command needs the image in a transfer layout. The barrier also orders the clear
     after earlier colour-attachment writes to the same image. */
  barrier(c, cmd, target, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
          VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_ACCESS_TRANSFER_WRITE_BIT,
          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
  /* Red, blue and alpha are 1; green stays 0 from the memset. */
  VkClearColorValue magenta;
  memset(&magenta, 0, sizeof magenta);
  magenta.float32[0] = 1.0f;
  magenta.float32[2] = 1.0f;
  magenta.float32[3] = 1.0f;
  VkImageSubresourceRange range;
  memset(&range, 0, sizeof range);
  range.aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
  range.levelCount = 1;
  range.layerCount = 1;
  c->CmdClearColorImage(cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &magenta, 1, &range);
  /* Returns the image to colour-attachment layout, so later rendering by the presenter finds the
     layout it handed over. Its access masks order that rendering after the clear. */
  barrier(c, cmd, target, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
          VK_ACCESS_TRANSFER_WRITE_BIT, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
          VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
  /* The same counters as the GL frame, so tests read both renderers the same way. */
  s_counts.frames++;
  s_counts.last_frame_count = frame_count;
  s_counts.last_in_w = image.width;
  s_counts.last_in_h = image.height;
  s_counts.last_out_w = out.width;
  s_counts.last_out_h = out.height;
  return NULL;
}

EXPORT libra_error_t libra_vk_filter_chain_free(libra_vk_filter_chain_t *chain) {
  /* No device objects were made at creation, so freeing means releasing the struct, nulling the
     handle and counting it. */
  if (chain && *chain) {
    free(*chain);
    *chain = NULL;
    s_counts.chains_freed++;
  }
  return NULL;
}
EXPORT libra_error_t libra_vk_filter_chain_get_active_pass_count(libra_vk_filter_chain_t *chain, uint32_t *out) {
  *out = 1;
  return NULL;
}
EXPORT libra_error_t libra_vk_filter_chain_set_active_pass_count(libra_vk_filter_chain_t *chain, uint32_t n) { return NULL; }
EXPORT libra_error_t libra_vk_filter_chain_get_param(libra_vk_filter_chain_t *chain, const char *name, float *out) { return NULL; }
EXPORT libra_error_t libra_vk_filter_chain_set_param(libra_vk_filter_chain_t *chain, const char *name, float value) { return NULL; }
