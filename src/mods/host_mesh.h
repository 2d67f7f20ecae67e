// Small posed 3D models for mods and plugins: the "N64MESHB" blob, its
// loader and queries, limb placement, and the software rasterizer that lays
// a model over a 32-bit picture. Plain functions without global state: a
// loaded mesh is read-only, so several threads may place or draw it at once.
#pragma once
#include <cstddef>
#include <cstdint>

extern "C" {

// [SECTION] Blob format (little-endian)

constexpr uint32_t kHostMeshMaxCount = 1048576;
constexpr uint64_t kHostMeshMaxBlob = 67108864;
constexpr uint32_t kHostMeshTextureRecord = 12, kHostMeshMaterialRecord = 16, kHostMeshTriangleRecord = 88,
                   kHostMeshDisplayListRecord = 40, kHostMeshLimbRecord = 32, kHostMeshPoseRecord = 48;

struct HostMeshBlobHeader {
  char magic[8];  // "N64MESHB"
  uint32_t version;  // 1
  uint32_t texture_count, material_count, triangle_count, display_list_count, limb_count, pose_count;
  float model_scale;
  uint32_t texture_offset, material_offset, triangle_offset, display_list_offset, limb_offset, pose_offset;
  uint32_t texel_offset, texel_size;
  uint32_t rotation_offset, rotation_size;
  uint32_t total_size;
};
static_assert(sizeof(HostMeshBlobHeader) == 84, "the blob header is a file format");

// Material flags.
enum : uint32_t {
  HOST_MESH_TEXTURED = 0x1,
  HOST_MESH_VERTEX_COLOUR = 0x2,
  HOST_MESH_LIT = 0x4,
  HOST_MESH_COLOUR1_RGB = 0x8,
  HOST_MESH_COLOUR1_ALPHA = 0x10,
  HOST_MESH_COLOUR2_RGB = 0x20,
  HOST_MESH_COLOUR2_ALPHA = 0x40,
  HOST_MESH_BLEND = 0x80,
  HOST_MESH_ALPHA_TEST = 0x100,
  HOST_MESH_CULL_POSITIVE = 0x200,
  HOST_MESH_CULL_NEGATIVE = 0x400,
  HOST_MESH_BILINEAR = 0x800,
  HOST_MESH_NO_DEPTH_WRITE = 0x1000,
  HOST_MESH_NO_DEPTH_TEST = 0x2000,
  HOST_MESH_ADDITIVE = 0x4000,
  HOST_MESH_COMBINE = 0x8000,
};

// [SECTION] Loaded mesh

struct HostMeshTexture {
  uint16_t width, height;
  uint8_t mode_s, mode_t;  // 0 wrap, 1 mirror, 2 clamp
  uint8_t mask_s, mask_t;  // period 1 << mask, or the size for 0
  const uint32_t *texels;  // width x height words 0xAARRGGBB, row after row
};

struct HostMeshMaterial {
  uint32_t flags;
  int32_t texture;  // -1: none
  uint8_t colour1[4], colour2[4];  // red, green, blue, alpha
};

// The record the builder takes and the loaded mesh holds.
struct HostMeshVertex {
  float x, y, z, s, t;  // s and t in texels
  int8_t nx, ny, nz;    // normal times 127
  uint8_t r, g, b, a;
};

struct HostMeshTriangle {
  uint32_t material;
  HostMeshVertex v[3];
};

struct HostMeshDisplayList {
  char name[32];  // last byte always NUL
  uint32_t first_triangle, triangle_count;
};

struct HostMeshLimb {
  int32_t parent;        // -1: root
  int32_t display_list;  // -1: draws nothing
  float translation[3];
  float rotation[3];  // degrees about x, y, z
};

struct HostMeshPose {
  char name[32];
  float vector[3];  // kept for the caller
  const float *rotations;  // one triple per limb
};

struct HostMesh {
  uint32_t texture_count, material_count, triangle_count, display_list_count, limb_count, pose_count;
  const HostMeshTexture *textures;
  const HostMeshMaterial *materials;
  const HostMeshTriangle *triangles;
  const HostMeshDisplayList *display_lists;
  const HostMeshLimb *limbs;
  const HostMeshPose *poses;
  const uint32_t *limb_order;  // parents before children
  float model_scale;           // not applied by placement or drawing
  float bounds_min[3], bounds_max[3];
};

// [SECTION] Placing and drawing

// Writes the camera-space point's target pixel position; the result is unused.
typedef int (*HostMeshProjectFn)(void *user, float x, float y, float z, float *out_x, float *out_y);
// May change the limb's display list, translation and rotation; nonzero draws it.
typedef int32_t (*HostMeshLimbFn)(void *user, uint32_t limb, int32_t *display_list, float *translation,
                                  float *rotation);

struct HostMeshExtraDraw {
  int32_t display_list;
  float transform[12];  // row-major 3x4
  float opacity;
};

struct HostMeshDrawStats {
  int32_t limbs_drawn, triangles_submitted, triangles_rasterized, pixels_written;
  int32_t min_x, min_y, max_x, max_y;  // of the pixels written
};

struct HostMeshDrawParams {
  const HostMesh *mesh;
  int32_t pose;              // -1: the limbs' own rotations
  float root_transform[12];  // row-major 3x4
  HostMeshProjectFn project;
  void *project_user;
  float near_plane;
  HostMeshLimbFn limb_callback;
  void *limb_user;
  uint32_t *target_pixels;  // 0xAARRGGBB
  uint64_t target_stride;   // bytes
  int32_t target_width, target_height;
  int32_t clip_x, clip_y, clip_width, clip_height;
  int32_t samples_per_axis;  // 1..4
  int32_t flip_winding;
  float light_direction[3];
  float ambient, diffuse;
  float tint[4];
  int32_t cutout;
  const HostMeshExtraDraw *extra_draws;
  int32_t extra_draw_count;  // at most 8 used
  HostMeshDrawStats *stats;
};

struct HostMeshPlacedLimb {
  float world[12];
  int32_t display_list;
  uint32_t drawn;
};

// [SECTION] Functions

// Validates and decodes a blob (the caller may free it afterwards). On
// failure `message` (when given) points at a fixed text.
HostMesh *host_mesh_load(const void *blob, uint64_t size, const char **message);
void host_mesh_free(HostMesh *mesh);
int32_t host_mesh_find_display_list(const HostMesh *mesh, const char *name);
int32_t host_mesh_find_pose(const HostMesh *mesh, const char *name);
int host_mesh_display_list_bounds(const HostMesh *mesh, int32_t display_list, float *min_out, float *max_out);
void host_mesh_matrix_compose(float *out12, const float *basis9, float scale, const float *translation);
void host_mesh_draw_params_init(HostMeshDrawParams *params);
int host_mesh_limb_origin(const HostMeshDrawParams *params, int32_t limb, float *out3);
int host_mesh_internal_bind_bounds(const HostMesh *mesh, float *min3, float *max3);
// Places every limb into `out` (limb_count records); false without a mesh.
bool host_mesh_place_limbs(const HostMeshDrawParams *params, HostMeshPlacedLimb *out);
// Pixels written; 0 for bad arguments, lack of memory or nothing drawn.
int32_t host_mesh_draw(const HostMeshDrawParams *params);

}  // extern "C"
