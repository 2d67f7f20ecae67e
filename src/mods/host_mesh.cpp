/*
 * Turns an "N64MESHB" byte blob into a read-only mesh of textures, materials, triangles, display
 * lists, limbs and poses, and places the limbs in space. host_mesh_load copies the blob, and
 * decode checks every header field, section range and record before any pointer into the decoded
 * arrays is kept. decode also builds a parent-before-child limb order. host_mesh_place_limbs
 * relies on that order to build each limb's world transform from its parent's. The same placement
 * gives limb origins and the mesh's bind-pose bounds, which are filled in at the end of loading.
 */
#include "mods/host_mesh.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

// [SECTION] Owned mesh
// [SECTION] Loader
// [SECTION] Queries
// [SECTION] Placement

namespace {

// The readable record first, so a HostMesh pointer is the owned record.
struct OwnedMesh {
  // Must stay the first member: the HostMesh pointer handed out is cast back to the owning record
  // when freed.
  HostMesh pub;
  // Holds the copied blob only during decoding; it is null in a loaded mesh.
  uint8_t *blob;
  uint64_t blob_size;
  HostMeshTexture *textures;
  HostMeshMaterial *materials;
  HostMeshTriangle *triangles;
  HostMeshDisplayList *display_lists;
  HostMeshLimb *limbs;
  HostMeshPose *poses;
  uint32_t *limb_order;
  uint32_t *texels;
  float *rotations;
};

// Every member starts null from calloc, so a record that failed halfway can be freed here too.
void owned_free(OwnedMesh *m) {
  if (!m) return;
  free(m->blob);
  free(m->textures);
  free(m->materials);
  free(m->triangles);
  free(m->display_lists);
  free(m->limbs);
  free(m->poses);
  free(m->limb_order);
  free(m->texels);
  free(m->rotations);
  free(m);
}

// Room for at least one record, so an empty array is still a valid pointer.
template <typename T>
T *alloc_array(uint64_t count) {
  // With a count of 0, calloc still gets one record, e.g. a mesh with no poses gets one zeroed
  // pose.
  return static_cast<T *>(calloc(count ? count : 1, sizeof(T)));
}

// Little-endian reads from byte pointers, independent of the host's byte order and alignment.
uint32_t rd32(const uint8_t *p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }
uint16_t rd16(const uint8_t *p) { return (uint16_t)(p[0] | p[1] << 8); }
float rdf(const uint8_t *p) {
  uint32_t bits = rd32(p);
  float f;
  // memcpy reinterprets the bits without type-punning through a pointer cast.
  memcpy(&f, &bits, 4);
  return f;
}

// Limits vertex positions and texel coordinates to plus or minus one million, so later arithmetic
// stays finite.
bool vertex_float_ok(float f) { return std::isfinite(f) && std::fabs(f) <= 1000000.0f; }

// Offsets, sizes and counts are 32-bit: every "offset plus length" sum is
// done in 64 bits so a section near 4 GiB cannot wrap past the end test.
bool section_ok(uint32_t offset, uint64_t length, uint64_t size) {
  return offset % 4 == 0 && (uint64_t)offset + length <= size;
}

const char *kMsgSize = "host_mesh: blob missing or implausible size";
const char *kMsgMemory = "host_mesh: out of memory";

}  // namespace

// [SECTION] Loader

static HostMesh *load_fail(OwnedMesh *m, const char **message, const char *text) {
  owned_free(m);
  if (message) *message = text;
  return nullptr;
}

static const char *decode(OwnedMesh *m) {
  const uint8_t *b = m->blob;
  const uint64_t size = m->blob_size;
  // Safe to read the first 84 bytes: host_mesh_load rejects blobs smaller than the header.
  if (memcmp(b, "N64MESHB", 8) != 0) return "host_mesh: bad magic";
  if (rd32(b + 8) != 1) return "host_mesh: unsupported version";
  uint32_t counts[6];
  for (int i = 0; i < 6; i++) {
    counts[i] = rd32(b + 12 + 4 * i);
    // Caps each count at 1048576; with records of at most 88 bytes, each section length fits
    // easily in 64 bits.
    if (counts[i] > kHostMeshMaxCount) return "host_mesh: count out of range";
  }
  const uint32_t textures = counts[0], materials = counts[1], triangles = counts[2], lists = counts[3],
                 limbs = counts[4], poses = counts[5];
  // The declared total must equal the size handed in, e.g. a truncated copy is rejected here.
  if (rd32(b + 80) != size) return "host_mesh: total_size mismatch";
  const float scale = rdf(b + 36);
  // The negated test also rejects NaN, since every comparison with NaN is false.
  if (!std::isfinite(scale) || !(scale > 0.0f)) return "host_mesh: bad model_scale";

  static const uint32_t kRecord[6] = {kHostMeshTextureRecord,     kHostMeshMaterialRecord, kHostMeshTriangleRecord,
                                      kHostMeshDisplayListRecord, kHostMeshLimbRecord,     kHostMeshPoseRecord};
  uint32_t offsets[6];
  for (int i = 0; i < 6; i++) {
    offsets[i] = rd32(b + 40 + 4 * i);
    if (!section_ok(offsets[i], (uint64_t)counts[i] * kRecord[i], size)) return "host_mesh: section out of bounds";
  }
  const uint32_t texel_offset = rd32(b + 64), texel_size = rd32(b + 68);
  const uint32_t rotation_offset = rd32(b + 72), rotation_size = rd32(b + 76);
  // Texel and rotation sections must also be whole words, because they are read as 32-bit values.
  if (!section_ok(texel_offset, texel_size, size) || texel_size % 4 != 0) return "host_mesh: section out of bounds";
  if (!section_ok(rotation_offset, rotation_size, size) || rotation_size % 4 != 0)
    return "host_mesh: section out of bounds";
  // Textures and poses may be absent, but a mesh needs at least one material, triangle, display
  // list and limb.
  if (materials == 0 || triangles == 0 || lists == 0 || limbs == 0) return "host_mesh: empty mesh";

  const uint64_t texel_words = texel_size / 4;
  const uint64_t rotation_floats = rotation_size / 4;
  // Trailing floats that don't make a whole triple are dropped, e.g. 28 bytes give 7 floats and 6
  // copied.
  const uint64_t whole_triples = rotation_floats / 3;
  m->textures = alloc_array<HostMeshTexture>(textures);
  m->materials = alloc_array<HostMeshMaterial>(materials);
  m->triangles = alloc_array<HostMeshTriangle>(triangles);
  m->display_lists = alloc_array<HostMeshDisplayList>(lists);
  m->limbs = alloc_array<HostMeshLimb>(limbs);
  m->poses = alloc_array<HostMeshPose>(poses);
  m->limb_order = alloc_array<uint32_t>(limbs);
  m->texels = alloc_array<uint32_t>(texel_words);
  m->rotations = alloc_array<float>(whole_triples * 3);
  if (!m->textures || !m->materials || !m->triangles || !m->display_lists || !m->limbs || !m->poses ||
      !m->limb_order || !m->texels || !m->rotations)
    return kMsgMemory;
  for (uint64_t i = 0; i < texel_words; i++) m->texels[i] = rd32(b + texel_offset + 4 * i);
  for (uint64_t i = 0; i < whole_triples * 3; i++) m->rotations[i] = rdf(b + rotation_offset + 4 * i);

  for (uint32_t i = 0; i < textures; i++) {
    const uint8_t *r = b + offsets[0] + (uint64_t)i * kHostMeshTextureRecord;
    HostMeshTexture &t = m->textures[i];
    t.width = rd16(r);
    t.height = rd16(r + 2);
    t.mode_s = r[4];
    t.mode_t = r[5];
    t.mask_s = r[6];
    t.mask_t = r[7];
    const uint32_t first = rd32(r + 8);
    // Each texture must fit inside the texel words: width 4 and height 2 starting at word 10 need
    // at least 18 words.
    if (t.width < 1 || t.width > 1024 || t.height < 1 || t.height > 1024 || t.mode_s > 2 || t.mode_t > 2 ||
        t.mask_s > 10 || t.mask_t > 10 || (uint64_t)first + (uint64_t)t.width * t.height > texel_words)
      return "host_mesh: invalid texture record";
    // Points into the decoded texel array, not into the blob, which is freed after loading.
    t.texels = m->texels + first;
  }
  for (uint32_t i = 0; i < materials; i++) {
    const uint8_t *r = b + offsets[1] + (uint64_t)i * kHostMeshMaterialRecord;
    HostMeshMaterial &mat = m->materials[i];
    mat.flags = rd32(r);
    mat.texture = (int32_t)rd32(r + 4);
    memcpy(mat.colour1, r + 8, 4);
    memcpy(mat.colour2, r + 12, 4);
    // -1 means no texture, but it is refused when the material is flagged TEXTURED.
    if (mat.texture < -1 || mat.texture >= (int64_t)textures || (mat.texture == -1 && (mat.flags & HOST_MESH_TEXTURED)))
      return "host_mesh: invalid material texture";
  }
  for (uint32_t i = 0; i < triangles; i++) {
    const uint8_t *r = b + offsets[2] + (uint64_t)i * kHostMeshTriangleRecord;
    HostMeshTriangle &tri = m->triangles[i];
    tri.material = rd32(r);
    if (tri.material >= materials) return "host_mesh: triangle material out of range";
    for (int k = 0; k < 3; k++) {
      // Each vertex takes 28 bytes after the 4-byte material index; byte 23 is skipped.
      const uint8_t *v = r + 4 + 28 * k;
      HostMeshVertex &vx = tri.v[k];
      vx.x = rdf(v);
      vx.y = rdf(v + 4);
      vx.z = rdf(v + 8);
      vx.s = rdf(v + 12);
      vx.t = rdf(v + 16);
      vx.nx = (int8_t)v[20];
      vx.ny = (int8_t)v[21];
      vx.nz = (int8_t)v[22];
      vx.r = v[24];
      vx.g = v[25];
      vx.b = v[26];
      vx.a = v[27];
      if (!vertex_float_ok(vx.x) || !vertex_float_ok(vx.y) || !vertex_float_ok(vx.z) || !vertex_float_ok(vx.s) ||
          !vertex_float_ok(vx.t))
        return "host_mesh: non-finite vertex";
    }
  }
  for (uint32_t i = 0; i < lists; i++) {
    const uint8_t *r = b + offsets[3] + (uint64_t)i * kHostMeshDisplayListRecord;
    HostMeshDisplayList &dl = m->display_lists[i];
    memcpy(dl.name, r, 32);
    dl.name[31] = 0;
    dl.first_triangle = rd32(r + 32);
    dl.triangle_count = rd32(r + 36);
    // The sum is done in 64 bits so a huge count cannot wrap past the triangle total.
    if ((uint64_t)dl.first_triangle + dl.triangle_count > triangles) return "host_mesh: display list range out of bounds";
  }
  for (uint32_t i = 0; i < limbs; i++) {
    const uint8_t *r = b + offsets[4] + (uint64_t)i * kHostMeshLimbRecord;
    HostMeshLimb &l = m->limbs[i];
    l.parent = (int32_t)rd32(r);
    l.display_list = (int32_t)rd32(r + 4);
    bool finite = true;
    for (int k = 0; k < 3; k++) {
      l.translation[k] = rdf(r + 8 + 4 * k);
      l.rotation[k] = rdf(r + 20 + 4 * k);
      finite = finite && std::isfinite(l.translation[k]) && std::isfinite(l.rotation[k]);
    }
    // Range checks here make the later placed[parent] and out[parent] lookups in bounds, and a
    // limb cannot be its own parent.
    if (l.parent == (int32_t)i || l.parent < -1 || l.parent >= (int64_t)limbs || l.display_list < -1 ||
        l.display_list >= (int64_t)lists || !finite)
      return "host_mesh: invalid limb record";
  }

  // Evaluation order: passes over the limbs, each placing every limb whose
  // parent is already placed, until none is left.
  uint8_t *placed = static_cast<uint8_t *>(calloc(limbs, 1));
  if (!placed) return kMsgMemory;
  uint32_t done = 0;
  while (done < limbs) {
    uint32_t before = done;
    for (uint32_t i = 0; i < limbs; i++) {
      if (placed[i]) continue;
      int32_t parent = m->limbs[i].parent;
      // Children placed earlier in the same pass count at once. With parents [1, -1, 0], the first
      // pass places limb 1 and the second places 0 and then 2.
      if (parent == -1 || placed[parent]) {
        placed[i] = 1;
        m->limb_order[done++] = i;
      }
    }
    // A pass that places nothing means the remaining limbs only reach each other, e.g. parents [1,
    // 0].
    if (done == before) {
      free(placed);
      return "host_mesh: limb parent cycle";
    }
  }
  free(placed);

  for (uint32_t i = 0; i < poses; i++) {
    const uint8_t *r = b + offsets[5] + (uint64_t)i * kHostMeshPoseRecord;
    HostMeshPose &p = m->poses[i];
    memcpy(p.name, r, 32);
    p.name[31] = 0;
    bool finite = true;
    for (int k = 0; k < 3; k++) {
      p.vector[k] = rdf(r + 32 + 4 * k);
      finite = finite && std::isfinite(p.vector[k]);
    }
    const uint32_t first = rd32(r + 44);
    // first and 3 times limbs are both multiples of three, so passing this test also keeps the
    // range within the whole triples actually copied.
    if (first % 3 != 0 || (uint64_t)first + 3ull * limbs > rotation_floats || !finite)
      return "host_mesh: invalid pose record";
    p.rotations = m->rotations + first;
    for (uint64_t k = 0; k < 3ull * limbs; k++)
      if (!std::isfinite(p.rotations[k])) return "host_mesh: non-finite pose rotation";
  }

  // The public fields are filled before measuring the bounds, because placement reads them through
  // this record.
  HostMesh &pub = m->pub;
  pub.texture_count = textures;
  pub.material_count = materials;
  pub.triangle_count = triangles;
  pub.display_list_count = lists;
  pub.limb_count = limbs;
  pub.pose_count = poses;
  pub.textures = m->textures;
  pub.materials = m->materials;
  pub.triangles = m->triangles;
  pub.display_lists = m->display_lists;
  pub.limbs = m->limbs;
  pub.poses = m->poses;
  pub.limb_order = m->limb_order;
  pub.model_scale = scale;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  // If no limb draws a triangle, the bounds fall back to all zeros instead of infinities.
  if (!host_mesh_internal_bind_bounds(&pub, lo, hi)) {
    for (int k = 0; k < 3; k++) lo[k] = hi[k] = 0.0f;
  }
  memcpy(pub.bounds_min, lo, sizeof lo);
  memcpy(pub.bounds_max, hi, sizeof hi);
  return nullptr;
}

HostMesh *host_mesh_load(const void *blob, uint64_t size, const char **message) {
  if (message) *message = nullptr;
  // The upper limit is 64 MiB; the lower one keeps the header reads in bounds.
  if (!blob || size < sizeof(HostMeshBlobHeader) || size > kHostMeshMaxBlob) return load_fail(nullptr, message, kMsgSize);
  OwnedMesh *m = static_cast<OwnedMesh *>(calloc(1, sizeof(OwnedMesh)));
  if (!m) return load_fail(nullptr, message, kMsgMemory);
  m->blob = static_cast<uint8_t *>(malloc(size));
  if (!m->blob) return load_fail(m, message, kMsgMemory);
  memcpy(m->blob, blob, size);
  m->blob_size = size;
  // decode returns null on success or a fixed message, and load_fail frees whatever it had
  // allocated.
  if (const char *error = decode(m)) return load_fail(m, message, error);
  // Nothing reads the raw bytes after decoding.
  free(m->blob);
  m->blob = nullptr;
  return &m->pub;
}

// Takes only pointers from host_mesh_load; null is ignored.
void host_mesh_free(HostMesh *mesh) { owned_free(reinterpret_cast<OwnedMesh *>(mesh)); }

// [SECTION] Queries

int32_t host_mesh_find_display_list(const HostMesh *mesh, const char *name) {
  if (!mesh || !name) return -1;
  for (uint32_t i = 0; i < mesh->display_list_count; i++)
    if (strncmp(mesh->display_lists[i].name, name, 32) == 0) return (int32_t)i;
  return -1;
}

int32_t host_mesh_find_pose(const HostMesh *mesh, const char *name) {
  if (!mesh || !name) return -1;
  for (uint32_t i = 0; i < mesh->pose_count; i++)
    if (strncmp(mesh->poses[i].name, name, 32) == 0) return (int32_t)i;
  return -1;
}

// Measures raw vertex positions, without limb placement or model_scale; it gives 0 for an empty
// list or a bad index.
int host_mesh_display_list_bounds(const HostMesh *mesh, int32_t display_list, float *min_out, float *max_out) {
  if (!mesh || display_list < 0 || (uint32_t)display_list >= mesh->display_list_count) return 0;
  const HostMeshDisplayList &dl = mesh->display_lists[display_list];
  if (dl.triangle_count == 0) return 0;
  float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
  for (uint32_t t = 0; t < dl.triangle_count; t++) {
    for (const HostMeshVertex &v : mesh->triangles[dl.first_triangle + t].v) {
      const float p[3] = {v.x, v.y, v.z};
      for (int k = 0; k < 3; k++) {
        lo[k] = std::fmin(lo[k], p[k]);
        hi[k] = std::fmax(hi[k], p[k]);
      }
    }
  }
  if (min_out) memcpy(min_out, lo, sizeof lo);
  if (max_out) memcpy(max_out, hi, sizeof hi);
  return 1;
}

void host_mesh_matrix_compose(float *out12, const float *basis9, float scale, const float *translation) {
  if (!out12 || !basis9) return;
  for (int r = 0; r < 3; r++) {
    // Scales the 3x3 basis and puts the translation, or zero without one, in the fourth column of
    // each row.
    for (int c = 0; c < 3; c++) out12[r * 4 + c] = basis9[r * 3 + c] * scale;
    out12[r * 4 + 3] = translation ? translation[r] : 0.0f;
  }
}

void host_mesh_draw_params_init(HostMeshDrawParams *params) {
  if (!params) return;
  memset(params, 0, sizeof *params);
  params->pose = -1;
  // Identity root transform, no pose, one sample per axis, light along negative z, full ambient
  // with no diffuse, and white tint.
  params->root_transform[0] = params->root_transform[5] = params->root_transform[10] = 1.0f;
  params->near_plane = 1.0f;
  params->samples_per_axis = 1;
  params->light_direction[2] = -1.0f;
  params->ambient = 1.0f;
  params->diffuse = 0.0f;
  for (float &t : params->tint) t = 1.0f;
}

// [SECTION] Placement

// out = a . b, both 3x4 transforms with an implied bottom row 0 0 0 1.
static void compose(const float *a, const float *b, float *out) {
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 4; c++) {
      float v = a[r * 4 + 0] * b[0 * 4 + c] + a[r * 4 + 1] * b[1 * 4 + c] + a[r * 4 + 2] * b[2 * 4 + c];
      if (c == 3) v += a[r * 4 + 3];
      out[r * 4 + c] = v;
    }
  }
}

// `out` is indexed by limb number, not by evaluation order, and needs limb_count records.
bool host_mesh_place_limbs(const HostMeshDrawParams *params, HostMeshPlacedLimb *out) {
  if (!params || !params->mesh || !out) return false;
  const HostMesh *mesh = params->mesh;
  // A pose index outside the mesh's range silently falls back to the limbs' own rotations.
  const bool use_pose = params->pose >= 0 && (uint32_t)params->pose < mesh->pose_count;
  for (uint32_t k = 0; k < mesh->limb_count; k++) {
    const uint32_t i = mesh->limb_order[k];
    const HostMeshLimb &limb = mesh->limbs[i];
    float translation[3], rotation[3];
    memcpy(translation, limb.translation, sizeof translation);
    memcpy(rotation, use_pose ? mesh->poses[params->pose].rotations + 3ull * i : limb.rotation, sizeof rotation);
    int32_t list = limb.display_list;
    int32_t draw = 1;
    if (params->limb_callback) {
      draw = params->limb_callback(params->limb_user, i, &list, translation, rotation);
      // A callback that sets a list outside the mesh gets -1, so the limb draws nothing.
      if (list < -1 || list >= (int64_t)mesh->display_list_count) list = -1;
    }
    const float kDegrees = 0.017453292f;
    const float cx = cosf(rotation[0] * kDegrees), sx = sinf(rotation[0] * kDegrees);
    const float cy = cosf(rotation[1] * kDegrees), sy = sinf(rotation[1] * kDegrees);
    const float cz = cosf(rotation[2] * kDegrees), sz = sinf(rotation[2] * kDegrees);
    // Rotates about x, then y, then z, then translates. For rotation (0, 0, 90), the point (1, 0,
    // 0) goes to about (0, 1, 0).
    const float local[12] = {cz * cy, cz * sy * sx - sz * cx, cz * sy * cx + sz * sx, translation[0],
                             sz * cy, sz * sy * sx + cz * cx, sz * sy * cx - cz * sx, translation[1],
                             -sy,     cy * sx,                cy * cx,                translation[2]};
    // limb_order guarantees the parent's world transform was written earlier in this loop.
    const float *parent = limb.parent < 0 ? params->root_transform : out[limb.parent].world;
    compose(parent, local, out[i].world);
    out[i].display_list = list;
    out[i].drawn = list >= 0 && draw != 0 ? 1u : 0u;
  }
  return true;
}

int host_mesh_limb_origin(const HostMeshDrawParams *params, int32_t limb, float *out3) {
  if (!params || !params->mesh || !out3 || limb < 0 || (uint32_t)limb >= params->mesh->limb_count) return 0;
  // Allocates and frees a full placement buffer on every call.
  HostMeshPlacedLimb *placed = static_cast<HostMeshPlacedLimb *>(malloc(sizeof(HostMeshPlacedLimb) * params->mesh->limb_count));
  if (!placed) return 0;
  host_mesh_place_limbs(params, placed);
  // The fourth column of a 3x4 transform is where the limb's local origin lands.
  out3[0] = placed[limb].world[3];
  out3[1] = placed[limb].world[7];
  out3[2] = placed[limb].world[11];
  free(placed);
  return 1;
}

int host_mesh_internal_bind_bounds(const HostMesh *mesh, float *min3, float *max3) {
  if (!mesh || !min3 || !max3) return 0;
  HostMeshDrawParams params;
  // Default parameters give the rest pose under an identity root with no callback, so the bounds
  // leave out model_scale.
  host_mesh_draw_params_init(&params);
  params.mesh = mesh;
  HostMeshPlacedLimb *placed = static_cast<HostMeshPlacedLimb *>(malloc(sizeof(HostMeshPlacedLimb) * (mesh->limb_count ? mesh->limb_count : 1)));
  if (!placed) return 0;
  host_mesh_place_limbs(&params, placed);
  int measured = 0;
  for (uint32_t i = 0; i < mesh->limb_count; i++) {
    if (!placed[i].drawn) continue;
    // drawn implies a display list of at least 0, and loading checked it against the list count.
    const HostMeshDisplayList &dl = mesh->display_lists[placed[i].display_list];
    const float *w = placed[i].world;
    for (uint32_t t = 0; t < dl.triangle_count; t++) {
      for (const HostMeshVertex &v : mesh->triangles[dl.first_triangle + t].v) {
        for (int r = 0; r < 3; r++) {
          float p = w[r * 4] * v.x + w[r * 4 + 1] * v.y + w[r * 4 + 2] * v.z + w[r * 4 + 3];
          // Grows the ranges in place, so the caller must seed them, e.g. with infinities as
          // decode does.
          if (p < min3[r]) min3[r] = p;
          if (p > max3[r]) max3[r] = p;
        }
        measured = 1;
      }
    }
  }
  free(placed);
  // 1 only if at least one vertex was measured; otherwise min3 and max3 are left as they were.
  return measured;
}
