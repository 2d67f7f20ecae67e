// Mod content services: the mesh rasterizer drawing a lit, textured torus
// of 4096 triangles over a 256 x 224 frame at 1 and 4 x 4 samples per pixel
// (microseconds per draw, pixels written per second), and the mod sound
// mixer with eight voices into 48 kHz stereo (nanoseconds per output frame).
//   bench_mod_content [DRAWS]
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "mods/host_mesh.h"
#include "mods/host_mesh_builder.h"
#include "mods/mod_audio.h"
#include "runtime/snes/audio_lock.h"

// Seconds on the steady clock since its own epoch, which means nothing alone, so every caller
// subtracts a start value taken from the same function.
static double now_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Perspective projection onto the 256 x 224 frame, centred at (128, 112) with a scale of 190, y
// flipped so up in the scene is up on screen; for example a point at (1, 0, 3.2) lands at x = 128
// + 190 / 3.2 ≈ 187.4. It returns 1 for every point.
static int project(void *, float x, float y, float z, float *ox, float *oy) {
  *ox = 128.0f + 190.0f * x / z;
  *oy = 112.0f - 190.0f * y / z;
  return 1;
}

// Builds the mesh through the builder, finishes it to a blob and loads that blob; returns null
// after printing the reason when either step fails. Each ring and side pair gives two triangles,
// so 64 x 32 gives the 4096 triangles named above.
static HostMesh *make_torus(int rings, int sides) {
  HostMeshBuilder *b = host_mesh_builder_create();
  std::vector<uint32_t> texels(64 * 64);
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) texels[y * 64 + x] = ((x / 8 + y / 8) & 1) ? 0xFFE0C080u : 0xFF4060A0u;
  const int32_t tex = host_mesh_builder_add_texture(b, 64, 64, 0, 0, 0, 0, texels.data());
  // The only material, so the material index 0 used for every triangle below refers to it.
  host_mesh_builder_add_material(b, HOST_MESH_TEXTURED | HOST_MESH_BILINEAR | HOST_MESH_LIT | HOST_MESH_VERTEX_COLOUR |
                                        HOST_MESH_CULL_NEGATIVE,
                                 tex, nullptr, nullptr);
  host_mesh_builder_begin_display_list(b, "torus");
  // u runs around the main ring (radius R) and v around the tube (radius r); the normal is the
  // unit direction out of the tube, scaled by 127 to fit int8_t. At i == rings or j == sides the
  // position repeats i == 0 or j == 0, so the surface closes, while s runs 0 to 256 and t 0 to 64.
  auto vertex = [&](int i, int j) {
    const float u = 6.2831853f * (float)i / (float)rings, v = 6.2831853f * (float)j / (float)sides;
    const float R = 1.0f, r = 0.45f;
    HostMeshVertex x = {};
    x.x = (R + r * cosf(v)) * cosf(u);
    x.y = (R + r * cosf(v)) * sinf(u);
    x.z = r * sinf(v);
    x.s = 256.0f * (float)i / (float)rings;
    x.t = 64.0f * (float)j / (float)sides;
    x.nx = (int8_t)(127.0f * cosf(v) * cosf(u));
    x.ny = (int8_t)(127.0f * cosf(v) * sinf(u));
    x.nz = (int8_t)(127.0f * sinf(v));
    x.r = x.g = x.b = x.a = 255;
    return x;
  };
  for (int i = 0; i < rings; i++)
    for (int j = 0; j < sides; j++) {
      // Each grid cell is a quad a, c, d, e split along the diagonal a to d; both triangles keep
      // the same winding.
      const HostMeshVertex a = vertex(i, j), c = vertex(i + 1, j), d = vertex(i + 1, j + 1), e = vertex(i, j + 1);
      const HostMeshVertex t1[3] = {a, c, d}, t2[3] = {a, d, e};
      host_mesh_builder_add_triangle(b, 0, t1);
      host_mesh_builder_add_triangle(b, 0, t2);
    }
  const float zero[3] = {0, 0, 0};
  host_mesh_builder_add_limb(b, -1, 0, zero, zero);
  uint8_t *blob = nullptr;
  uint64_t size = 0;
  const char *msg = nullptr;
  HostMesh *mesh = nullptr;
  // The blob is freed right after this, whether finishing or loading succeeded or not.
  if (host_mesh_builder_finish(b, &blob, &size, &msg)) mesh = host_mesh_load(blob, size, &msg);
  if (!mesh) fprintf(stderr, "torus: %s\n", msg ? msg : "?");
  free(blob);
  host_mesh_builder_destroy(b);
  return mesh;
}

// Times draws into one frame that is cleared to opaque black before each draw, so every draw
// starts from the same picture; stats report the last draw only, while pixels sums the counts
// every draw returns.
static void bench_draw(HostMesh *mesh, int samples, int draws) {
  std::vector<uint32_t> frame(256 * 224);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = mesh;
  p.project = project;
  p.target_pixels = frame.data();
  // Stride in bytes: 256 pixels of 4 bytes.
  p.target_stride = 256 * 4;
  p.target_width = 256;
  p.target_height = 224;
  p.samples_per_axis = samples;
  p.ambient = 0.3f;
  p.diffuse = 0.7f;
  p.light_direction[0] = -0.4f, p.light_direction[1] = 0.6f, p.light_direction[2] = -1.0f;
  // The basis turns the torus 60 degrees about x (cos 0.5, sin 0.866) and places it 3.2 units
  // ahead; its outer radius is 1 + 0.45 = 1.45, so z stays above 1.75 and project never divides by
  // zero or a negative depth.
  const float basis[9] = {1, 0, 0, 0, 0.5f, -0.8660254f, 0, 0.8660254f, 0.5f}, at[3] = {0, 0, 3.2f};
  host_mesh_matrix_compose(p.root_transform, basis, 1.0f, at);
  HostMeshDrawStats stats;
  p.stats = &stats;
  int64_t pixels = 0;
  const double t0 = now_s();
  for (int i = 0; i < draws; i++) {
    for (uint32_t &px : frame) px = 0xFF000000u;
    pixels += host_mesh_draw(&p);
  }
  const double dt = now_s() - t0;
  printf("draw %dx%d samples: %.1f us per draw, %d of %d triangles rasterised, %.2f M pixels written per second\n",
         samples, samples, dt / draws * 1e6, stats.triangles_rasterized, stats.triangles_submitted,
         (double)pixels / dt / 1e6);
}

// One second of a 32 kHz mono sine and one second of a 22050 Hz stereo sine (44100 samples, 22050
// frames), looped on eight voices with odd voices on the stereo one.
static void bench_mix(int seconds_of_audio) {
  std::vector<int16_t> mono(32000), stereo(22050 * 2);
  for (size_t i = 0; i < mono.size(); i++) mono[i] = (int16_t)(8000 * sinf(0.05f * (float)i));
  for (size_t i = 0; i < stereo.size(); i++) stereo[i] = (int16_t)(6000 * sinf(0.031f * (float)i));
  const uint32_t a = snes_mod_audio_register_pcm_s16(mono.data(), 32000, 32000, 1);
  const uint32_t b = snes_mod_audio_register_pcm_s16(stereo.data(), 22050, 22050, 2);
  for (int v = 0; v < 8; v++) {
    const int32_t h = snes_mod_audio_play_loop(v & 1 ? b : a, 60, 0, 0);
    snes_mod_audio_set_voice_pitch(h, 800 + 100 * v);
  }
  // For 60 seconds: 60 * 48000 / 512 = 5625 blocks, 2880000 output frames.
  const int block = 512, blocks = seconds_of_audio * 48000 / block;
  std::vector<int16_t> buf(block * 2);
  const double t0 = now_s();
  for (int i = 0; i < blocks; i++) {
    // The renderer calls the mix with the audio lock held, once per block.
    RtlApuLock();
    snes_mod_audio_mix(buf.data(), block, 48000, 2);
    RtlApuUnlock();
  }
  const double dt = now_s() - t0;
  printf("mix 8 voices into 48 kHz stereo: %.1f ns per output frame (%d frames)\n", dt / ((double)blocks * block) * 1e9,
         blocks * block);
  // Voices are stopped before their sounds are unregistered.
  snes_mod_audio_stop_all();
  snes_mod_audio_unregister(a);
  snes_mod_audio_unregister(b);
}

int main(int argc, char **argv) {
  const int draws = argc > 1 ? atoi(argv[1]) : 200;
  HostMesh *mesh = make_torus(64, 32);
  if (!mesh) return 1;
  printf("torus: %u triangles\n", mesh->triangle_count);
  bench_draw(mesh, 1, draws);
  // A quarter as many draws at 16 samples per pixel, at least one: 200 gives 50, 3 gives 1.
  bench_draw(mesh, 4, draws / 4 > 0 ? draws / 4 : 1);
  host_mesh_free(mesh);
  bench_mix(60);
  return 0;
}
