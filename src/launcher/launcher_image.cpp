/*
 * Loads image files as 8-bit RGBA pixel buffers and turns them into OpenGL textures for the
 * launcher. launcher_image_load_rgba reads the whole file through the platform's size-capped
 * regular-file reader and then decodes it from memory with stb_image, narrowing 16-bit images by
 * hand. LoadImpl can optionally colour-key the buffer, uploads it with linear filtering and edge
 * clamping, and frees the pixels afterwards. Loading and freeing a texture both need the GL
 * context to be current.
 */
#include "launcher/launcher_image.h"

#include <SDL3/SDL_opengl.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_file.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#include <stb_image.h>

unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height) {
  if (!path || !*path)
    return nullptr;
  // Read through the regular-file reader first: the decoder's own fopen
  // would wait on a FIFO and read a device without end.
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path, kLauncherImageMaxBytes, &bytes, &size);
  if (status != kPlatformReadOk) {
    // errno is copied at once, before fprintf or any other call can overwrite it, so the
    // missing-file test and the message both see the reader's own failure.
    const int error_number = errno;
    if (!(status == kPlatformReadCannotOpen && error_number == ENOENT))
      fprintf(stderr, "launcher: the picture %s %s\n", path, platform_read_status_text(status, error_number));
    return nullptr;
  }
  // The stb_image memory calls take an int length, so a larger size is clamped here instead of
  // wrapping to a negative value.
  const int length = size > INT_MAX ? INT_MAX : (int)size;
  int w = 0, h = 0, n = 0;
  unsigned char *out = nullptr;
  if (stbi_is_16_bit_from_memory(bytes, length)) {
    // Reduced by hand so each value keeps exactly its high byte.
    stbi_us *wide = stbi_load_16_from_memory(bytes, length, &w, &h, &n, 4);
    if (wide && w > 0 && h > 0) {
      size_t count = (size_t)w * (size_t)h * 4;
      out = (unsigned char *)malloc(count);
      if (out)
        for (size_t i = 0; i < count; i++)
          out[i] = (unsigned char)(wide[i] >> 8);
    }
    stbi_image_free(wide);
  } else {
    out = stbi_load_from_memory(bytes, length, &w, &h, &n, 4);
  }
  free(bytes);
  if (!out)
    return nullptr;
  // A decoded result with no area is discarded, so callers can rely on positive sizes whenever the
  // pointer is non-null.
  if (w <= 0 || h <= 0) {
    free(out);
    return nullptr;
  }
  if (width)
    *width = w;
  if (height)
    *height = h;
  return out;
}

void launcher_image_free(unsigned char *pixels) { free(pixels); }

void launcher_image_colorkey(unsigned char *pixels, int width, int height, int tolerance) {
  if (!pixels || width <= 0 || height <= 0)
    return;
  if (tolerance < 0)
    tolerance = 0;
  // The key is the first pixel in memory, the top-left one, and it always matches itself. With key
  // (255,0,255) and tolerance 24, a pixel (240,10,250) differs by 15, 10 and 5, so it gets alpha
  // 0.
  int kr = pixels[0], kg = pixels[1], kb = pixels[2];
  size_t count = (size_t)width * (size_t)height;
  for (size_t i = 0; i < count; i++) {
    unsigned char *px = pixels + i * 4;
    if (abs(px[0] - kr) <= tolerance && abs(px[1] - kg) <= tolerance && abs(px[2] - kb) <= tolerance)
      px[3] = 0;
  }
}

namespace {
LauncherTexture LoadImpl(const char *path, int tolerance) {
  LauncherTexture t = {0, 0, 0};
  int w = 0, h = 0;
  unsigned char *pixels = launcher_image_load_rgba(path, &w, &h);
  if (!pixels)
    return t;
  // A negative tolerance is launcher_texture_load's signal for a plain load; the colour-key entry
  // clamps its own argument to 0 or more, so it always keys.
  if (tolerance >= 0)
    launcher_image_colorkey(pixels, w, h, tolerance);
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  glBindTexture(GL_TEXTURE_2D, 0);
  // glTexImage2D has already taken the pixels, so they are freed here. On a failed load t stays
  // all zero, which launcher_texture_free treats as nothing to delete.
  launcher_image_free(pixels);
  t.texture = name;
  t.width = w;
  t.height = h;
  return t;
}
}  // namespace

LauncherTexture launcher_texture_load(const char *path) { return LoadImpl(path, -1); }

LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance) {
  return LoadImpl(path, tolerance < 0 ? 0 : tolerance);
}

void launcher_texture_free(LauncherTexture *texture) {
  if (!texture || !texture->texture)
    return;
  GLuint name = texture->texture;
  glDeleteTextures(1, &name);
  texture->texture = 0;
}
