// Multi-pass GLSL shader presets (".glslp": a key=value file naming up to 20
// passes with their scaling, filtering, wrapping and framebuffer formats,
// lookup images and tunable parameters; or a single ".glsl" pass) loaded,
// rendered into the OpenGL back end's viewport and freed. Main thread, with
// the back end's context current; parsing alone needs no GL.
#pragma once
#include <cstdint>

#include "runtime/rtl/text_helpers.h"

constexpr int kGlslMaxPasses = 20;
constexpr int kGlslMaxTextures = 10;
constexpr int kGlslHistory = 8;

enum GlslScaleType : uint8_t {
  kGlslScaleUnset = 0,
  kGlslScaleSource = 1,
  kGlslScaleViewport = 2,
  kGlslScaleAbsolute = 3,
};

// A GL texture with the size it was last allocated with.
struct GlTextureRecord {
  uint32_t gl_texture;
  uint16_t width, height;
};

// Sampler, input size, texture size (uniforms) and texture coordinate
// (attribute) of one named texture in one pass's program; -1 when absent.
struct GlslTexUniforms {
  int texture, input_size, texture_size, tex_coord;
};

struct GlslPass {
  char *filename;
  char *alias;
  uint8_t scale_type_x, scale_type_y;
  float scale_x, scale_y;
  bool float_framebuffer, srgb_framebuffer, mipmap_input;
  uint32_t wrap_mode;
  uint32_t filter;  // 0: the default
  uint32_t frame_count_mod;
  uint32_t program, fbo;
  GlTextureRecord gl_texture;
  GlslTexUniforms self, orig, prev[7], pass[kGlslMaxPasses], pass_prev[kGlslMaxPasses], alias_of[kGlslMaxPasses + 1];
  int output_size, frame_count, frame_direction, vertex_coord, lut_tex_coord, mvp_matrix;
  int lut[kGlslMaxTextures];
};

struct GlslParam {
  char *name;
  bool has_value;
  float value, min, max;
  int uniform[kGlslMaxPasses + 1];
};

struct GlslTexture {
  char *name;
  char *filename;
  uint32_t filter, wrap_mode;
  bool mipmap;
  uint32_t gl_texture;
};

struct GlslShader {
  int n_pass;
  GlslPass *pass;  // n_pass + 1 records; [0] stands for the frame texture
  GlslParam *param;
  int n_param;
  GlslTexture textures[kGlslMaxTextures];
  int n_textures;
  uint32_t vbo, vao;
  uint32_t frame_count;
  int max_prev_frame;  // history depth, 0..7
  GlTextureRecord prev_frame[kGlslHistory];
};

// Null on failure, with the reason on standard error and nothing left
// allocated.
GlslShader *GlslShader_CreateFromFile(const char *path);
// Draws the frame through all passes, the last into the framebuffer bound on
// entry inside the viewport. With frame history the caller's record may be
// swapped for a recycled texture (its size then differs from the next frame).
void GlslShader_Render(GlslShader *shader, GlTextureRecord *frame, int x, int y, int w, int h);
void GlslShader_Destroy(GlslShader *shader);

// Without GL: the preset file (or the ".glsl" single pass) read into a new
// shader's records; null on failure with the message printed. Free with
// GlslShader_Destroy (which deletes GL objects only when any were made).
GlslShader *GlslShader_Parse(const char *path);
GlslParam *GlslShader_GetParam(GlslShader *shader, const char *name);
// One pass source with its includes and parameter pragmas; appends to `out`.
void GlslShader_ReadShaderFile(GlslShader *shader, const char *path, ByteArray *out);
