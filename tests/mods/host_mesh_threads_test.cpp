// One loaded mesh drawn from four threads at once into four targets: the
// pictures are identical. Built into the ThreadSanitizer run of scripts/test.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

#include "mods/host_mesh.h"
#include "mods/host_mesh_builder.h"

namespace {

// Perspective divide onto the 64 by 64 target, centre 32 and scale 40, with y flipped; a point at
// (1, 0, 4) lands at (42, 32).
int project(void *, float x, float y, float z, float *ox, float *oy) {
  *ox = 32.0f + 40.0f * x / z;
  *oy = 32.0f - 40.0f * y / z;
  return 1;
}

// Adds the shared spin to rotation[2] on every call, so with spin at 10 each call turns
// rotation[2] by 10 more, and it writes only the rotation array it is handed.
int32_t count_limbs(void *user, uint32_t, int32_t *, float *, float *rotation) {
  rotation[2] += *(const float *)user;  // reads caller data only
  return 1;
}

TEST(HostMeshThreads, FourThreadsDrawOneMesh) {
  HostMeshBuilder *b = host_mesh_builder_create();
  const uint32_t texels[4] = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF};
  const int32_t tex = host_mesh_builder_add_texture(b, 2, 2, 1, 0, 0, 0, texels);
  host_mesh_builder_add_material(b, HOST_MESH_TEXTURED | HOST_MESH_BILINEAR | HOST_MESH_LIT | HOST_MESH_VERTEX_COLOUR,
                                 tex, nullptr, nullptr);
  host_mesh_builder_begin_display_list(b, "fan");
  // 24 slices of 0.2618 radians sum to about 6.283, one full turn, so the fan closes into a disc.
  for (int i = 0; i < 24; i++) {
    const float a0 = (float)i * 0.2618f, a1 = (float)(i + 1) * 0.2618f;
    // Zero-initialised, so v[0] keeps x, y, s and t at zero as the fan's centre.
    HostMeshVertex v[3] = {};
    v[1].x = cosf(a0), v[1].y = sinf(a0), v[1].s = 4, v[1].t = (float)i;
    v[2].x = cosf(a1), v[2].y = sinf(a1), v[2].s = 4, v[2].t = (float)i + 1;
    for (HostMeshVertex &x : v) x.nz = -127, x.a = 255;
    v[0].z = -0.5f;
    host_mesh_builder_add_triangle(b, 0, v);
  }
  const float t[3] = {0, 0, 4}, r[3] = {0, 0, 0}, t2[3] = {1, 0, 0};
  host_mesh_builder_add_limb(b, -1, 0, t, r);
  host_mesh_builder_add_limb(b, 0, 0, t2, r);
  uint8_t *blob = nullptr;
  uint64_t size = 0;
  ASSERT_EQ(host_mesh_builder_finish(b, &blob, &size, nullptr), 1);
  HostMesh *mesh = host_mesh_load(blob, size, nullptr);
  free(blob);
  host_mesh_builder_destroy(b);
  ASSERT_NE(mesh, nullptr);

  // Every target starts from the same background, so any difference between pictures comes from
  // drawing.
  std::vector<uint32_t> pictures[4];
  int32_t written[4] = {};
  const float spin = 10.0f;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; i++) {
    pictures[i].assign(64 * 64, 0xFF101010);
    // i is copied because the loop variable moves on; everything else is shared by reference.
    threads.emplace_back([&, i] {
      HostMeshDrawParams p;
      host_mesh_draw_params_init(&p);
      p.mesh = mesh;
      p.project = project;
      p.limb_callback = count_limbs;
      p.limb_user = (void *)&spin;
      p.target_pixels = pictures[i].data();
      p.target_stride = 64 * 4;
      p.target_width = p.target_height = 64;
      p.samples_per_axis = 2;
      p.diffuse = 0.5f;
      p.ambient = 0.5f;
      written[i] = host_mesh_draw(&p);
    });
  }
  for (std::thread &th : threads) th.join();
  // Real output is required so that four identical blank pictures cannot pass.
  EXPECT_GT(written[0], 100);
  for (int i = 1; i < 4; i++) {
    EXPECT_EQ(written[i], written[0]);
    EXPECT_EQ(pictures[i], pictures[0]);
  }
  host_mesh_free(mesh);
}

}  // namespace
