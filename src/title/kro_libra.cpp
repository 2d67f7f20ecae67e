// [SECTION] State and services
// [SECTION] Log
// [SECTION] Loading the library
// [SECTION] Outcome and failures
// [SECTION] Wanted preset and back end
// [SECTION] OpenGL post hook
#include "title/kro_libra.h"

#include <GL/glcorearb.h>
#include <SDL3/SDL.h>
#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/platform_library.h"
#include "platform/switches.h"
#include "title/kro_libra_internal.h"

// [SECTION] State and services

KroLibraShared g_libra;

namespace {

// Defaults for the service table: hooks are dropped, OpenGL reads as inactive and there is no SDL
// renderer.
void def_set_gl_hook(KroGlPostHook) {}
void def_set_sdl_hook(KroSdlPresentHook) {}
bool def_gl_active(void) { return false; }
SDL_Renderer *def_sdl_renderer(void) { return nullptr; }

// OpenGL entry points, fetched through SDL on first use; the post hook and gl_restore call only
// these.
struct GlFns {
  PFNGLGENTEXTURESPROC GenTextures;
  PFNGLDELETETEXTURESPROC DeleteTextures;
  PFNGLBINDTEXTUREPROC BindTexture;
  PFNGLTEXIMAGE2DPROC TexImage2D;
  PFNGLTEXPARAMETERIPROC TexParameteri;
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer;
  PFNGLACTIVETEXTUREPROC ActiveTexture;
  PFNGLBINDSAMPLERPROC BindSampler;
  PFNGLBINDVERTEXARRAYPROC BindVertexArray;
  PFNGLUSEPROGRAMPROC UseProgram;
  PFNGLVIEWPORTPROC Viewport;
  PFNGLDISABLEPROC Disable;
};

// State private to this file, unlike g_libra.
struct LibraLocal {
  bool installed;
  void *module;
  std::string folder;  // tests: where to look instead of the executable's folder
  // OpenGL side.
  char gl_loaded[kKroLibraPathMax + 1];
  libra_gl_filter_chain_t gl_chain;
  // Target the chain draws into at viewport size: made once, re-specified when the viewport size
  // changes.
  GLuint gl_fbo, gl_out_tex;
  int gl_out_w, gl_out_h;
  int gl_state;  // 0 not tried, 1 ready, -1 unavailable
  GlFns gl;
  // Log.
  FILE *log;
  // The log is opened at most once; if opening fails, `log` stays null and messages go only to
  // stderr.
  bool log_tried;
  // SDL's previous log output: kro_sdl_log forwards to it, and the test reset puts it back.
  SDL_LogOutputFunction prev_log;
  void *prev_log_data;
  bool log_hooked;
  // The SDL renderer name the back end query saw last.
  std::string renderer_name;
  // Lets the first query log the renderer name, even "(none)".
  bool renderer_seen;
};
LibraLocal s_local;

}  // namespace

// Each null table or null entry falls back to its default, so every slot of g_libra.svc can be
// called without a check.
void KroLibra_InstallServices(const KroLibraServices *s) {
  KroLibraServices &d = g_libra.svc;
  d.set_gl_post_hook = s && s->set_gl_post_hook ? s->set_gl_post_hook : def_set_gl_hook;
  d.set_sdl_present_hook = s && s->set_sdl_present_hook ? s->set_sdl_present_hook : def_set_sdl_hook;
  d.gl_is_active = s && s->gl_is_active ? s->gl_is_active : def_gl_active;
  d.sdl_renderer = s && s->sdl_renderer ? s->sdl_renderer : def_sdl_renderer;
}

namespace {
// The table is usable before anyone installs one.
struct InstallDefaults {
  // Runs during static initialisation, before any caller can reach the table.
  InstallDefaults() { KroLibra_InstallServices(nullptr); }
} s_install_defaults;
}  // namespace

// [SECTION] Log

namespace {

// The folder the library and the log live in, with a trailing '/', or "".
std::string home_folder(void) {
  // The test folder wins, else SDL's base path. An empty result means neither the log nor the
  // library is looked for.
  std::string dir = s_local.folder;
  if (dir.empty()) {
    const char *base = SDL_GetBasePath();
    if (base) dir = base;
  }
  if (!dir.empty() && dir.back() != '/') dir += '/';
  return dir;
}

void open_log(void) {
  s_local.log_tried = true;
  std::string dir = home_folder();
  if (dir.empty()) return;
  // Opened for writing, so each run starts a fresh log.
  s_local.log = fopen((dir + "librashader.log").c_str(), "w");
  if (!s_local.log) return;
  int v = SDL_GetVersion();
  fprintf(s_local.log, "Thistlemoor Corvane shader log (SDL %d.%d.%d)\n", SDL_VERSIONNUM_MAJOR(v),
          SDL_VERSIONNUM_MINOR(v), SDL_VERSIONNUM_MICRO(v));
  fflush(s_local.log);
}

void kro_sdl_log(void *userdata, int category, SDL_LogPriority priority, const char *message) {
  if (s_local.log) {
    fprintf(s_local.log, "[sdl %d/%d] %s\n", category, (int)priority, message);
    fflush(s_local.log);
  }
  // Messages still reach SDL's previous output, even when no log file is open.
  if (s_local.prev_log) s_local.prev_log(s_local.prev_log_data, category, priority, message);
}

}  // namespace

void KroLibra_Log(const char *format, ...) {
  char line[1400];
  va_list ap;
  va_start(ap, format);
  // Longer messages are cut to the buffer. Each goes to stderr and, once the log is open, to the
  // file stamped with seconds from SDL's tick count.
  vsnprintf(line, sizeof line, format, ap);
  va_end(ap);
  fprintf(stderr, "[kro] %s\n", line);
  // The log opens on the first message.
  if (!s_local.log_tried) open_log();
  if (s_local.log) {
    fprintf(s_local.log, "[%8.3f] %s\n", (double)SDL_GetTicks() / 1000.0, line);
    fflush(s_local.log);
  }
}

// [SECTION] Loading the library

namespace {

namespace noop {
// Every entry point of an absent library: success, nothing produced.
#define KRO_LIBRA_NOOP(ret, name, params) \
  ret name params { return ret{}; }
// One stub per listed entry point; each returns a value-initialised result, null or zero, which
// callers here treat as success or nothing.
KRO_LIBRA_FUNCS(KRO_LIBRA_NOOP)
#undef KRO_LIBRA_NOOP
}  // namespace noop

// Points every table entry at its stub.
void fill_noops(KroLibraTable *t) {
#define KRO_LIBRA_FILL(ret, name, params) t->name = noop::name;
  KRO_LIBRA_FUNCS(KRO_LIBRA_FILL)
#undef KRO_LIBRA_FILL
}

bool unavailable(void) {
  // Remembered, so later loads return false at once.
  g_libra.lib_state = -1;
  KroLibra_Log("librashader not found: slang presets unavailable");
  return false;
}

}  // namespace

bool kro_libra_load(void) {
  // Decided once: 1 loaded, -1 unavailable. Later calls give the same answer without touching the
  // disk.
  if (g_libra.lib_state) return g_libra.lib_state > 0;
  // Stubs go in first, so an entry point the library lacks stays a stub rather than null.
  fill_noops(&g_libra.fn);
  // Only the install's own folders: native code from anywhere else (the
  // folder above, the system's search path) is never loaded.
  std::string dir = home_folder();
  void *module = nullptr;
  if (!dir.empty()) {
    // Tried in order, beside the executable and then in its shaders folder; the first that opens
    // wins.
    for (const char *name : {"librashader.so", "shaders/librashader.so"}) {
      std::string path = dir + name;
      // Through the platform's loader, which refuses a FIFO or a device in
      // the library's place instead of waiting in its open.
      std::string why;
      module = platform_library_open(path.c_str(), &why);
      if (module) {
        KroLibra_Log("librashader: loaded %s", path.c_str());
        break;
      }
      KroLibra_Log("librashader: %s not loaded (%s)", path.c_str(), why.empty() ? "unknown error" : why.c_str());
    }
  }
  if (!module) return unavailable();
  // A library without the ABI query counts as version 0 and is rejected like a mismatch.
  auto abi = reinterpret_cast<size_t (*)(void)>(dlsym(module, "libra_instance_abi_version"));
  size_t version = abi ? abi() : 0;
  if (version != KRO_LIBRA_ABI_VERSION) {
    KroLibra_Log("librashader: ABI version %zu, this program needs %d", version, KRO_LIBRA_ABI_VERSION);
    // A rejected module is closed, so no symbol from it is kept.
    dlclose(module);
    return unavailable();
  }
  s_local.module = module;
#define KRO_LIBRA_RESOLVE(ret, name, params)                                     \
  if (void *p = dlsym(module, #name)) {                                          \
    g_libra.fn.name = reinterpret_cast<decltype(g_libra.fn.name)>(p);            \
  } else {                                                                       \
    KroLibra_Log("librashader: %s missing", #name);                              \
  }
  // Replaces each stub whose symbol the library exports; missing ones are logged and stay stubs.
  KRO_LIBRA_FUNCS(KRO_LIBRA_RESOLVE)
#undef KRO_LIBRA_RESOLVE
  g_libra.lib_state = 1;
  // Goes through the table, so it reaches a stub returning 0 if the symbol is absent.
  KroLibra_Log("librashader API version %llu", (unsigned long long)g_libra.fn.libra_instance_api_version());
  return true;
}

bool KroLibra_Available(void) { return kro_libra_load(); }

// [SECTION] Outcome and failures

void kro_libra_outcome(int outcome, const char *format, ...) {
  // The message is cut to the size of outcome_msg.
  va_list ap;
  va_start(ap, format);
  vsnprintf(g_libra.outcome_msg, sizeof g_libra.outcome_msg, format, ap);
  va_end(ap);
  g_libra.outcome = outcome;
}

// Forgets the wanted path and both back ends' loaded paths, so neither back end rebuilds until a
// new preset is set.
void kro_libra_clear_paths(void) {
  g_libra.want[0] = 0;
  s_local.gl_loaded[0] = 0;
  kro_libra_vk_clear_path();
}

// Builds "stage: detail" from the library's text, cut to 256 characters. It logs that text with
// the errno and the preset, reports failure and clears the paths. The error object is freed here,
// so the caller must not use it afterwards.
void kro_libra_fail(const char *stage, libra_error_t error) {
  KroLibraTable &fn = g_libra.fn;
  char text[257];
  char *detail = nullptr;
  if (error && fn.libra_error_write(error, &detail) == 0 && detail) {
    snprintf(text, sizeof text, "%s: %s", stage, detail);
    fn.libra_error_free_string(&detail);
  } else {
    snprintf(text, sizeof text, "%s", stage);
  }
  // The errno is read before the error is freed.
  int errno_value = error ? fn.libra_error_errno(error) : 0;
  if (error) fn.libra_error_free(&error);
  KroLibra_Log("ERROR %s (librashader errno %d) preset=%s", text, errno_value, g_libra.want);
  kro_libra_outcome(-1, "%s", text);
  kro_libra_clear_paths();
}

// Without the library it reports the missing-library outcome and clears the paths; otherwise it
// creates the preset from the wanted path.
bool kro_libra_open_preset(bool library_ready, libra_shader_preset_t *preset) {
  *preset = nullptr;
  if (!library_ready) {
    kro_libra_outcome(-1, "librashader.so not found");
    kro_libra_clear_paths();
    return false;
  }
  if (libra_error_t e = g_libra.fn.libra_preset_create(g_libra.want, preset)) {
    kro_libra_fail("preset", e);
    return false;
  }
  return true;
}

// [SECTION] Wanted preset and back end

void KroLibra_SetPreset(const char *path) {
  // A null path means no preset. Marking it dirty makes the next OpenGL frame rebuild even when
  // the path is unchanged, and any pending outcome is dropped.
  snprintf(g_libra.want, sizeof g_libra.want, "%s", path ? path : "");
  g_libra.want_dirty = true;
  g_libra.outcome = 0;
  g_libra.outcome_msg[0] = 0;
}

const char *KroLibra_Preset(void) { return g_libra.want[0] ? g_libra.want : nullptr; }

// Each outcome is handed out once: 1 running, -1 failed, 0 nothing new. The message is copied only
// for a non-zero outcome.
int KroLibra_Poll(char *text, size_t size) {
  int r = g_libra.outcome;
  g_libra.outcome = 0;
  if (r != 0 && text && size > 0) snprintf(text, size, "%s", g_libra.outcome_msg);
  return r;
}

int KroLibra_Backend(void) {
  // 1 when OpenGL is active, 2 for an SDL renderer named "vulkan", else 0. The renderer name is
  // logged whenever it changes.
  if (g_libra.svc.gl_is_active()) return 1;
  SDL_Renderer *r = g_libra.svc.sdl_renderer();
  const char *name = r ? SDL_GetRendererName(r) : nullptr;
  std::string now = name ? name : "(none)";
  if (!s_local.renderer_seen || now != s_local.renderer_name) {
    s_local.renderer_seen = true;
    s_local.renderer_name = now;
    KroLibra_Log("presenter: SDL renderer '%s'", now.c_str());
  }
  return name && !strcmp(name, "vulkan") ? 2 : 0;
}

void KroLibra_Install(void) {
  // Only the first call installs anything.
  if (s_local.installed) return;
  s_local.installed = true;
  const char *debug = switch_get(Switch::KRO_VK_DEBUG);
  // Any value not starting with '0' asks SDL for Vulkan validation and routes SDL's log through
  // kro_sdl_log, so its messages also reach the shader log.
  if (debug && debug[0] && debug[0] != '0') {
    SDL_SetHint(SDL_HINT_RENDER_VULKAN_DEBUG, "1");
    KroLibra_Log("KRO_VK_DEBUG: requesting Vulkan validation from SDL");
    SDL_GetLogOutputFunction(&s_local.prev_log, &s_local.prev_log_data);
    SDL_SetLogOutputFunction(kro_sdl_log, nullptr);
    s_local.log_hooked = true;
  }
  // Both hooks are installed; each back end decides per frame whether it does anything.
  g_libra.svc.set_gl_post_hook(KroLibra_GlHook);
  g_libra.svc.set_sdl_present_hook(KroLibra_VkHook);
}

// [SECTION] OpenGL post hook

namespace {

const void *gl_loader(const char *name) { return reinterpret_cast<const void *>(SDL_GL_GetProcAddress(name)); }

bool gl_resolve(void) {
  // Resolved once. A single missing function marks OpenGL unavailable until the test reset.
  if (s_local.gl_state) return s_local.gl_state > 0;
  GlFns &g = s_local.gl;
  bool ok = true;
  // Stores each address in its slot; any null result clears `ok`, but the remaining names are
  // still fetched.
  auto get = [&](auto &slot, const char *name) {
    slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(SDL_GL_GetProcAddress(name));
    if (!slot) ok = false;
  };
  get(g.GenTextures, "glGenTextures");
  get(g.DeleteTextures, "glDeleteTextures");
  get(g.BindTexture, "glBindTexture");
  get(g.TexImage2D, "glTexImage2D");
  get(g.TexParameteri, "glTexParameteri");
  get(g.GenFramebuffers, "glGenFramebuffers");
  get(g.DeleteFramebuffers, "glDeleteFramebuffers");
  get(g.BindFramebuffer, "glBindFramebuffer");
  get(g.FramebufferTexture2D, "glFramebufferTexture2D");
  get(g.BlitFramebuffer, "glBlitFramebuffer");
  get(g.ActiveTexture, "glActiveTexture");
  get(g.BindSampler, "glBindSampler");
  get(g.BindVertexArray, "glBindVertexArray");
  get(g.UseProgram, "glUseProgram");
  get(g.Viewport, "glViewport");
  get(g.Disable, "glDisable");
  s_local.gl_state = ok ? 1 : -1;
  return ok;
}

// Leaves GL as the renderer expects it after the chain's own calls.
void gl_restore(int output_w, int output_h) {
  GlFns &g = s_local.gl;
  g.BindFramebuffer(GL_FRAMEBUFFER, 0);
  g.ActiveTexture(GL_TEXTURE0);
  // Unbinds samplers on the first 16 texture units and sets the viewport to the whole output.
  for (GLuint unit = 0; unit < 16; unit++) g.BindSampler(unit, 0);
  g.BindVertexArray(0);
  g.UseProgram(0);
  g.Viewport(0, 0, output_w, output_h);
}

void gl_free_chain(void) {
  // Nulled afterwards, so a second call does nothing.
  if (s_local.gl_chain) g_libra.fn.libra_gl_filter_chain_free(&s_local.gl_chain);
  s_local.gl_chain = nullptr;
}

// Builds the chain for the wanted preset; false on any failure.
bool gl_build(int output_w, int output_h) {
  libra_shader_preset_t preset = nullptr;
  // gl_resolve runs only after the library loaded; both must succeed before a preset is opened.
  if (!kro_libra_open_preset(kro_libra_load() && gl_resolve(), &preset))
    return false;
  KroLibraTable &fn = g_libra.fn;
  filter_chain_gl_opt_t options = {};
  options.version = 5;
  options.glsl_version = 330;
  libra_gl_filter_chain_t chain = nullptr;
  libra_error_t e = fn.libra_gl_filter_chain_create(&preset, gl_loader, &options, &chain);
  // Freed if still set after chain creation, whatever its result.
  if (preset) fn.libra_preset_free(&preset);
  // Runs on failure too, since creation may already have changed GL state.
  gl_restore(output_w, output_h);
  if (e) {
    if (chain) fn.libra_gl_filter_chain_free(&chain);
    kro_libra_fail("OpenGL chain", e);
    return false;
  }
  s_local.gl_chain = chain;
  // Each new chain counts its frames from 0.
  g_libra.frame_count = 0;
  kro_libra_outcome(1, "running (OpenGL)");
  KroLibra_Log("OpenGL: filter chain running for %s", s_local.gl_loaded);
  return true;
}

}  // namespace

bool KroLibra_GlHook(uint32_t frame_texture, int frame_w, int frame_h, int vp_x, int vp_y, int vp_w, int vp_h,
                     int output_w, int output_h) {
  // Rebuilds when a preset was set since the last frame or the wanted path differs from the built
  // one. The old chain is freed first, and an empty path leaves no chain, so the hook returns
  // false.
  if (g_libra.want_dirty || strcmp(g_libra.want, s_local.gl_loaded) != 0) {
    g_libra.want_dirty = false;
    gl_free_chain();
    snprintf(s_local.gl_loaded, sizeof s_local.gl_loaded, "%s", g_libra.want);
    if (!s_local.gl_loaded[0]) return false;
    if (!gl_build(output_w, output_h)) return false;
  }
  if (!s_local.gl_chain || vp_w < 1 || vp_h < 1) return false;
  GlFns &g = s_local.gl;
  // The output texture is re-specified only when missing or when the viewport size changed.
  if (!s_local.gl_out_tex || s_local.gl_out_w != vp_w || s_local.gl_out_h != vp_h) {
    if (!s_local.gl_fbo) g.GenFramebuffers(1, &s_local.gl_fbo);
    if (!s_local.gl_out_tex) g.GenTextures(1, &s_local.gl_out_tex);
    g.BindTexture(GL_TEXTURE_2D, s_local.gl_out_tex);
    g.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, vp_w, vp_h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    g.BindFramebuffer(GL_FRAMEBUFFER, s_local.gl_fbo);
    g.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_local.gl_out_tex, 0);
    g.BindFramebuffer(GL_FRAMEBUFFER, 0);
    s_local.gl_out_w = vp_w;
    s_local.gl_out_h = vp_h;
  }
  // With scissor and blend off, the chain's draws reach every pixel unmixed; the frame texture is
  // limited to its base level.
  g.Disable(GL_SCISSOR_TEST);
  g.Disable(GL_BLEND);
  g.BindTexture(GL_TEXTURE_2D, frame_texture);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
  g.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);

  libra_image_gl_t input = {frame_texture, GL_RGBA8, (uint32_t)frame_w, (uint32_t)frame_h};
  libra_image_gl_t output = {s_local.gl_out_tex, GL_RGBA8, (uint32_t)vp_w, (uint32_t)vp_h};
  libra_viewport_t viewport = {0.0f, 0.0f, (uint32_t)vp_w, (uint32_t)vp_h};
  // The frame counter rises once per call and goes to the chain as its frame index.
  libra_error_t e = g_libra.fn.libra_gl_filter_chain_frame(&s_local.gl_chain, (size_t)g_libra.frame_count++, input,
                                                            output, &viewport, nullptr, nullptr);
  if (!e) {
    g.Disable(GL_SCISSOR_TEST);
    // Reads the chain's output and draws into the window's framebuffer at the viewport rectangle.
    g.BindFramebuffer(GL_READ_FRAMEBUFFER, s_local.gl_fbo);
    g.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The chain's rows run like the frame texture's (top row first); the
    // window's run bottom up.
    g.BlitFramebuffer(0, 0, vp_w, vp_h, vp_x, vp_y + vp_h, vp_x + vp_w, vp_y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
  } else {
    // A failed frame drops the chain and, through kro_libra_fail, both paths. Later frames return
    // false without retrying until a new preset is set.
    gl_free_chain();
    kro_libra_fail("OpenGL frame", e);
  }
  gl_restore(output_w, output_h);
  return !e;
}

// [SECTION] Tests

void KroLibra_ResetForTests(const char *folder) {
  // Closes the log and puts SDL's previous log output back.
  if (s_local.log) fclose(s_local.log);
  if (s_local.log_hooked) SDL_SetLogOutputFunction(s_local.prev_log, s_local.prev_log_data);
  // The chain goes; its GL objects and the output texture belong to a
  // context that may be gone, so they are only forgotten.
  if (g_libra.lib_state > 0) gl_free_chain();
  kro_libra_vk_reset();
  // Everything local and shared returns to its initial state, except the installed service table,
  // which is kept.
  s_local = LibraLocal{};
  s_local.folder = folder ? folder : "";
  KroLibraServices svc = g_libra.svc;
  g_libra = KroLibraShared{};
  g_libra.svc = svc;
}
