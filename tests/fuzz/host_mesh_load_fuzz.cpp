// The mesh loader on raw bytes; a blob it accepts is also queried, placed
// and drawn, so every decoded index is exercised.
#include <cstdint>
#include <cstring>
#include <vector>

#include "mods/host_mesh.h"

static int project(void *, float x, float y, float z, float *ox, float *oy) {
  *ox = 16.0f + 8.0f * x / z;
  *oy = 16.0f - 8.0f * y / z;
  return 1;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *message = nullptr;
  HostMesh *mesh = host_mesh_load(data, size, &message);
  if (!mesh) return 0;
  float lo[3], hi[3], origin[3];
  for (uint32_t i = 0; i < mesh->display_list_count; i++) host_mesh_display_list_bounds(mesh, (int32_t)i, lo, hi);
  host_mesh_find_display_list(mesh, "x");
  host_mesh_find_pose(mesh, "x");
  std::vector<uint32_t> pixels(32 * 32);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = mesh;
  p.pose = mesh->pose_count ? 0 : -1;
  p.project = project;
  p.target_pixels = pixels.data();
  p.target_stride = 32 * 4;
  p.target_width = p.target_height = 32;
  p.samples_per_axis = 2;
  host_mesh_limb_origin(&p, 0, origin);
  host_mesh_draw(&p);
  host_mesh_free(mesh);
  return 0;
}
