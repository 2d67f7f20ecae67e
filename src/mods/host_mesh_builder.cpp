/*
 * Collects textures, materials, triangles, display lists, limbs and poses in growable arrays, then
 * serialises them into one blob of little-endian words. Each add call returns an index that later
 * calls refer to: a material names a texture, triangles go into whichever display list was begun
 * last, and a limb names a display list. Texel and pose-rotation payloads live in two shared
 * pools, and each record keeps its first index into them. Any allocation failure sets a sticky
 * flag that makes finish refuse. Finish checks the cross references, computes section offsets,
 * writes header, records and pools in that order, and compares the byte count with the computed
 * total.
 */
#include "mods/host_mesh_builder.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>

// [SECTION] Arrays
// [SECTION] Adding
// [SECTION] Finishing

namespace {

// A growable array of plain records: capacity 16 at first, then doubled
// until the new count fits. Failure leaves it unchanged.
template <typename T>
struct Array {
  T *items = nullptr;
  uint32_t count = 0, capacity = 0;

  // Picks the smallest doubling of the current capacity (or 16) that holds needed: capacity 16 and
  // needed 40 goes to 32, then 64. Targets above 2^32-1 elements are refused so the 32-bit count
  // and capacity never wrap. realloc keeps the old block when it fails, so items stays valid.
  bool reserve(uint64_t needed) {
    if (needed <= capacity) return true;
    uint64_t cap = capacity ? capacity : 16;
    while (cap < needed) cap *= 2;
    if (cap > 0xFFFFFFFFull) return false;
    T *grown = static_cast<T *>(realloc(items, cap * sizeof(T)));
    if (!grown) return false;
    items = grown;
    capacity = (uint32_t)cap;
    return true;
  }
  bool push(const T &v) {
    // count is widened before adding, so a full array at 2^32-1 is refused by reserve instead of
    // wrapping to 0.
    if (!reserve((uint64_t)count + 1)) return false;
    items[count++] = v;
    return true;
  }
  bool append(const T *v, uint64_t n) {
    if (!reserve((uint64_t)count + n)) return false;
    // memcpy is skipped for n = 0, so an empty append never passes a possibly null source or
    // destination.
    if (n) memcpy(items + count, v, n * sizeof(T));
    // The narrowing cast is exact because reserve has just proved count + n fits in 32 bits.
    count += (uint32_t)n;
    return true;
  }
  // Only frees the buffer and does not reset count or capacity, so the array must not be used
  // afterwards.
  void release() { free(items); }
};

struct Texture {
  uint16_t width, height;
  uint8_t mode_s, mode_t, mask_s, mask_t;
  // Index into the builder's shared texel pool where this texture's width*height words begin.
  uint32_t first_texel;
};

struct Material {
  uint32_t flags;
  int32_t texture;
  uint32_t colour1, colour2;  // bytes red, green, blue, alpha in memory order
};

struct DisplayList {
  char name[32];
  // Triangles are appended only to the open list, and a list starts at the triangle count when it
  // is begun, so lists cover consecutive, non-overlapping ranges.
  uint32_t first_triangle, triangle_count;
};

struct Pose {
  char name[32];
  float vector[3];
  // first_rotation indexes pose_floats, where the pose owns 3 * limb_count floats.
  uint32_t first_rotation, limb_count;
};

}  // namespace

struct HostMeshBuilder {
  Array<Texture> textures;
  Array<Material> materials;
  Array<HostMeshTriangle> triangles;
  Array<DisplayList> display_lists;
  Array<HostMeshLimb> limbs;
  Array<Pose> poses;
  Array<uint32_t> texels;
  Array<float> pose_floats;
  // Display list that add_triangle appends to; -1 until the first begin call, so triangles offered
  // before any list exists are refused.
  int32_t open_list = -1;
  float model_scale = 1.0f;
  // Set by every allocation failure and never cleared, so finish never writes a mesh from which a
  // record was silently dropped.
  bool failed = false;
};

// [SECTION] Adding

HostMeshBuilder *host_mesh_builder_create(void) {
  void *mem = malloc(sizeof(HostMeshBuilder));
  // Placement new runs the member initialisers (open_list -1, scale 1) on malloc'ed memory;
  // destroy mirrors this with an explicit destructor call and free.
  return mem ? new (mem) HostMeshBuilder() : nullptr;
}

void host_mesh_builder_destroy(HostMeshBuilder *b) {
  if (!b) return;
  b->textures.release();
  b->materials.release();
  b->triangles.release();
  b->display_lists.release();
  b->limbs.release();
  b->poses.release();
  b->texels.release();
  b->pose_floats.release();
  b->~HostMeshBuilder();
  free(b);
}

static int32_t oom(HostMeshBuilder *b) {
  b->failed = true;
  return -1;
}

int32_t host_mesh_builder_add_texture(HostMeshBuilder *b, uint16_t width, uint16_t height, uint8_t mode_s,
                                      uint8_t mode_t, uint8_t mask_s, uint8_t mask_t, const uint32_t *texels) {
  // Dimensions outside 1..1024 are refused, which bounds one texture at 2^20 texel words.
  if (!b || !texels || width == 0 || width > 1024 || height == 0 || height > 1024) return -1;
  const uint64_t words = (uint64_t)width * height;
  // Linear search for an identical texture: same size, modes and masks and byte-equal texels. A
  // match returns the existing index and stores nothing, so the cost grows with texture count
  // times texel size.
  for (uint32_t i = 0; i < b->textures.count; i++) {
    const Texture &t = b->textures.items[i];
    if (t.width == width && t.height == height && t.mode_s == mode_s && t.mode_t == mode_t && t.mask_s == mask_s &&
        t.mask_t == mask_t && memcmp(b->texels.items + t.first_texel, texels, words * 4) == 0)
      return (int32_t)i;
  }
  const uint32_t first = b->texels.count;
  // The record slot is reserved before the texels are appended, so the push below cannot fail
  // after texels were added; if either step fails, no record is created.
  if (!b->textures.reserve((uint64_t)b->textures.count + 1) || !b->texels.append(texels, words)) return oom(b);
  b->textures.push(Texture{width, height, mode_s, mode_t, mask_s, mask_t, first});
  return (int32_t)b->textures.count - 1;
}

int32_t host_mesh_builder_add_material(HostMeshBuilder *b, uint32_t flags, int32_t texture, const uint8_t *colour1,
                                       const uint8_t *colour2) {
  if (!b) return -1;
  // The texture index is checked only for textured materials. Otherwise it is stored as -1, so
  // materials that differ only in an ignored texture argument deduplicate.
  if ((flags & HOST_MESH_TEXTURED) && (texture < 0 || (uint32_t)texture >= b->textures.count)) return -1;
  // 0xFFFFFFFF sets every colour byte to 255.
  Material m = {flags, (flags & HOST_MESH_TEXTURED) ? texture : -1, 0xFFFFFFFFu, 0xFFFFFFFFu};
  if (colour1) memcpy(&m.colour1, colour1, 4);
  if (colour2) memcpy(&m.colour2, colour2, 4);
  // Deduplicates by comparing whole records bytewise; Material is four 32-bit fields with no
  // padding between them, so equal fields mean equal bytes.
  for (uint32_t i = 0; i < b->materials.count; i++)
    if (memcmp(&b->materials.items[i], &m, sizeof m) == 0) return (int32_t)i;
  if (!b->materials.push(m)) return oom(b);
  return (int32_t)b->materials.count - 1;
}

// The stored 32 bytes: at most 31 characters, the rest NUL.
static void store_name(char *dst, const char *name) {
  // strncpy only pads within its 31 bytes, so the memset is what clears byte 31 and keeps the
  // written name bytes fixed.
  memset(dst, 0, 32);
  strncpy(dst, name, 31);
}

int32_t host_mesh_builder_begin_display_list(HostMeshBuilder *b, const char *name) {
  // Empty names and names already used by another list are refused with -1 and change nothing.
  if (!b || !name || !*name) return -1;
  for (uint32_t i = 0; i < b->display_lists.count; i++)
    if (strncmp(b->display_lists.items[i].name, name, 32) == 0) return -1;
  DisplayList dl;
  store_name(dl.name, name);
  dl.first_triangle = b->triangles.count;
  dl.triangle_count = 0;
  if (!b->display_lists.push(dl)) return oom(b);
  // Beginning a list implicitly closes the previous one; no end call exists.
  b->open_list = (int32_t)b->display_lists.count - 1;
  return b->open_list;
}

int host_mesh_builder_add_triangle(HostMeshBuilder *b, uint32_t material, const HostMeshVertex *vertices) {
  // Triangles need a begun display list and an existing material index; a refusal returns 0
  // without setting failed.
  if (!b || !vertices || b->open_list < 0 || material >= b->materials.count) return 0;
  HostMeshTriangle tri;
  tri.material = material;
  memcpy(tri.v, vertices, sizeof tri.v);
  if (!b->triangles.push(tri)) {
    b->failed = true;
    return 0;
  }
  // Only the open list's count grows. The open list is always the last one begun, so the new
  // triangle at the end of the array falls inside its range.
  b->display_lists.items[b->open_list].triangle_count++;
  return 1;
}

int32_t host_mesh_builder_add_limb(HostMeshBuilder *b, int32_t parent, int32_t display_list,
                                   const float *translation, const float *rotation) {
  // display_list may be -1 for a limb without geometry, and the upper bound is compared in 64
  // bits. parent is not checked here because it may name a limb added later; finish checks it once
  // every limb exists.
  if (!b || !translation || !rotation || display_list < -1 || display_list >= (int64_t)b->display_lists.count)
    return -1;
  HostMeshLimb l;
  l.parent = parent;
  l.display_list = display_list;
  memcpy(l.translation, translation, sizeof l.translation);
  memcpy(l.rotation, rotation, sizeof l.rotation);
  if (!b->limbs.push(l)) return oom(b);
  return (int32_t)b->limbs.count - 1;
}

int32_t host_mesh_builder_add_pose(HostMeshBuilder *b, const char *name, const float *vector,
                                   const float *rotations, uint32_t limb_count) {
  if (!b || !name || !*name || !vector || !rotations || limb_count == 0) return -1;
  for (uint32_t i = 0; i < b->poses.count; i++)
    if (strncmp(b->poses.items[i].name, name, 32) == 0) return -1;
  Pose p;
  store_name(p.name, name);
  memcpy(p.vector, vector, sizeof p.vector);
  p.first_rotation = b->pose_floats.count;
  p.limb_count = limb_count;
  // 3 * limb_count is computed in 64 bits, and a limb_count too large for the 32-bit pool is
  // refused by reserve. As with textures, the record slot is reserved first, so the push below
  // cannot fail.
  if (!b->poses.reserve((uint64_t)b->poses.count + 1) || !b->pose_floats.append(rotations, 3ull * limb_count))
    return oom(b);
  b->poses.push(p);
  return (int32_t)b->poses.count - 1;
}

void host_mesh_builder_set_model_scale(HostMeshBuilder *b, float scale) {
  // Zero, negative and NaN scales are ignored, because NaN fails the comparison, and the previous
  // scale stays.
  if (b && scale > 0.0f) b->model_scale = scale;
}

// A null builder reports 0 for every count.
uint32_t host_mesh_builder_texture_count(const HostMeshBuilder *b) { return b ? b->textures.count : 0; }
uint32_t host_mesh_builder_material_count(const HostMeshBuilder *b) { return b ? b->materials.count : 0; }
uint32_t host_mesh_builder_triangle_count(const HostMeshBuilder *b) { return b ? b->triangles.count : 0; }
uint32_t host_mesh_builder_display_list_count(const HostMeshBuilder *b) { return b ? b->display_lists.count : 0; }
uint32_t host_mesh_builder_limb_count(const HostMeshBuilder *b) { return b ? b->limbs.count : 0; }

// [SECTION] Finishing

namespace {

struct Out {
  uint8_t *data = nullptr;
  uint64_t size = 0, capacity = 0;
  bool failed = false;

  // The buffer starts at 4096 bytes and doubles. After one failure every later write is a no-op,
  // so the writers need no per-call checks and finish tests the flag once at the end.
  void bytes(const void *p, uint64_t n) {
    if (failed) return;
    if (size + n > capacity) {
      uint64_t cap = capacity ? capacity : 4096;
      while (cap < size + n) cap *= 2;
      uint8_t *grown = static_cast<uint8_t *>(realloc(data, cap));
      if (!grown) {
        failed = true;
        return;
      }
      data = grown;
      capacity = cap;
    }
    memcpy(data + size, p, n);
    size += n;
  }
  // Lowest byte first, so the blob is little-endian on any host.
  void u32(uint32_t v) {
    const uint8_t b[4] = {(uint8_t)v, (uint8_t)(v >> 8), (uint8_t)(v >> 16), (uint8_t)(v >> 24)};
    bytes(b, 4);
  }
  void f32(float f) {
    uint32_t v;
    // memcpy copies the float's bit pattern into an integer without a type-punning cast.
    memcpy(&v, &f, 4);
    u32(v);
  }
  void u16(uint16_t v) {
    const uint8_t b[2] = {(uint8_t)v, (uint8_t)(v >> 8)};
    bytes(b, 2);
  }
};

bool finish_fail(const char **message, const char *text) {
  if (message) *message = text;
  return false;
}

}  // namespace

int host_mesh_builder_finish(HostMeshBuilder *b, uint8_t **blob_out, uint64_t *size_out, const char **message) {
  // message is cleared first, so a successful call leaves it null.
  if (message) *message = nullptr;
  if (!b || !blob_out || !size_out) return finish_fail(message, "builder: bad arguments");
  if (b->failed) return finish_fail(message, "builder: out of memory during construction");
  // A mesh needs at least one triangle, display list, limb and material.
  if (!b->triangles.count || !b->display_lists.count || !b->limbs.count || !b->materials.count)
    return finish_fail(message, "builder: empty mesh");
  for (uint32_t i = 0; i < b->limbs.count; i++) {
    // Each parent must be -1 or the index of a different existing limb.
    const int32_t parent = b->limbs.items[i].parent;
    if (parent != -1 && (parent < 0 || parent == (int32_t)i || (uint32_t)parent >= b->limbs.count))
      return finish_fail(message, "builder: limb parent out of range");
  }
  // Every pose must give rotations for all limbs, so each pose owns exactly 3 floats per limb in
  // the pool.
  for (uint32_t i = 0; i < b->poses.count; i++)
    if (b->poses.items[i].limb_count != b->limbs.count)
      return finish_fail(message, "builder: pose limb count mismatch");

  // Sections back to back in header order; sums in 64 bits.
  const uint64_t tex_off = sizeof(HostMeshBlobHeader);
  const uint64_t mat_off = tex_off + (uint64_t)kHostMeshTextureRecord * b->textures.count;
  const uint64_t tri_off = mat_off + (uint64_t)kHostMeshMaterialRecord * b->materials.count;
  const uint64_t dl_off = tri_off + (uint64_t)kHostMeshTriangleRecord * b->triangles.count;
  const uint64_t limb_off = dl_off + (uint64_t)kHostMeshDisplayListRecord * b->display_lists.count;
  const uint64_t pose_off = limb_off + (uint64_t)kHostMeshLimbRecord * b->limbs.count;
  const uint64_t texel_off = pose_off + (uint64_t)kHostMeshPoseRecord * b->poses.count;
  const uint64_t texel_size = 4ull * b->texels.count;
  const uint64_t rot_off = texel_off + texel_size;
  const uint64_t rot_size = 4ull * b->pose_floats.count;
  const uint64_t total = rot_off + rot_size;
  // Offsets and sizes are stored as 32-bit words, so a blob whose total exceeds 2^32-1 bytes is
  // refused before any writing.
  if (total > 0xFFFFFFFFull) return finish_fail(message, "builder: size");

  Out o;
  o.bytes("N64MESHB", 8);
  o.u32(1);
  o.u32(b->textures.count);
  o.u32(b->materials.count);
  o.u32(b->triangles.count);
  o.u32(b->display_lists.count);
  o.u32(b->limbs.count);
  o.u32(b->poses.count);
  o.f32(b->model_scale);
  // Eleven words: eight section offsets, the texel and rotation pool sizes, and the total, each
  // exact after the size check above.
  for (uint64_t off : {tex_off, mat_off, tri_off, dl_off, limb_off, pose_off, texel_off, texel_size, rot_off, rot_size,
                       total})
    o.u32((uint32_t)off);
  for (uint32_t i = 0; i < b->textures.count; i++) {
    const Texture &t = b->textures.items[i];
    o.u16(t.width);
    o.u16(t.height);
    const uint8_t modes[4] = {t.mode_s, t.mode_t, t.mask_s, t.mask_t};
    o.bytes(modes, 4);
    o.u32(t.first_texel);
  }
  for (uint32_t i = 0; i < b->materials.count; i++) {
    const Material &m = b->materials.items[i];
    o.u32(m.flags);
    // A texture index of -1 is written as 0xFFFFFFFF.
    o.u32((uint32_t)m.texture);
    o.bytes(&m.colour1, 4);
    o.bytes(&m.colour2, 4);
  }
  for (uint32_t i = 0; i < b->triangles.count; i++) {
    const HostMeshTriangle &t = b->triangles.items[i];
    o.u32(t.material);
    for (const HostMeshVertex &v : t.v) {
      for (float f : {v.x, v.y, v.z, v.s, v.t}) o.f32(f);
      // Signed normal components are stored as their two's-complement bytes, followed by a zero
      // byte and the four vertex colour bytes.
      const uint8_t rest[8] = {(uint8_t)v.nx, (uint8_t)v.ny, (uint8_t)v.nz, 0, v.r, v.g, v.b, v.a};
      o.bytes(rest, 8);
    }
  }
  for (uint32_t i = 0; i < b->display_lists.count; i++) {
    const DisplayList &d = b->display_lists.items[i];
    o.bytes(d.name, 32);
    o.u32(d.first_triangle);
    o.u32(d.triangle_count);
  }
  for (uint32_t i = 0; i < b->limbs.count; i++) {
    const HostMeshLimb &l = b->limbs.items[i];
    o.u32((uint32_t)l.parent);
    o.u32((uint32_t)l.display_list);
    for (float f : l.translation) o.f32(f);
    for (float f : l.rotation) o.f32(f);
  }
  for (uint32_t i = 0; i < b->poses.count; i++) {
    const Pose &p = b->poses.items[i];
    o.bytes(p.name, 32);
    for (float f : p.vector) o.f32(f);
    o.u32(p.first_rotation);
  }
  for (uint32_t i = 0; i < b->texels.count; i++) o.u32(b->texels.items[i]);
  for (uint32_t i = 0; i < b->pose_floats.count; i++) o.f32(b->pose_floats.items[i]);
  if (o.failed) {
    free(o.data);
    return finish_fail(message, "builder: out of memory");
  }
  // The offsets were computed from the record-size constants, so a loop that writes a different
  // number of bytes would make them wrong; such a blob is discarded.
  if (o.size != total) {
    free(o.data);
    return finish_fail(message, "builder: size");
  }
  *blob_out = o.data;
  *size_out = o.size;
  // On success ownership of o.data passes to the caller. finish never modifies the builder, so it
  // can be extended and finished again.
  return 1;
}
