// [SECTION] Records and lookups
// [SECTION] Preset file
// [SECTION] Pass sources
// [SECTION] Compiling
// [SECTION] Rendering
#include "host/glsl_preset.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/config.h"
#include "host/renderer_opengl_gl.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_ONLY_TGA
#include <stb_image.h>

// [SECTION] Records and lookups

namespace {
// A pass source that includes itself (or two that include each other) would
// otherwise recurse until the stack runs out.
constexpr int kMaxIncludeDepth = 16;
// Size caps passed to ReadWholeRegularFile: 1 MiB for a preset, 4 MiB per shader source file and
// 64 MiB for a lookup picture. Each file is checked against its own cap.
constexpr size_t kPresetMaxBytes = 1u << 20;
constexpr size_t kShaderSourceMaxBytes = 4u << 20;
constexpr size_t kLookupPictureMaxBytes = 64u << 20;

// The vertex positions and the coordinates of every pass but the last, then
// the last pass's vertically flipped coordinates: it draws to the screen.
const float kQuad[16] = {0, 0, 1, 0, 0, 1, 1, 1, 0, 1, 1, 1, 0, 0, 1, 0};

// All four locations are -1, which bind_texture treats as absent, so a pass or alias without
// uniforms binds nothing.
const GlslTexUniforms kNoUniforms = {-1, -1, -1, -1};
}  // namespace

// Returns a new copy made by StrSet from a null start; the caller frees it.
static char *dup_text(const char *s) {
  char *out = nullptr;
  StrSet(&out, s);
  return out;
}

// Returns the parameter with exactly this name, or appends a zeroed one. The array grows by one
// per new name, so pointers from earlier calls may move. If realloc fails, null comes back and the
// array is unchanged.
GlslParam *GlslShader_GetParam(GlslShader *shader, const char *name) {
  for (int i = 0; i < shader->n_param; i++)
    if (strcmp(shader->param[i].name, name) == 0) return &shader->param[i];
  GlslParam *grown = static_cast<GlslParam *>(realloc(shader->param, sizeof(GlslParam) * (shader->n_param + 1)));
  if (!grown) return nullptr;
  shader->param = grown;
  GlslParam *p = &shader->param[shader->n_param++];
  memset(p, 0, sizeof(*p));
  p->name = dup_text(name);
  return p;
}

// Makes n_pass + 1 pass records: index 0 stands for the input frame, set in GlslShader_Render, and
// 1..n are the preset's passes. All start at scale 1 and clamp-to-border wrapping.
static GlslShader *new_shader(int n_pass) {
  GlslShader *s = static_cast<GlslShader *>(calloc(1, sizeof(GlslShader)));
  if (!s) return nullptr;
  s->n_pass = n_pass;
  s->pass = static_cast<GlslPass *>(calloc((size_t)n_pass + 1, sizeof(GlslPass)));
  if (!s->pass) {
    free(s);
    return nullptr;
  }
  for (int i = 0; i <= n_pass; i++) {
    GlslPass *p = &s->pass[i];
    p->scale_x = p->scale_y = 1.0f;
    p->wrap_mode = GL_CLAMP_TO_BORDER;
  }
  return s;
}

static uint32_t parse_wrap(const char *v) {
  if (StringEqualsNoCase(v, "repeat")) return GL_REPEAT;
  if (StringEqualsNoCase(v, "clamp_to_edge")) return GL_CLAMP_TO_EDGE;
  if (StringEqualsNoCase(v, "clamp")) return GL_CLAMP_TO_BORDER;
  // Any unknown wrap value falls back to clamp to border, the same as "clamp".
  return GL_CLAMP_TO_BORDER;
}

static uint8_t parse_scale_type(const char *v) {
  if (StringEqualsNoCase(v, "source")) return kGlslScaleSource;
  if (StringEqualsNoCase(v, "viewport")) return kGlslScaleViewport;
  if (StringEqualsNoCase(v, "absolute")) return kGlslScaleAbsolute;
  // An unknown scale type stays unset; output_extent treats that as source scale, except on the
  // last pass, which fills the viewport.
  return kGlslScaleUnset;
}

static bool parse_bool_value(const char *v) { return ParseBool(v, nullptr); }

// [SECTION] Preset file

// "key"N with N a decimal pass index below the pass count and nothing after.
static GlslPass *pass_for_key(GlslShader *s, const char *key, const char *prefix) {
  const char *rest = SkipPrefix(key, prefix);
  // The digit check stops a shorter key claiming a longer one: "scale_x0" against "scale" leaves
  // "_x0" and is rejected.
  if (!rest || *rest < '0' || *rest > '9') return nullptr;
  char *end = nullptr;
  unsigned long n = strtoul(rest, &end, 10);
  if (*end || n >= (unsigned long)s->n_pass) return nullptr;
  // Records are offset by one for the input: "scale1" with three passes gives pass[2], while
  // "scale3" is refused because 3 >= 3.
  return &s->pass[n + 1];
}

// Returns false when no per-pass key matches; the line then goes on to the textures list, the
// parameters list, the texture keys and finally the parameter values.
static bool ParseConfigKeyPass(GlslShader *s, const char *key, const char *value, const char *preset_path) {
  GlslPass *p;
  if ((p = pass_for_key(s, key, "filter_linear"))) {
    p->filter = parse_bool_value(value) ? GL_LINEAR : GL_NEAREST;
  } else if ((p = pass_for_key(s, key, "scale_type_x"))) {
    p->scale_type_x = parse_scale_type(value);
  } else if ((p = pass_for_key(s, key, "scale_type_y"))) {
    p->scale_type_y = parse_scale_type(value);
  } else if ((p = pass_for_key(s, key, "scale_type"))) {
    p->scale_type_x = p->scale_type_y = parse_scale_type(value);
  } else if ((p = pass_for_key(s, key, "scale_x"))) {
    p->scale_x = (float)atof(value);
  } else if ((p = pass_for_key(s, key, "scale_y"))) {
    p->scale_y = (float)atof(value);
  } else if ((p = pass_for_key(s, key, "scale"))) {
    p->scale_x = p->scale_y = (float)atof(value);
  } else if ((p = pass_for_key(s, key, "shader"))) {
    free(p->filename);
    p->filename = ReplaceFilenameWithNewPath(preset_path, value);
  } else if ((p = pass_for_key(s, key, "wrap_mode"))) {
    p->wrap_mode = parse_wrap(value);
  } else if ((p = pass_for_key(s, key, "mipmap_input"))) {
    p->mipmap_input = parse_bool_value(value);
  } else if ((p = pass_for_key(s, key, "frame_count_mod"))) {
    p->frame_count_mod = (uint32_t)atoi(value);
  } else if ((p = pass_for_key(s, key, "float_framebuffer"))) {
    p->float_framebuffer = parse_bool_value(value);
  } else if ((p = pass_for_key(s, key, "srgb_framebuffer"))) {
    p->srgb_framebuffer = parse_bool_value(value);
  } else if ((p = pass_for_key(s, key, "alias"))) {
    StrSet(&p->alias, value);
  } else {
    return false;
  }
  return true;
}

static bool ParseTextures(GlslShader *s, const char *key, char *value) {
  if (strcmp(key, "textures") != 0) return false;
  // Only the first textures line counts; a later one is accepted but ignored.
  if (s->n_textures) return true;
  for (char *cur = value; cur;) {
    char *name = NextDelim(&cur, ';');
    // Empty names from ";;" or a trailing ';' are skipped, and names beyond kGlslMaxTextures are
    // dropped.
    if (!*name) continue;
    if (s->n_textures == kGlslMaxTextures) break;
    GlslTexture *t = &s->textures[s->n_textures++];
    t->name = dup_text(name);
    t->filter = GL_NEAREST;
    t->wrap_mode = GL_CLAMP_TO_BORDER;
  }
  return true;
}

static bool ParseParameters(GlslShader *s, const char *key, char *value) {
  if (strcmp(key, "parameters") != 0) return false;
  for (char *cur = value; cur;) {
    char *name = NextDelim(&cur, ';');
    if (*name) GlslShader_GetParam(s, name);
  }
  return true;
}

static bool ParseTextureKeyValue(GlslShader *s, const char *key, const char *value, const char *preset_path) {
  for (int i = 0; i < s->n_textures; i++) {
    GlslTexture *t = &s->textures[i];
    // A key matches a texture whose name it starts with: the bare name sets the file, and the
    // three suffixes set sampling. A match with any other suffix keeps searching the later
    // textures. False sends the key on to be a parameter value.
    const char *rest = SkipPrefix(key, t->name);
    if (!rest) continue;
    if (!*rest) {
      free(t->filename);
      t->filename = ReplaceFilenameWithNewPath(preset_path, value);
    } else if (strcmp(rest, "_wrap_mode") == 0) {
      t->wrap_mode = parse_wrap(value);
    } else if (strcmp(rest, "_mipmap") == 0) {
      t->mipmap = parse_bool_value(value);
    } else if (strcmp(rest, "_linear") == 0) {
      t->filter = parse_bool_value(value) ? GL_LINEAR : GL_NEAREST;
    } else {
      continue;
    }
    return true;
  }
  return false;
}

// Listed or not, any remaining key names a parameter the preset sets.
static void ParseParameterKeyValue(GlslShader *s, const char *key, const char *value) {
  GlslParam *p = GlslShader_GetParam(s, key);
  if (!p) return;
  p->value = (float)atof(value);
  p->has_value = true;
}

// Lines are numbered for messages, and a line without '=' is reported and skipped. The first key
// line must be shaders = N, because the pass records are sized from N.
static GlslShader *parse_preset_text(const char *path, char *text) {
  GlslShader *s = nullptr;
  int line_no = 0;
  for (char *cur = text; cur;) {
    char *line = NextLineStripComments(&cur);
    line_no++;
    if (!*line) continue;
    char *value = SplitKeyValue(line);
    if (!value) {
      fprintf(stderr, "%s:%d: Expecting key=value\n", path, line_no);
      continue;
    }
    // Only a value that opens with a quote is unquoted, and anything after its closing quote is
    // cut off.
    if (*value == '"') {
      value++;
      if (char *q = strchr(value, '"')) *q = 0;
    }
    if (!s) {
      if (strcmp(line, "shaders") != 0) {
        fprintf(stderr, "%s:%d: Expecting 'shaders'\n", path, line_no);
        return nullptr;
      }
      char *end = nullptr;
      unsigned long n = strtoul(value, &end, 10);
      // end == value rejects an empty count and *end rejects trailing text such as "3x"; the count
      // must lie between 1 and kGlslMaxPasses.
      if (end == value || *end || n < 1 || n > kGlslMaxPasses) {
        fprintf(stderr, "%s:%d: shaders = %s is not a pass count from 1 to %d\n", path, line_no, value,
                (int)kGlslMaxPasses);
        return nullptr;
      }
      s = new_shader((int)n);
      if (!s) return nullptr;
      continue;
    }
    if (ParseConfigKeyPass(s, line, value, path) || ParseTextures(s, line, value) ||
        ParseParameters(s, line, value) || ParseTextureKeyValue(s, line, value, path))
      continue;
    // Because every other key lands here, an unrecognised key such as a misspelt pass key creates
    // a parameter record rather than an error.
    ParseParameterKeyValue(s, line, value);
  }
  if (!s) fprintf(stderr, "%s: no 'shaders' line; not a shader preset\n", path);
  return s;
}

static void free_records(GlslShader *s) {
  // Pass 0 is freed as well as passes 1..n; the GL objects were already released by
  // GlslShader_Destroy.
  for (int i = 0; i <= s->n_pass; i++) {
    free(s->pass[i].filename);
    free(s->pass[i].alias);
  }
  for (int i = 0; i < s->n_param; i++) free(s->param[i].name);
  for (int i = 0; i < s->n_textures; i++) {
    free(s->textures[i].name);
    free(s->textures[i].filename);
  }
  free(s->param);
  free(s->pass);
  free(s);
}

// "assets/shaders/..." is looked for beside the program first.
static char *locate(const char *path) {
  const char *base = SDL_GetBasePath();
  // With base B, "assets/shaders/x.glslp" is first tried as B followed by that path; if that is
  // not a regular file, the path is used as given.
  if (SkipPrefix(path, "assets/shaders/") && base) {
    size_t n = strlen(base) + strlen(path) + 1;
    char *full = static_cast<char *>(malloc(n));
    if (full) {
      snprintf(full, n, "%s%s", base, path);
      if (platform_check_regular(full) == kPlatformReadOk)
        return full;
      free(full);
    }
  }
  return dup_text(path);
}

// A preset or a shader source: only a regular file within
// its kind's bound, so a FIFO or a link to a device never holds the renderer.
// Null after saying why.
static char *read_text(const char *path, size_t max_size, size_t *size) {
  PlatformReadStatus why;
  char *text = reinterpret_cast<char *>(ReadWholeRegularFile(path, size, &why, max_size));
  if (!text) {
    // Folder, FIFO, device and over-size refusals are named in the message; any other failure gets
    // the bare message.
    const bool kind = why == kPlatformReadIsFolder || why == kPlatformReadIsFifo || why == kPlatformReadIsDevice ||
                      why == kPlatformReadTooLarge;
    if (kind)
      fprintf(stderr, "Unable to read file '%s': it %s\n", path, platform_read_status_text(why, 0));
    else
      fprintf(stderr, "Unable to read file '%s'\n", path);
  }
  return text;
}

static bool ends_with(const char *s, const char *suffix) {
  size_t n = strlen(s), m = strlen(suffix);
  return n >= m && strcmp(s + n - m, suffix) == 0;
}

GlslShader *GlslShader_Parse(const char *path_in) {
  char *path = locate(path_in);
  GlslShader *s = nullptr;
  // A lone .glsl file becomes a one-pass shader with default settings, and no preset is read.
  if (ends_with(path, ".glsl")) {
    s = new_shader(1);
    if (s) s->pass[1].filename = dup_text(path);
  } else {
    size_t size = 0;
    char *text = read_text(path, kPresetMaxBytes, &size);
    // A preset that was read but refused has said why; "unable to read"
    // would send the user looking for a missing file.
    if (text) {
      s = parse_preset_text(path, text);
      free(text);
    }
  }
  free(path);
  return s;
}

// [SECTION] Pass sources

static void append(ByteArray *out, const char *text, size_t n) {
  ByteArray_AppendData(out, reinterpret_cast<const uint8_t *>(text), n);
}

// The files already read into one pass's source: a second #include of one
// (or a file including itself) is skipped, so a few lines cannot multiply
// into millions of reads.
using IncludedFiles = std::vector<PlatformFileId>;

// Copies the file's lines into out, with each #include line replaced in place by the included
// file's lines. depth counts the nesting, and seen is shared across the whole pass.
static void read_shader_file(GlslShader *s, const char *path, ByteArray *out, int depth, IncludedFiles *seen) {
  if (depth >= kMaxIncludeDepth) {
    fprintf(stderr, "Includes nest deeper than %d files at '%s'; not read\n", kMaxIncludeDepth, path);
    return;
  }
  PlatformFileId id;
  // A file whose id cannot be read is never recorded, so it may be read again; kMaxIncludeDepth
  // still bounds it.
  bool known = platform_file_id(path, &id);
  if (known && std::find(seen->begin(), seen->end(), id) != seen->end()) {
    fprintf(stderr, "Warning: '%s' is included more than once; it is read only the first time\n", path);
    return;
  }
  size_t size = 0;
  char *text = read_text(path, kShaderSourceMaxBytes, &size);
  if (!text)
    return;
  // The id is recorded only after a successful read, so a file that failed to read can be tried
  // again later.
  if (known) seen->push_back(id);
  for (char *cur = text; cur;) {
    char *line = cur;
    char *nl = strchr(cur, '\n');
    if (nl) {
      *nl = 0;
      cur = nl + 1;
    } else {
      // The last line may lack a newline, and an empty tail after the final newline is dropped
      // rather than adding a blank line.
      cur = nullptr;
      if (!*line) break;
    }
    if (strncmp(line, "#include", 8) == 0) {
      char *rest = line + 8;
      char *name = NextPossiblyQuotedString(&rest);
      char *inc = ReplaceFilenameWithNewPath(path, name);
      read_shader_file(s, inc, out, depth + 1, seen);
      free(inc);
    } else if (strncmp(line, "#pragma parameter", 17) == 0) {
      char *rest = line + 17;
      char *name = NextPossiblyQuotedString(&rest);
      NextPossiblyQuotedString(&rest);  // description
      float initial = (float)atof(NextPossiblyQuotedString(&rest));
      float mn = (float)atof(NextPossiblyQuotedString(&rest));
      float mx = (float)atof(NextPossiblyQuotedString(&rest));
      if (*name) {
        GlslParam *p = GlslShader_GetParam(s, name);
        if (p) {
          // A value set in the preset wins over the shader's initial value, while min and max
          // always come from the last declaration read.
          if (!p->has_value) p->value = initial;
          p->min = mn;
          p->max = mx;
        }
      }
    } else {
      append(out, line, strlen(line));
      append(out, "\n", 1);
    }
  }
  free(text);
}

void GlslShader_ReadShaderFile(GlslShader *shader, const char *path, ByteArray *out) {
  IncludedFiles seen;
  read_shader_file(shader, path, out, 0, &seen);
}

// [SECTION] Compiling

static bool GlslPass_Compile(GlslPass *p, GLenum stage, char *source, size_t length) {
  // This default version is used when the source has no #version line.
  char version[64] = "#version 330\n";
  for (char *line = source; line && line < source + length;) {
    char *nl = static_cast<char *>(memchr(line, '\n', (size_t)(source + length - line)));
    size_t n = nl ? (size_t)(nl - line) : (size_t)(source + length - line);
    if (n >= 8 && strncmp(line, "#version", 8) == 0) {
      // Moved in front of the defines (GLSL wants it first); blanked where it was.
      if (n <= 62) {
        memcpy(version, line, n);
        version[n] = '\n';
        version[n + 1] = 0;
        // Blanking writes into the caller's buffer, which is why compile_passes hands the second
        // stage a copy.
        memset(line, ' ', n);
      }
      break;
    }
    line = nl ? nl + 1 : nullptr;
  }
  const char *defines;
  // The same text is compiled once per stage, with VERTEX or FRAGMENT defined.
  if (stage == GL_VERTEX_SHADER)
    defines = "#define VERTEX\n#define PARAMETER_UNIFORM\n";
  else if (strstr(source, "gl_FragColor") && strstr(source, "out vec4 FragColor"))
    defines = "#define FRAGMENT\n#define PARAMETER_UNIFORM\n#if __VERSION__ >= 130\n#define gl_FragColor FragColor\n#endif\n";
  else
    defines = "#define FRAGMENT\n#define PARAMETER_UNIFORM\n";
  GLuint sh = gl.CreateShader(stage);
  const GLchar *strings[3] = {version, defines, source};
  GLint lengths[3] = {(GLint)strlen(version), (GLint)strlen(defines), (GLint)length};
  gl.ShaderSource(sh, 3, strings, lengths);
  gl.CompileShader(sh);
  GLint status = 0;
  gl.GetShaderiv(sh, GL_COMPILE_STATUS, &status);
  char log[257] = {0};
  // The log is capped at 256 bytes. A non-empty log is printed as "While" even when compiling
  // succeeded.
  gl.GetShaderInfoLog(sh, 256, nullptr, log);
  if (!status || log[0])
    fprintf(stderr, "%s compiling %s shader in file '%s':\n%s\n", status ? "While" : "Error",
            stage == GL_VERTEX_SHADER ? "vertex" : "fragment", p->filename, log);
  // A failed stage is not attached, and the caller abandons the whole shader. Deleting the
  // attached shader leaves it alive until its program is deleted.
  if (status) gl.AttachShader(p->program, sh);
  gl.DeleteShader(sh);
  return status != 0;
}

// Looks up prefix + "Texture", "InputSize", "TextureSize" and "TexCoord" (prefix "Prev3" gives
// "Prev3Texture" and so on). Names the program lacks come back as -1.
static void tex_uniforms(GLuint program, const char *prefix, GlslTexUniforms *u) {
  char name[96];
  snprintf(name, sizeof(name), "%sTexture", prefix);
  u->texture = gl.GetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sInputSize", prefix);
  u->input_size = gl.GetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sTextureSize", prefix);
  u->texture_size = gl.GetUniformLocation(program, name);
  snprintf(name, sizeof(name), "%sTexCoord", prefix);
  u->tex_coord = gl.GetAttribLocation(program, name);
}

static void load_lookup_texture(GlslTexture *t) {
  gl.GenTextures(1, &t->gl_texture);
  gl.BindTexture(GL_TEXTURE_2D, t->gl_texture);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)t->wrap_mode);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)t->wrap_mode);
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, (GLint)t->filter);
  GLint min = (GLint)t->filter;
  // With mipmapping on, the minifying filter becomes the mipmap variant of the chosen filter.
  if (t->mipmap) min = t->filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
  gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
  if (t->filename) {
    int w = 0, h = 0, n = 0;
    size_t size = 0;
    PlatformReadStatus why;
    uint8_t *file = ReadWholeRegularFile(t->filename, &size, &why, kLookupPictureMaxBytes);
    const int length = static_cast<int>(size);
    stbi_uc *data = file ? stbi_load_from_memory(file, length, &w, &h, &n, 0) : nullptr;
    if (!data) {
      // A file that was read but could not be decoded, or one that failed to open or read, gets
      // the plain message; other refusals name their reason.
      if (file || why == kPlatformReadCannotOpen || why == kPlatformReadFailed)
        fprintf(stderr, "Unable to read PNG '%s'\n", t->filename);
      else
        fprintf(stderr, "Unable to read PNG '%s': it %s\n", t->filename, platform_read_status_text(why, 0));
    } else {
      // The core profile has no luminance format: grey images are expanded.
      stbi_uc *upload = data;
      // The format is fixed before any reload, so a grey image decoded again with four channels
      // uploads as RGBA, although n still reports the file's own channel count.
      GLenum format = n == 3 ? GL_RGB : GL_RGBA;
      if (n != 3 && n != 4) {
        stbi_image_free(data);
        upload = stbi_load_from_memory(file, length, &w, &h, &n, 4);
      }
      if (upload) {
        // Rows are tightly packed, so an RGB image of odd width needs alignment 1; it is set back
        // to 4, GL's default, afterwards.
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, format, GL_UNSIGNED_BYTE, upload);
        gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
        stbi_image_free(upload);
      }
    }
    free(file);
  }
  if (t->mipmap) gl.GenerateMipmap(GL_TEXTURE_2D);
}

static void lookup_names(GlslShader *s, GlslPass *p) {
  // Column-major, this maps the 0..1 quad to clip space: x' = 2x - 1 and y' = 2y - 1, so (0, 0)
  // goes to (-1, -1). The upload works because compile_passes made this program current.
  static const float kMvp[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  GLuint prog = p->program;
  p->mvp_matrix = gl.GetUniformLocation(prog, "MVPMatrix");
  if (p->mvp_matrix >= 0) gl.UniformMatrix4fv(p->mvp_matrix, 1, GL_FALSE, kMvp);
  tex_uniforms(prog, "", &p->self);
  p->output_size = gl.GetUniformLocation(prog, "OutputSize");
  p->frame_count = gl.GetUniformLocation(prog, "FrameCount");
  p->frame_direction = gl.GetUniformLocation(prog, "FrameDirection");
  p->vertex_coord = gl.GetAttribLocation(prog, "VertexCoord");
  p->lut_tex_coord = gl.GetAttribLocation(prog, "LUTTexCoord");
  tex_uniforms(prog, "Orig", &p->orig);
  tex_uniforms(prog, "Prev", &p->prev[0]);
  char name[64];
  for (int k = 1; k < 7; k++) {
    snprintf(name, sizeof(name), "Prev%d", k);
    tex_uniforms(prog, name, &p->prev[k]);
  }
  // Every slot first becomes absent. Pass%d is looked up for indices below n_pass, and PassPrev%d
  // for indices up to n_pass and below 20.
  for (int n = 0; n < kGlslMaxPasses; n++) {
    p->pass[n] = p->pass_prev[n] = kNoUniforms;
    if (n < s->n_pass) {
      snprintf(name, sizeof(name), "Pass%d", n);
      tex_uniforms(prog, name, &p->pass[n]);
    }
    if (n <= s->n_pass && n < 20) {
      snprintf(name, sizeof(name), "PassPrev%d", n);
      tex_uniforms(prog, name, &p->pass_prev[n]);
    }
  }
  for (int q = 0; q <= s->n_pass; q++) {
    p->alias_of[q] = kNoUniforms;
    if (s->pass[q].alias) tex_uniforms(prog, s->pass[q].alias, &p->alias_of[q]);
  }
  for (int i = 0; i < kGlslMaxTextures; i++)
    p->lut[i] = i < s->n_textures ? gl.GetUniformLocation(prog, s->textures[i].name) : -1;
  // The pass's index in s->pass selects its column in each parameter's per-pass uniform table,
  // which GlslShader_Render reads by the same index.
  int index = (int)(p - s->pass);
  for (int i = 0; i < s->n_param; i++) s->param[i].uniform[index] = gl.GetUniformLocation(prog, s->param[i].name);
  // The last pass in order that samples history decides its depth.
  int depth = 0;
  for (int k = 0; k < 7; k++)
    if (p->prev[k].texture >= 0) depth = k + 1;
  if (depth) s->max_prev_frame = depth;
}

// Each pass is read, compiled for both stages and linked, and then gets its framebuffer and output
// texture. Lookup pictures, parameter clamping, uniform lookup, history textures and the quad
// buffers follow. Any failure returns false at once, leaving what was made for GlslShader_Destroy.
static bool compile_passes(GlslShader *s) {
  for (int i = 1; i <= s->n_pass; i++) {
    GlslPass *p = &s->pass[i];
    if (!p->filename) {
      fprintf(stderr, "shader%d attribute missing\n", i - 1);
      return false;
    }
    ByteArray src = {};
    GlslShader_ReadShaderFile(s, p->filename, &src);
    if (src.size == 0) {
      ByteArray_Destroy(&src);
      fprintf(stderr, "Couldn't read shader in file '%s'\n", p->filename);
      return false;
    }
    // The appended zero makes the text a C string for strstr in GlslPass_Compile, and len leaves
    // it out.
    ByteArray_AppendData(&src, reinterpret_cast<const uint8_t *>(""), 1);
    size_t len = (size_t)src.size - 1;
    char *text = reinterpret_cast<char *>(src.data);
    p->program = gl.CreateProgram();
    // The version line is blanked by the first compile; the copy keeps it for the second.
    char *copy = static_cast<char *>(malloc(len + 1));
    if (copy) memcpy(copy, text, len + 1);
    // The vertex stage compiles first and blanks the version line; the fragment stage then gets
    // the untouched copy.
    bool ok = copy && GlslPass_Compile(p, GL_VERTEX_SHADER, text, len) &&
              GlslPass_Compile(p, GL_FRAGMENT_SHADER, copy, len);
    free(copy);
    ByteArray_Destroy(&src);
    if (!ok) return false;
    gl.LinkProgram(p->program);
    GLint status = 0;
    gl.GetProgramiv(p->program, GL_LINK_STATUS, &status);
    char log[257] = {0};
    gl.GetProgramInfoLog(p->program, 256, nullptr, log);
    if (!status || log[0])
      fprintf(stderr, "%s linking shader in file '%s':\n%s\n", status ? "While" : "Error", p->filename, log);
    if (!status) return false;
    gl.GenFramebuffers(1, &p->fbo);
    gl.GenTextures(1, &p->gl_texture.gl_texture);
  }
  for (int i = 0; i < s->n_textures; i++) load_lookup_texture(&s->textures[i]);
  for (int i = 0; i < s->n_param; i++) {
    GlslParam *p = &s->param[i];
    if (p->value < p->min) p->value = p->min;
    if (p->value > p->max) p->value = p->max;
  }
  for (int i = 1; i <= s->n_pass; i++) {
    gl.UseProgram(s->pass[i].program);
    lookup_names(s, &s->pass[i]);
  }
  gl.UseProgram(0);
  // History texture names fill the ring downward from slot 7: a depth of 3 fills slots 7, 6 and 5,
  // which the first three renders hand back to the caller.
  for (int k = 0; k < s->max_prev_frame; k++) gl.GenTextures(1, &s->prev_frame[7 - k].gl_texture);
  gl.GenBuffers(1, &s->vbo);
  gl.BindBuffer(GL_ARRAY_BUFFER, s->vbo);
  gl.BufferData(GL_ARRAY_BUFFER, sizeof(kQuad), kQuad, GL_STATIC_DRAW);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  // The core profile draws only with a vertex array bound; a private one
  // leaves the renderer's own quad layout alone.
  gl.GenVertexArrays(1, &s->vao);
  return true;
}

GlslShader *GlslShader_CreateFromFile(const char *path) {
  GlslShader *s = GlslShader_Parse(path);
  if (!s) return nullptr;
  if (!compile_passes(s)) {
    // Destroy skips every name still zero, so a shader that is only partly built is released as
    // far as it got.
    GlslShader_Destroy(s);
    return nullptr;
  }
  return s;
}

void GlslShader_Destroy(GlslShader *s) {
  if (!s) return;
  for (int i = 1; i <= s->n_pass; i++) {
    GlslPass *p = &s->pass[i];
    if (p->program) gl.DeleteProgram(p->program);
    if (p->fbo) gl.DeleteFramebuffers(1, &p->fbo);
    if (p->gl_texture.gl_texture) gl.DeleteTextures(1, &p->gl_texture.gl_texture);
  }
  for (int i = 0; i < s->n_textures; i++)
    if (s->textures[i].gl_texture) gl.DeleteTextures(1, &s->textures[i].gl_texture);
  for (GlTextureRecord &t : s->prev_frame)
    if (t.gl_texture) gl.DeleteTextures(1, &t.gl_texture);
  if (s->vbo) gl.DeleteBuffers(1, &s->vbo);
  if (s->vao) gl.DeleteVertexArrays(1, &s->vao);
  free_records(s);
}

// [SECTION] Rendering

namespace {
struct Binder {
  int unit;
  // These are the attribute locations enabled for one draw, remembered so they can be disabled
  // after it.
  int enabled[64];
  int n_enabled;
};
}  // namespace

static void bind_texture(Binder *b, const GlslTexUniforms &u, const GlTextureRecord &t, bool last) {
  // Each sampler the program uses takes the next texture unit, and samplers it does not use take
  // none.
  if (u.texture >= 0) {
    gl.ActiveTexture(GL_TEXTURE0 + b->unit);
    gl.BindTexture(GL_TEXTURE_2D, t.gl_texture);
    gl.Uniform1i(u.texture, b->unit);
    b->unit++;
  }
  if (u.input_size >= 0) gl.Uniform2f(u.input_size, t.width, t.height);
  if (u.texture_size >= 0) gl.Uniform2f(u.texture_size, t.width, t.height);
  if (u.tex_coord >= 0 && b->n_enabled < 64) {
    gl.EnableVertexAttribArray((GLuint)u.tex_coord);
    // Every pass but the last reads texture coordinates from offset 0; the last starts 8 floats
    // in, at kQuad's flipped copy.
    gl.VertexAttribPointer((GLuint)u.tex_coord, 2, GL_FLOAT, GL_FALSE, 0,
                           reinterpret_cast<const void *>(last ? 8 * sizeof(float) : 0));
    b->enabled[b->n_enabled++] = u.tex_coord;
  }
}

// Source scale 2 on a 256 input gives 512, viewport scale 0.5 on a 1280 viewport gives 640, and
// absolute 320 gives 320. The result is truncated into 16 bits.
static uint16_t output_extent(uint8_t type, float scale, int input, int viewport, bool last) {
  float v;
  switch (type) {
    case kGlslScaleSource: v = input * scale; break;
    case kGlslScaleViewport: v = viewport * scale; break;
    case kGlslScaleAbsolute: v = scale; break;
    default: v = last ? (float)viewport : input * scale; break;
  }
  return (uint16_t)v;
}

void GlslShader_Render(GlslShader *s, GlTextureRecord *frame, int x, int y, int w, int h) {
  // Putting the frame in pass 0 lets every pass read pass[i - 1] as its input.
  s->pass[0].gl_texture = *frame;
  GLint prev_fbo = 0;
  // The caller's framebuffer is both the last pass's target and what is bound again at the end.
  gl.GetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &prev_fbo);
  gl.BindVertexArray(s->vao);
  gl.BindBuffer(GL_ARRAY_BUFFER, s->vbo);
  for (int i = 1; i <= s->n_pass; i++) {
    GlslPass *p = &s->pass[i];
    bool last = i == s->n_pass;
    const GlTextureRecord &input = s->pass[i - 1].gl_texture;
    p->gl_texture.width = output_extent(p->scale_type_x, p->scale_x, input.width, w, last);
    p->gl_texture.height = output_extent(p->scale_type_y, p->scale_y, input.height, h, last);
    if (last) {
      // The last pass draws into the caller's framebuffer at (x, y, w, h); earlier passes draw
      // into their own textures.
      gl.BindFramebuffer(GL_FRAMEBUFFER, (GLuint)prev_fbo);
      gl.Viewport(x, y, w, h);
    } else {
      // The output texture is given fresh storage at the computed size on every frame, so size
      // changes need no extra step.
      gl.BindTexture(GL_TEXTURE_2D, p->gl_texture.gl_texture);
      if (p->srgb_framebuffer) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_SRGB8_ALPHA8, p->gl_texture.width, p->gl_texture.height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
        // sRGB writing stays on only for this pass and is turned off after its draw.
        gl.Enable(GL_FRAMEBUFFER_SRGB);
      } else if (p->float_framebuffer) {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, p->gl_texture.width, p->gl_texture.height, 0, GL_RGBA, GL_FLOAT,
                      nullptr);
      } else {
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, p->gl_texture.width, p->gl_texture.height, 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, nullptr);
      }
      // Nearest filtering here is replaced when the next pass binds this texture as its input.
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      gl.Viewport(0, 0, p->gl_texture.width, p->gl_texture.height);
      gl.BindFramebuffer(GL_FRAMEBUFFER, p->fbo);
      gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, p->gl_texture.gl_texture, 0);
    }
    // The input's sampling: the pass's own filter, else LinearFilter for the
    // picture drawn to the screen, else nearest.
    gl.ActiveTexture(GL_TEXTURE0);
    gl.BindTexture(GL_TEXTURE_2D, input.gl_texture);
    // A pass filter of 0, unset in the preset, on the last pass with linear_filtering on gives
    // GL_LINEAR.
    GLint filter = p->filter ? (GLint)p->filter : (last && g_config.linear_filtering) ? GL_LINEAR : GL_NEAREST;
    GLint min = filter;
    if (p->mipmap_input) {
      min = filter == GL_LINEAR ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
      // The input's mipmaps are regenerated on every frame before sampling.
      gl.GenerateMipmap(GL_TEXTURE_2D);
    }
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, (GLint)p->wrap_mode);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, (GLint)p->wrap_mode);
    gl.UseProgram(p->program);
    Binder b = {};
    // Texture units go in this order: own input, Orig, history, lookup pictures, Pass, PassPrev,
    // then aliases. Each is bound only if the program uses it.
    bind_texture(&b, p->self, input, last);
    bind_texture(&b, p->orig, s->pass[0].gl_texture, last);
    for (int k = 0; k < 7; k++) {
      // Prev (k = 0) is the frame from one call ago and PrevK the frame from k + 1 calls ago.
      // Slots not yet filled have width 0 and are skipped.
      const GlTextureRecord &t = s->prev_frame[(s->frame_count - (uint32_t)(k + 1)) & 7];
      if (t.width) bind_texture(&b, p->prev[k], t, last);
    }
    for (int t = 0; t < s->n_textures; t++) {
      if (p->lut[t] < 0) continue;
      gl.ActiveTexture(GL_TEXTURE0 + b.unit);
      gl.BindTexture(GL_TEXTURE_2D, s->textures[t].gl_texture);
      gl.Uniform1i(p->lut[t], b.unit++);
    }
    for (int n = 1; n < i; n++) bind_texture(&b, p->pass[n], s->pass[n].gl_texture, last);
    // PassPrevN is the output N passes back, so on pass i, PassPrev(i) is the original frame in
    // pass 0.
    for (int n = 1; n <= i && n < 20; n++) bind_texture(&b, p->pass_prev[n], s->pass[i - n].gl_texture, last);
    for (int q = 1; q < i; q++)
      if (s->pass[q].alias) bind_texture(&b, p->alias_of[q], s->pass[q].gl_texture, last);
    if (p->output_size >= 0) gl.Uniform2f(p->output_size, p->gl_texture.width, p->gl_texture.height);
    if (p->frame_count >= 0)
      gl.Uniform1i(p->frame_count, (GLint)(p->frame_count_mod ? s->frame_count % p->frame_count_mod : s->frame_count));
    // The direction is always sent as 1.
    if (p->frame_direction >= 0) gl.Uniform1i(p->frame_direction, 1);
    if (p->vertex_coord >= 0) {
      gl.EnableVertexAttribArray((GLuint)p->vertex_coord);
      gl.VertexAttribPointer((GLuint)p->vertex_coord, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
      b.enabled[b.n_enabled++] = p->vertex_coord;
    }
    if (p->lut_tex_coord >= 0) {
      gl.EnableVertexAttribArray((GLuint)p->lut_tex_coord);
      gl.VertexAttribPointer((GLuint)p->lut_tex_coord, 2, GL_FLOAT, GL_FALSE, 0,
                             reinterpret_cast<const void *>(last ? 8 * sizeof(float) : 0));
      b.enabled[b.n_enabled++] = p->lut_tex_coord;
    }
    for (int k = 0; k < s->n_param; k++)
      if (s->param[k].uniform[i] >= 0) gl.Uniform1f(s->param[k].uniform[i], s->param[k].value);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    for (int k = 0; k < b.n_enabled; k++) gl.DisableVertexAttribArray((GLuint)b.enabled[k]);
    if (p->srgb_framebuffer && !last) gl.Disable(GL_FRAMEBUFFER_SRGB);
  }
  gl.BindFramebuffer(GL_FRAMEBUFFER, (GLuint)prev_fbo);
  gl.UseProgram(0);
  gl.ActiveTexture(GL_TEXTURE0);
  gl.BindTexture(GL_TEXTURE_2D, 0);
  gl.BindBuffer(GL_ARRAY_BUFFER, 0);
  gl.BindVertexArray(0);
  if (s->max_prev_frame > 0) {
    // Keep this frame; hand the caller the oldest kept one to upload into.
    s->prev_frame[s->frame_count & 7] = *frame;
    GlTextureRecord *recycled = &s->prev_frame[(s->frame_count - (uint32_t)s->max_prev_frame) & 7];
    *frame = *recycled;
    *recycled = {};
  }
  // The counter is 32-bit, and since 2^32 is a multiple of 8, the & 7 ring indices stay consistent
  // when it wraps.
  s->frame_count++;
}
