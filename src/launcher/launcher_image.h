// Pictures for the launcher: image files as 8-bit RGBA pixels, and OpenGL
// textures made from them (optionally with the first pixel's colour made
// transparent). The texture calls need the launcher's GL context current.
#pragma once
#include <cstddef>
#include <cstdint>

// A picture file past this is refused: an uncompressed 4096 x 4096 RGBA
// image fits with room.
constexpr size_t kLauncherImageMaxBytes = 80u << 20;

struct LauncherTexture {
  uint32_t texture;  // 0: not loaded, or freed
  int32_t width;
  int32_t height;
};

// R, G, B, A bytes, rows from the top; 16-bit images keep each value's high
// byte. Null for a null or empty path, a file that is not a regular one of at
// most kLauncherImageMaxBytes (said on standard error unless it is missing),
// an undecodable or an empty image.
unsigned char *launcher_image_load_rgba(const char *path, int *width, int *height);
void launcher_image_free(unsigned char *pixels);
// Every pixel whose red, green and blue each lie within `tolerance` of the
// first pixel's gets alpha 0 (tolerance below 0 acts as 0).
void launcher_image_colorkey(unsigned char *pixels, int width, int height, int tolerance);

LauncherTexture launcher_texture_load(const char *path);
LauncherTexture launcher_texture_load_colorkey(const char *path, int tolerance);
// Deletes the texture once; the name becomes 0, the size stays.
void launcher_texture_free(LauncherTexture *texture);
