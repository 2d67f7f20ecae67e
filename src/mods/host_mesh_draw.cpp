// The software rasterizer of host_mesh.h: places the limbs, shades and clips
// the vertices, rasterises into supersampled buffers that cover only the
// model's footprint, and resolves them onto the caller's picture.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "mods/host_mesh.h"

// [SECTION] Working state
// [SECTION] Vertices
// [SECTION] Texels
// [SECTION] Triangles
// [SECTION] Drawing

namespace {

// A vertex after transformation by the limb matrix, with z as depth, its texture coordinates and
// its shaded colour, each channel in 0..1.
struct Shaded {
  float x, y, z, s, t, r, g, b, a;
};

// Attributes are stored divided by z so they can be interpolated linearly in sample space and
// multiplied back by z, giving perspective-correct values.
struct Raster {
  Shaded v;
  float sx, sy;  // sample space
  float inv_z;
  float s_z, t_z, r_z, g_z, b_z, a_z;  // attributes times 1/z
};

// x0..x1 and y0..y1 form a half-open pixel rectangle; the three sample buffers are bw * bh entries
// in row-major order, S samples per pixel per axis.
struct Work {
  const HostMesh *mesh;
  HostMeshDrawParams eff;  // light direction normalised
  int S;
  int64_t x0, y0, x1, y1;  // region in target pixels
  int64_t bw, bh;          // sample buffer size
  float *depth;
  uint32_t *colour;
  uint8_t *covered;
  HostMeshDrawStats *stats;
};

constexpr int kMaxExtraDraws = 8;

inline float clampf(float v, float lo, float hi) { return v < lo ? lo : v > hi ? hi : v; }

// Rounds to nearest: 0.5 gives 127.5 + 0.5 = 128, and out-of-range inputs are clamped first.
inline uint32_t to_byte(float v) { return (uint32_t)(clampf(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Alpha in the top byte, then red, green and blue, matching the layout read by sample_texture and
// resolve.
inline uint32_t pack(float r, float g, float b, uint32_t alpha_byte) {
  return alpha_byte << 24 | to_byte(r) << 16 | to_byte(g) << 8 | to_byte(b);
}

// Turns a float coordinate into an integer safely: the cast of a huge or
// non-finite value is undefined, so the value is limited first and a
// non-finite one becomes 0.
inline int64_t safe_floor(float v) {
  if (!std::isfinite(v)) return 0;
  // Clamping to plus or minus 2^24 keeps the floored value inside int64 and inside the range where
  // floats still hold whole numbers.
  return (int64_t)std::floor(clampf(v, -16777216.0f, 16777216.0f));
}

void transform_point(const float *m, float x, float y, float z, float *out) {
  // m is a 3x4 matrix stored row by row; the fourth element of each row is the translation.
  for (int r = 0; r < 3; r++) out[r] = m[r * 4] * x + m[r * 4 + 1] * y + m[r * 4 + 2] * z + m[r * 4 + 3];
}

}  // namespace

// [SECTION] Vertices

static void vertex_shade(const HostMeshDrawParams &eff, uint32_t flags, const float *m, const HostMeshVertex &v,
                         float *rgba) {
  // The byte normal is scaled by 1/127, rotated by the matrix's 3x3 part and divided by its
  // length, which removes any scale in m. Brightness is max(n.l, 0) * diffuse + ambient, clamped:
  // n.l 0.5, diffuse 0.8, ambient 0.3 gives 0.7 for all three channels. Alpha always comes from
  // the vertex.
  if (flags & HOST_MESH_LIT) {
    const float n0 = v.nx / 127.0f, n1 = v.ny / 127.0f, n2 = v.nz / 127.0f;
    float n[3];
    for (int r = 0; r < 3; r++) n[r] = m[r * 4] * n0 + m[r * 4 + 1] * n1 + m[r * 4 + 2] * n2;
    const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    const float *l = eff.light_direction;
    const float i = len > 0.000001f ? (n[0] * l[0] + n[1] * l[1] + n[2] * l[2]) / len : 0.0f;
    const float value = clampf(std::fmax(i, 0.0f) * eff.diffuse + eff.ambient, 0.0f, 1.0f);
    rgba[0] = rgba[1] = rgba[2] = value;
  } else {
    rgba[0] = v.r / 255.0f;
    rgba[1] = v.g / 255.0f;
    rgba[2] = v.b / 255.0f;
  }
  rgba[3] = v.a / 255.0f;
}

static Shaded lerp(const Shaded &p, const Shaded &q, float t) {
  return Shaded{p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t, p.z + (q.z - p.z) * t,
                p.s + (q.s - p.s) * t, p.t + (q.t - p.t) * t, p.r + (q.r - p.r) * t,
                p.g + (q.g - p.g) * t, p.b + (q.b - p.b) * t, p.a + (q.a - p.a) * t};
}

// Clips against one plane: each edge keeps its start vertex when it is in front and adds the
// crossing point when the edge crosses. One vertex behind gives 4 outputs, two behind give 3, all
// behind give 0. With near 1, p.z 2 and q.z 0, t is 0.5 and the new point has z 1.
static int clip_near(const Shaded *in, float near_plane, Shaded *out) {
  int n = 0;
  for (int e = 0; e < 3; e++) {
    const Shaded &p = in[e], &q = in[(e + 1) % 3];
    const bool p_in = p.z >= near_plane, q_in = q.z >= near_plane;
    if (p_in) out[n++] = p;
    // The division is reached only when the two vertices lie on opposite sides, so q.z never
    // equals p.z here.
    if (p_in != q_in) out[n++] = lerp(p, q, (near_plane - p.z) / (q.z - p.z));
  }
  return n;
}

// [SECTION] Texels

static int64_t address(int64_t s, int size, int mode, int mask) {
  // Mode 2 clamps to the edge. Other modes repeat with period 2^mask, or the size when mask is 0,
  // and mode 1 mirrors every second period. With period 4 in mode 1, s = 5 gives 5 & 7 = 5, then 7
  // - 5 = 2, and s = -1 gives 7, then 0.
  if (mode == 2) return s < 0 ? 0 : s > size - 1 ? size - 1 : s;
  const int64_t p = mask ? (int64_t)1 << mask : size;
  int64_t m;
  if ((p & (p - 1)) == 0) {
    // Power-of-two period (every mask, and most sizes): the modulo of a
    // two's-complement value is a mask, non-negative also for negative s.
    m = s & (mode == 1 ? 2 * p - 1 : p - 1);
    if (mode == 1 && m >= p) m = 2 * p - 1 - m;
  } else if (mode == 1) {
    m = ((s % (2 * p)) + 2 * p) % (2 * p);
    if (m >= p) m = 2 * p - 1 - m;
  } else {
    m = ((s % p) + p) % p;
  }
  // A 2^mask period can exceed the texture size, so the final clamp keeps the index inside the row
  // or column.
  return m > size - 1 ? size - 1 : m;
}

static uint32_t texel(const HostMeshTexture &tex, int64_t s, int64_t t) {
  const int64_t x = address(s, tex.width, tex.mode_s, tex.mask_s);
  const int64_t y = address(t, tex.height, tex.mode_t, tex.mask_t);
  // Texels are row-major with width words per row, so y * width + x selects the word.
  return tex.texels[y * tex.width + x];
}

static void sample_texture(const HostMeshTexture &tex, bool bilinear, float s, float t, float *rgba) {
  if (!bilinear) {
    const uint32_t w = texel(tex, safe_floor(s), safe_floor(t));
    rgba[0] = ((w >> 16) & 0xFF) / 255.0f;
    rgba[1] = ((w >> 8) & 0xFF) / 255.0f;
    rgba[2] = (w & 0xFF) / 255.0f;
    rgba[3] = (w >> 24) / 255.0f;
    return;
  }
  // Subtracting half a texel centres texels on integer + 0.5: s = 2.75 gives ss 2.25, i 2 and fs
  // 0.25, so texel 2 weighs 75% and texel 3 weighs 25%. A non-finite coordinate samples texel 0
  // with a fraction of 0.
  const float ss = std::isfinite(s) ? s - 0.5f : 0.0f, tt = std::isfinite(t) ? t - 0.5f : 0.0f;
  const int64_t i = safe_floor(ss), j = safe_floor(tt);
  const float fs = std::isfinite(s) ? clampf(ss - (float)i, 0.0f, 1.0f) : 0.0f;
  const float ft = std::isfinite(t) ? clampf(tt - (float)j, 0.0f, 1.0f) : 0.0f;
  const uint32_t c00 = texel(tex, i, j), c10 = texel(tex, i + 1, j), c01 = texel(tex, i, j + 1),
                 c11 = texel(tex, i + 1, j + 1);
  // Shifts pick red, green, blue, then alpha, so rgba matches the nearest-texel path.
  static const int kShift[4] = {16, 8, 0, 24};
  for (int c = 0; c < 4; c++) {
    const float a = (float)((c00 >> kShift[c]) & 0xFF), b = (float)((c10 >> kShift[c]) & 0xFF);
    const float d = (float)((c01 >> kShift[c]) & 0xFF), e = (float)((c11 >> kShift[c]) & 0xFF);
    const float top = a + (b - a) * fs, bottom = d + (e - d) * fs;
    rgba[c] = (top + (bottom - top) * ft) / 255.0f;
  }
}

// [SECTION] Triangles

static void raster_triangle(Work &w, const HostMeshMaterial &mat, const Raster *va, const Raster *vb,
                            const Raster *vc, float alpha_scale) {
  // d is twice the signed sample-space area; degenerate or non-finite triangles are dropped.
  const float d = (vb->sx - va->sx) * (vc->sy - va->sy) - (vc->sx - va->sx) * (vb->sy - va->sy);
  if (d == 0.0f || !std::isfinite(d)) return;
  // flip_winding swaps which sign of d counts as negative before the two cull flags are applied.
  const bool negative = w.eff.flip_winding ? d > 0.0f : d < 0.0f;
  if ((mat.flags & HOST_MESH_CULL_POSITIVE) && !negative) return;
  if ((mat.flags & HOST_MESH_CULL_NEGATIVE) && negative) return;
  // Swapping B and C makes the winding positive, so inside samples give non-negative edge values
  // whatever the original order.
  if (d < 0.0f) {
    const Raster *tmp = vb;
    vb = vc;
    vc = tmp;
  }
  const float area = std::fabs(d);
  const Raster &A = *va, &B = *vb, &C = *vc;
  const float lo_x = std::fmin(A.sx, std::fmin(B.sx, C.sx)), hi_x = std::fmax(A.sx, std::fmax(B.sx, C.sx));
  const float lo_y = std::fmin(A.sy, std::fmin(B.sy, C.sy)), hi_y = std::fmax(A.sy, std::fmax(B.sy, C.sy));
  const float fw = (float)w.bw, fh = (float)w.bh;
  // The bounding box is clamped to the buffer. Clamping the upper end no lower than -1 makes a
  // triangle lying wholly left of or above the buffer give bx1 < bx0, and the function returns.
  const int64_t bx0 = (int64_t)std::floor(clampf(lo_x, 0.0f, fw)), by0 = (int64_t)std::floor(clampf(lo_y, 0.0f, fh));
  int64_t bx1 = (int64_t)std::ceil(clampf(hi_x, -1.0f, fw)), by1 = (int64_t)std::ceil(clampf(hi_y, -1.0f, fh));
  if (bx1 > w.bw - 1) bx1 = w.bw - 1;
  if (by1 > w.bh - 1) by1 = w.bh - 1;
  if (bx0 > bx1 || by0 > by1) return;
  w.stats->triangles_rasterized++;

  const uint32_t flags = mat.flags;
  const HostMeshTexture *tex =
      (flags & HOST_MESH_TEXTURED) && mat.texture >= 0 ? &w.mesh->textures[mat.texture] : nullptr;
  const float c1[4] = {mat.colour1[0] / 255.0f, mat.colour1[1] / 255.0f, mat.colour1[2] / 255.0f,
                       mat.colour1[3] / 255.0f};
  const float c2[4] = {mat.colour2[0] / 255.0f, mat.colour2[1] / 255.0f, mat.colour2[2] / 255.0f,
                       mat.colour2[3] / 255.0f};
  const float *tint = w.eff.tint;
  const bool blend = flags & HOST_MESH_BLEND, additive = flags & HOST_MESH_ADDITIVE;

  for (int64_t y = by0; y <= by1; y++) {
    const float py = (float)y + 0.5f;
    for (int64_t x = bx0; x <= bx1; x++) {
      const float px = (float)x + 0.5f;
      // Each edge value equals the area-scaled weight of the opposite vertex. A sample is inside
      // when none is negative, so a sample exactly on a shared edge is drawn by both triangles.
      const float e_ab = (py - A.sy) * (B.sx - A.sx) - (px - A.sx) * (B.sy - A.sy);  // weight of C
      const float e_bc = (py - B.sy) * (C.sx - B.sx) - (px - B.sx) * (C.sy - B.sy);  // weight of A
      const float e_ca = (py - C.sy) * (A.sx - C.sx) - (px - C.sx) * (A.sy - C.sy);  // weight of B
      if (e_ab < 0.0f || e_bc < 0.0f || e_ca < 0.0f) continue;
      const float wa = e_bc / area, wb = e_ca / area, wc = e_ab / area;
      const float inv_z = wa * A.inv_z + wb * B.inv_z + wc * C.inv_z;
      // Samples with non-positive or NaN interpolated 1/z are skipped, so z is never infinite or
      // negative.
      if (!(inv_z > 0.0f)) continue;
      const float z = 1.0f / inv_z;
      const int64_t idx = y * w.bw + x;
      // A smaller z is nearer, and equal depth passes. Depth starts at infinity, so the first
      // surface always passes.
      if (!(flags & HOST_MESH_NO_DEPTH_TEST) && z > w.depth[idx]) continue;

      float c[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      if (tex) {
        const float s = (wa * A.s_z + wb * B.s_z + wc * C.s_z) * z;
        const float t = (wa * A.t_z + wb * B.t_z + wc * C.t_z) * z;
        sample_texture(*tex, flags & HOST_MESH_BILINEAR, s, t, c);
      }
      if (flags & HOST_MESH_VERTEX_COLOUR) {
        c[0] *= (wa * A.r_z + wb * B.r_z + wc * C.r_z) * z;
        c[1] *= (wa * A.g_z + wb * B.g_z + wc * C.g_z) * z;
        c[2] *= (wa * A.b_z + wb * B.b_z + wc * C.b_z) * z;
        c[3] *= (wa * A.a_z + wb * B.a_z + wc * C.a_z) * z;
      }
      // Combine uses the sampled colour to blend from colour2 to colour1: c 0.5, colour1 1.0 and
      // colour2 0.2 give 0.6.
      if (flags & HOST_MESH_COMBINE) {
        for (int k = 0; k < 3; k++) c[k] = c2[k] + (c1[k] - c2[k]) * c[k];
      } else {
        if (flags & HOST_MESH_COLOUR1_RGB)
          for (int k = 0; k < 3; k++) c[k] *= c1[k];
        if (flags & HOST_MESH_COLOUR2_RGB)
          for (int k = 0; k < 3; k++) c[k] *= c2[k];
      }
      if (flags & HOST_MESH_COLOUR1_ALPHA) c[3] *= c1[3];
      if (flags & HOST_MESH_COLOUR2_ALPHA) c[3] *= c2[3];
      for (int k = 0; k < 3; k++) c[k] *= tint[k];
      // alpha_scale is 1 for limbs and an extra draw's opacity otherwise.
      c[3] = clampf(c[3] * tint[3] * alpha_scale, 0.0f, 1.0f);
      if ((flags & HOST_MESH_ALPHA_TEST) && c[3] < 0.5f) continue;
      // Opaque materials drop samples with zero alpha instead of writing them as covered.
      if (!blend && !additive && c[3] <= 0.0f) continue;
      for (int k = 0; k < 3; k++) c[k] = clampf(c[k], 0.0f, 1.0f);

      const uint32_t stored = w.colour[idx];
      const float sr = ((stored >> 16) & 0xFF) / 255.0f, sg = ((stored >> 8) & 0xFF) / 255.0f,
                  sb = (stored & 0xFF) / 255.0f;
      // Additive adds colour times alpha and saturates at 1, and blend mixes toward the new colour
      // by alpha. Both apply only on top of an already covered sample and leave its alpha at 255.
      if (additive && w.covered[idx]) {
        w.colour[idx] = pack(std::fmin(1.0f, c[0] * c[3] + sr), std::fmin(1.0f, c[1] * c[3] + sg),
                             std::fmin(1.0f, c[2] * c[3] + sb), 255);
      } else if (blend && w.covered[idx]) {
        w.colour[idx] = pack(sr + (c[0] - sr) * c[3], sg + (c[1] - sg) * c[3], sb + (c[2] - sb) * c[3], 255);
      } else if (blend || additive) {
        // On a sample not yet covered, a blended or additive colour is stored with its own alpha
        // byte, which resolve uses as the sample's weight. An alpha that rounds to 0 leaves the
        // sample uncovered.
        const uint32_t alpha_byte = (uint32_t)(c[3] * 255.0f + 0.5f);
        if (alpha_byte != 0) {
          w.colour[idx] = pack(c[0], c[1], c[2], alpha_byte);
          w.covered[idx] = 1;
        }
      } else {
        w.colour[idx] = pack(c[0], c[1], c[2], 255);
        w.covered[idx] = 1;
      }
      // Depth is written for blended and additive samples too, unless the material sets the
      // no-write flag.
      if (!(flags & HOST_MESH_NO_DEPTH_WRITE)) w.depth[idx] = z;
    }
  }
}

// [SECTION] Drawing

static void draw_list(Work &w, int32_t list, const float *m, float alpha_scale) {
  const HostMesh *mesh = w.mesh;
  // The list index must be valid: limb lists come from host_mesh_place_limbs, and the caller
  // checks extra draws with valid_list.
  const HostMeshDisplayList &dl = mesh->display_lists[list];
  const float near_plane = w.eff.near_plane;
  for (uint32_t k = 0; k < dl.triangle_count; k++) {
    const HostMeshTriangle &tri = mesh->triangles[dl.first_triangle + k];
    const HostMeshMaterial &mat = mesh->materials[tri.material];
    Shaded in[3];
    for (int i = 0; i < 3; i++) {
      const HostMeshVertex &v = tri.v[i];
      float p[3], rgba[4];
      transform_point(m, v.x, v.y, v.z, p);
      vertex_shade(w.eff, mat.flags, m, v, rgba);
      in[i] = Shaded{p[0], p[1], p[2], v.s, v.t, rgba[0], rgba[1], rgba[2], rgba[3]};
    }
    Shaded clipped[4];
    const int n = clip_near(in, near_plane, clipped);
    // Fewer than 3 vertices means the triangle lay entirely in front of the near plane, on the
    // near side.
    if (n < 3) continue;
    Raster r[4];
    for (int i = 0; i < n; i++) {
      const Shaded &s = clipped[i];
      float tx = 0.0f, ty = 0.0f;
      w.eff.project(w.eff.project_user, s.x, s.y, s.z, &tx, &ty);
      const float iz = 1.0f / s.z;
      // project returns target-pixel coordinates; subtracting the region origin and scaling by S
      // gives sample coordinates. With S 2, x0 100 and tx 103.25, sx is 6.5.
      r[i] = Raster{s, (tx - (float)w.x0) * w.S, (ty - (float)w.y0) * w.S, iz, s.s * iz, s.t * iz,
                    s.r * iz, s.g * iz, s.b * iz, s.a * iz};
    }
    raster_triangle(w, mat, &r[0], &r[1], &r[2], alpha_scale);
    // A clipped quad is split into the fan 0-1-2 and 0-2-3.
    if (n == 4) raster_triangle(w, mat, &r[0], &r[2], &r[3], alpha_scale);
  }
}

// Bounds the projected vertices, clamping depth to the near plane instead of clipping. Projections
// that are not finite are ignored; any records whether one point was accepted.
static void extend_footprint(Work &w, int32_t list, const float *m, float *lo, float *hi, bool *any) {
  const HostMeshDisplayList &dl = w.mesh->display_lists[list];
  for (uint32_t k = 0; k < dl.triangle_count; k++) {
    for (const HostMeshVertex &v : w.mesh->triangles[dl.first_triangle + k].v) {
      float p[3];
      transform_point(m, v.x, v.y, v.z, p);
      if (p[2] < w.eff.near_plane) p[2] = w.eff.near_plane;
      float tx = NAN, ty = NAN;
      w.eff.project(w.eff.project_user, p[0], p[1], p[2], &tx, &ty);
      if (!std::isfinite(tx) || !std::isfinite(ty)) continue;
      lo[0] = std::fmin(lo[0], tx);
      lo[1] = std::fmin(lo[1], ty);
      hi[0] = std::fmax(hi[0], tx);
      hi[1] = std::fmax(hi[1], ty);
      *any = true;
    }
  }
}

// Averages each pixel's covered samples weighted by their alpha. The colour is sum / total and the
// coverage is total / (S * S): with S 2 and two red samples of alpha 1, coverage is 0.5, giving
// half red over the target colour.
static int32_t resolve(Work &w) {
  const HostMeshDrawParams &p = w.eff;
  const int S = w.S;
  const float samples = (float)(S * S);
  int32_t written = 0;
  for (int64_t py = w.y0; py < w.y1; py++) {
    // target_stride is in bytes, so the row address is computed on a byte pointer.
    uint32_t *row = (uint32_t *)((uint8_t *)p.target_pixels + (uint64_t)py * p.target_stride);
    for (int64_t px = w.x0; px < w.x1; px++) {
      float sum[3] = {0, 0, 0}, total = 0.0f;
      bool any = false;
      for (int v = 0; v < S; v++) {
        const int64_t base = ((py - w.y0) * S + v) * w.bw + (px - w.x0) * S;
        for (int u = 0; u < S; u++) {
          if (!w.covered[base + u]) continue;
          any = true;
          const uint32_t c = w.colour[base + u];
          const float weight = (c >> 24) / 255.0f;
          sum[0] += weight * (((c >> 16) & 0xFF) / 255.0f);
          sum[1] += weight * (((c >> 8) & 0xFF) / 255.0f);
          sum[2] += weight * ((c & 0xFF) / 255.0f);
          total += weight;
        }
      }
      if (!any || total <= 0.0f) continue;
      const float C[3] = {sum[0] / total, sum[1] / total, sum[2] / total};
      const float a = total / samples;
      uint32_t &dst = row[px];
      // In cutout mode a target pixel that is exactly 0 counts as empty: it is written opaque when
      // coverage is at least 0.5 and left untouched otherwise.
      if (p.cutout && dst == 0) {
        if (a < 0.5f) continue;
        dst = pack(C[0], C[1], C[2], 255);
      } else {
        const float tr = ((dst >> 16) & 0xFF) / 255.0f, tg = ((dst >> 8) & 0xFF) / 255.0f, tb = (dst & 0xFF) / 255.0f;
        dst = pack(C[0] * a + tr * (1 - a), C[1] * a + tg * (1 - a), C[2] * a + tb * (1 - a), 255);
      }
      written++;
      HostMeshDrawStats &st = *w.stats;
      // The bounds grow only for written pixels, so with none they keep their inverted initial
      // values.
      if (px < st.min_x) st.min_x = (int32_t)px;
      if (py < st.min_y) st.min_y = (int32_t)py;
      if (px > st.max_x) st.max_x = (int32_t)px;
      if (py > st.max_y) st.max_y = (int32_t)py;
    }
  }
  w.stats->pixels_written = written;
  return written;
}

int32_t host_mesh_draw(const HostMeshDrawParams *params) {
  // The stride must hold width pixels of 4 bytes each.
  if (!params || !params->mesh || !params->target_pixels || !params->project || params->target_width < 1 ||
      params->target_height < 1 || params->target_stride < (uint64_t)params->target_width * 4)
    return 0;
  Work w = {};
  w.mesh = params->mesh;
  // S is clamped to 1..4, so a pixel has at most 16 samples.
  w.S = params->samples_per_axis < 1 ? 1 : params->samples_per_axis > 4 ? 4 : params->samples_per_axis;
  HostMeshDrawStats own_stats;
  w.stats = params->stats ? params->stats : &own_stats;
  *w.stats = HostMeshDrawStats{0, 0, 0, 0, INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};

  const HostMesh *mesh = w.mesh;
  HostMeshPlacedLimb *placed =
      static_cast<HostMeshPlacedLimb *>(malloc(sizeof(HostMeshPlacedLimb) * (mesh->limb_count ? mesh->limb_count : 1)));
  if (!placed) return 0;
  host_mesh_place_limbs(params, placed);
  w.eff = *params;
  float *l = w.eff.light_direction;
  const float len = std::sqrt(l[0] * l[0] + l[1] * l[1] + l[2] * l[2]);
  // A near-zero light vector is left as it is; with a zero vector, lit vertices get only the
  // ambient term.
  if (len > 0.000001f)
    for (int k = 0; k < 3; k++) l[k] /= len;
  // The near plane is at least 0.001, and NaN, which is not equal to itself, is replaced too, so
  // 1/z after clipping stays finite.
  if (w.eff.near_plane < 0.001f || !(w.eff.near_plane == w.eff.near_plane)) w.eff.near_plane = 0.001f;

  // Clip rectangle in 64 bits: clip x plus clip width may pass 2^31.
  int64_t cl = 0, ct = 0, cr = params->target_width, cb = params->target_height;
  // A clip rectangle is used only when both its dimensions are at least 1; otherwise the whole
  // target is the clip.
  if (params->clip_width >= 1 && params->clip_height >= 1) {
    cl = params->clip_x > 0 ? params->clip_x : 0;
    ct = params->clip_y > 0 ? params->clip_y : 0;
    cr = std::min<int64_t>(params->target_width, (int64_t)params->clip_x + params->clip_width);
    cb = std::min<int64_t>(params->target_height, (int64_t)params->clip_y + params->clip_height);
  }
  // A null extra_draws array means none, and the count is capped at kMaxExtraDraws.
  const int extras = params->extra_draws ? std::min(params->extra_draw_count, kMaxExtraDraws) : 0;
  auto valid_list = [&](int32_t list) { return list >= 0 && (uint32_t)list < mesh->display_list_count; };
  int32_t result = 0;
  if (cl < cr && ct < cb) {
    float lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    bool any = false;
    int64_t submitted = 0;
    for (uint32_t i = 0; i < mesh->limb_count; i++) {
      if (!placed[i].drawn) continue;
      submitted += mesh->display_lists[placed[i].display_list].triangle_count;
      extend_footprint(w, placed[i].display_list, placed[i].world, lo, hi, &any);
    }
    for (int e = 0; e < extras; e++) {
      const HostMeshExtraDraw &x = params->extra_draws[e];
      if (!valid_list(x.display_list)) continue;
      submitted += mesh->display_lists[x.display_list].triangle_count;
      extend_footprint(w, x.display_list, x.transform, lo, hi, &any);
    }
    w.stats->triangles_submitted = (int32_t)std::min<int64_t>(submitted, INT32_MAX);
    if (submitted > 0 && any) {
      // The footprint is padded by 1 pixel on the low sides and by 2 on the exclusive high sides,
      // then clipped: lo 10.3 gives x0 9, and hi 20.2 gives x1 23.
      w.x0 = std::max(cl, safe_floor(lo[0]) - 1);
      w.y0 = std::max(ct, safe_floor(lo[1]) - 1);
      w.x1 = std::min(cr, (int64_t)std::ceil(clampf(hi[0], -16777216.0f, 16777216.0f)) + 2);
      w.y1 = std::min(cb, (int64_t)std::ceil(clampf(hi[1], -16777216.0f, 16777216.0f)) + 2);
      if (w.x0 < w.x1 && w.y0 < w.y1) {
        // Sizes in 64 bits, refused when they do not fit the address space.
        w.bw = (w.x1 - w.x0) * w.S;
        w.bh = (w.y1 - w.y0) * w.S;
        const uint64_t count = (uint64_t)w.bw * (uint64_t)w.bh;
        // Buffers too large for size_t are not allocated; the pointers stay null, nothing is drawn
        // and the result is 0.
        if (count <= SIZE_MAX / sizeof(float)) {
          w.depth = static_cast<float *>(malloc(count * sizeof(float)));
          w.colour = static_cast<uint32_t *>(calloc(count, sizeof(uint32_t)));
          w.covered = static_cast<uint8_t *>(calloc(count, 1));
        }
        if (w.depth && w.colour && w.covered) {
          // Filling with infinity lets the first sample at every position pass the depth test.
          for (uint64_t i = 0; i < count; i++) w.depth[i] = INFINITY;
          // Limbs are drawn first at full opacity, then the extra draws in array order with their
          // own opacity, all sharing one depth buffer.
          for (uint32_t i = 0; i < mesh->limb_count; i++) {
            if (!placed[i].drawn) continue;
            w.stats->limbs_drawn++;
            draw_list(w, placed[i].display_list, placed[i].world, 1.0f);
          }
          for (int e = 0; e < extras; e++) {
            const HostMeshExtraDraw &x = params->extra_draws[e];
            if (valid_list(x.display_list)) draw_list(w, x.display_list, x.transform, x.opacity);
          }
          result = resolve(w);
        }
        free(w.depth);
        free(w.colour);
        free(w.covered);
      }
    }
  }
  free(placed);
  // Returns the count of target pixels written, or 0 when the call was refused or nothing was
  // drawn.
  return result;
}
