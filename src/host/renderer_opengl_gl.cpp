/*
 * Fills the global gl table by looking up each OpenGL entry point by name through
 * SDL_GL_GetProcAddress. A context must be current first, since the addresses may depend on it.
 * GlFuncs_ContextVersion then uses the resolved GetIntegerv to read the version, so it only gives
 * a real answer after loading.
 */
#include "host/renderer_opengl_gl.h"

#include <SDL3/SDL.h>

#include <cstdio>

GlFuncs gl;

namespace {
struct GlEntry {
  const char *name;
  void **slot;
};
}  // namespace

// Pairs the name "gl" plus the member with the address of that member's slot. A member name must
// match the GL function name without its prefix.
#define GL_ENTRY(fn) {"gl" #fn, reinterpret_cast<void **>(&gl.fn)}

bool GlFuncs_Load(void) {
  const GlEntry entries[] = {
      GL_ENTRY(GetString), GL_ENTRY(GetIntegerv), GL_ENTRY(GetError), GL_ENTRY(Viewport), GL_ENTRY(ClearColor),
      GL_ENTRY(Clear), GL_ENTRY(Enable), GL_ENTRY(Disable), GL_ENTRY(BlendFunc), GL_ENTRY(Finish),
      GL_ENTRY(PixelStorei), GL_ENTRY(ReadPixels), GL_ENTRY(GenTextures), GL_ENTRY(DeleteTextures),
      GL_ENTRY(BindTexture), GL_ENTRY(ActiveTexture), GL_ENTRY(TexImage2D), GL_ENTRY(TexSubImage2D),
      GL_ENTRY(TexParameteri), GL_ENTRY(TexParameterfv), GL_ENTRY(GenerateMipmap), GL_ENTRY(GenBuffers),
      GL_ENTRY(DeleteBuffers), GL_ENTRY(BindBuffer), GL_ENTRY(BufferData), GL_ENTRY(GenVertexArrays),
      GL_ENTRY(DeleteVertexArrays), GL_ENTRY(BindVertexArray), GL_ENTRY(VertexAttribPointer),
      GL_ENTRY(EnableVertexAttribArray), GL_ENTRY(DisableVertexAttribArray), GL_ENTRY(DrawArrays),
      GL_ENTRY(CreateShader), GL_ENTRY(ShaderSource), GL_ENTRY(CompileShader), GL_ENTRY(GetShaderiv),
      GL_ENTRY(GetShaderInfoLog), GL_ENTRY(DeleteShader), GL_ENTRY(CreateProgram), GL_ENTRY(AttachShader),
      GL_ENTRY(LinkProgram), GL_ENTRY(GetProgramiv), GL_ENTRY(GetProgramInfoLog), GL_ENTRY(DeleteProgram),
      GL_ENTRY(UseProgram), GL_ENTRY(GetUniformLocation), GL_ENTRY(GetAttribLocation), GL_ENTRY(Uniform1i),
      GL_ENTRY(Uniform1f), GL_ENTRY(Uniform2f), GL_ENTRY(Uniform4f), GL_ENTRY(UniformMatrix4fv),
      GL_ENTRY(GenFramebuffers), GL_ENTRY(DeleteFramebuffers), GL_ENTRY(BindFramebuffer),
      GL_ENTRY(FramebufferTexture2D),
  };
  bool ok = true;
  // Every entry is tried, even after a failure, so each missing function is reported in one run.
  for (const GlEntry &e : entries) {
    *e.slot = reinterpret_cast<void *>(SDL_GL_GetProcAddress(e.name));
    if (!*e.slot) {
      fprintf(stderr, "OpenGL: %s is missing\n", e.name);
      ok = false;
    }
  }
  return ok;
}

int GlFuncs_ContextVersion(void) {
  // Gives 0 before GetIntegerv is resolved. 4.6 gives 46 and 3.3 gives 33.
  if (!gl.GetIntegerv) return 0;
  GLint major = 0, minor = 0;
  gl.GetIntegerv(GL_MAJOR_VERSION, &major);
  gl.GetIntegerv(GL_MINOR_VERSION, &minor);
  return major * 10 + minor;
}
