// The software rasterizer: coverage, culling, texel addressing, depth,
// blending, supersampling and a lit model against a checked picture.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mods/host_mesh.h"
#include "mods/host_mesh_builder.h"
#include "runtime/ppu/png_image.h"

namespace {

// Zero-initialised vertex with white colour and the given alpha, so only position, texture
// coordinates and alpha vary between calls; normals stay zero unless the caller sets them.
HostMeshVertex vtx(float x, float y, float z, float s = 0, float t = 0, uint8_t a = 255) {
  HostMeshVertex v = {};
  v.x = x, v.y = y, v.z = z, v.s = s, v.t = t;
  v.r = v.g = v.b = 255;
  v.a = a;
  return v;
}

// Camera space straight onto the picture: x right, y down, z only for depth.
int ortho(void *, float x, float y, float, float *ox, float *oy) {
  *ox = x;
  *oy = y;
  return 1;
}

// Collects one mesh through the builder. material_of sets the material that later tri and quad
// calls use, list opens the display list they fill, and load must come last to turn the builder
// into a loaded mesh. The destructor frees both the mesh and the builder.
struct Scene {
  HostMeshBuilder *b = host_mesh_builder_create();
  HostMesh *mesh = nullptr;
  int32_t material = -1;

  ~Scene() {
    host_mesh_free(mesh);
    host_mesh_builder_destroy(b);
  }
  void material_of(uint32_t flags, int32_t texture = -1, const uint8_t *c1 = nullptr, const uint8_t *c2 = nullptr) {
    material = host_mesh_builder_add_material(b, flags, texture, c1, c2);
    ASSERT_GE(material, 0);
  }
  void list(const char *name) { ASSERT_GE(host_mesh_builder_begin_display_list(b, name), 0); }
  // Adds one triangle to the open display list with the last material, which is why material_of
  // and list must run first.
  void tri(HostMeshVertex a, HostMeshVertex c, HostMeshVertex d) {
    const HostMeshVertex v[3] = {a, c, d};
    ASSERT_EQ(host_mesh_builder_add_triangle(b, (uint32_t)material, v), 1);
  }
  // Axis-aligned rectangle at depth z, texture coordinates s0..s1 and t0..t1.
  void quad(float x0, float y0, float x1, float y1, float z, float s0 = 0, float s1 = 0, float t0 = 0, float t1 = 0,
            uint8_t a = 255) {
    // Both triangles share the diagonal from (x0, y0) to (x1, y1) and keep the same winding, so
    // culling treats the two halves alike, and a pixel on the diagonal must be written only once
    // for the area counts to hold.
    tri(vtx(x0, y0, z, s0, t0, a), vtx(x1, y0, z, s1, t0, a), vtx(x1, y1, z, s1, t1, a));
    tri(vtx(x0, y0, z, s0, t0, a), vtx(x1, y1, z, s1, t1, a), vtx(x0, y1, z, s0, t1, a));
  }
  // Gives each display list its own root limb (parent -1) with zero translation and rotation, so
  // every list is drawn once at its model coordinates; then finishes the blob and loads it.
  void load() {
    const float zero[3] = {0, 0, 0};
    for (uint32_t i = 0; i < host_mesh_builder_display_list_count(b); i++)
      host_mesh_builder_add_limb(b, -1, (int32_t)i, zero, zero);
    uint8_t *data = nullptr;
    uint64_t size = 0;
    const char *msg = nullptr;
    ASSERT_EQ(host_mesh_builder_finish(b, &data, &size, &msg), 1) << msg;
    mesh = host_mesh_load(data, size, &msg);
    free(data);
    ASSERT_NE(mesh, nullptr) << msg;
  }
};

// Owns a pixel buffer of width x height words, opaque black by default; pixels read as 0xAARRGGBB,
// as the colour expectations show. params hands the buffer, a row stride in bytes, the
// orthographic projection and the stats record to a freshly initialised parameter block, so every
// draw through it updates stats.
struct Target {
  int w, h;
  std::vector<uint32_t> px;
  HostMeshDrawStats stats{};
  Target(int width, int height, uint32_t fill = 0xFF000000) : w(width), h(height), px((size_t)width * height, fill) {}
  HostMeshDrawParams params(const HostMesh *mesh) {
    HostMeshDrawParams p;
    host_mesh_draw_params_init(&p);
    p.mesh = mesh;
    p.project = ortho;
    p.target_pixels = px.data();
    p.target_stride = (uint64_t)w * 4;
    p.target_width = w;
    p.target_height = h;
    p.stats = &stats;
    return p;
  }
  uint32_t at(int x, int y) const { return px[(size_t)y * w + x]; }
  // Drops the alpha byte before writing the picture as a PNG under the carts directory.
  void save(const std::string &name) const {
    std::vector<uint32_t> rgb(px.size());
    for (size_t i = 0; i < px.size(); i++) rgb[i] = px[i] & 0xFFFFFF;
    png_image::write(std::string(CORVANE_CARTS_DIR) + "/" + name + ".png", rgb, w, h);
  }
};

TEST(HostMeshDraw, QuadWritesExactlyItsArea) {
  Scene s;
  s.material_of(0);
  s.list("quad");
  s.quad(10, 10, 30, 20, 5);
  s.load();
  Target t(64, 64);
  HostMeshDrawParams p = t.params(s.mesh);
  // The 20 x 10 rectangle covers 200 pixels, and the return value is the count of pixels written.
  EXPECT_EQ(host_mesh_draw(&p), 200);
  t.save("mesh_quad");
  int white = 0;
  for (int y = 0; y < 64; y++)
    for (int x = 0; x < 64; x++) {
      // Coverage is half-open: columns 10 to 29 and rows 10 to 19, so the pixel at the right or
      // bottom edge coordinate is left out.
      const bool inside = x >= 10 && x < 30 && y >= 10 && y < 20;
      EXPECT_EQ(t.at(x, y), inside ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
      white += inside;
    }
  EXPECT_EQ(white, 200);
  EXPECT_EQ(t.stats.pixels_written, 200);
  EXPECT_EQ(t.stats.limbs_drawn, 1);
  EXPECT_EQ(t.stats.triangles_submitted, 2);
  EXPECT_EQ(t.stats.triangles_rasterized, 2);
  // The stats bounds are inclusive pixel coordinates of what was written, hence 29 and 19 rather
  // than 30 and 20.
  EXPECT_EQ(t.stats.min_x, 10);
  EXPECT_EQ(t.stats.min_y, 10);
  EXPECT_EQ(t.stats.max_x, 29);
  EXPECT_EQ(t.stats.max_y, 19);

  // The stride must cover a row; the clip rectangle limits the writes.
  Target u(64, 64);
  p = u.params(s.mesh);
  // One byte short of a row: the draw refuses and the target keeps its black.
  p.target_stride = 64 * 4 - 1;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  EXPECT_EQ(u.at(15, 15), 0xFF000000u);
  p.target_stride = 64 * 4;
  // The clip covers columns 25 to 124 and rows 0 to 14; its overlap with the quad is columns 25 to
  // 29 by rows 10 to 14, 5 x 5 = 25 pixels.
  p.clip_x = 25, p.clip_y = 0, p.clip_width = 100, p.clip_height = 15;
  EXPECT_EQ(host_mesh_draw(&p), 25);
  // From column 40 the clip starts past the quad's last column 29.
  p.clip_x = 40;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  p.clip_width = 0;  // not used: the whole target
  // The count is pixels written, not pixels changed: 200 again though 25 of them are already white
  // from the clipped draw.
  EXPECT_EQ(host_mesh_draw(&p), 200);
  // Without a projection, or without parameters at all, the draw returns 0.
  p.project = nullptr;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  EXPECT_EQ(host_mesh_draw(nullptr), 0);
}

// samples_per_axis 0 must draw the same picture as 1, and 9 the same as 4, while 4 must differ
// from 1, so the setting is bounded on both sides and supersampling does change edge pixels.
TEST(HostMeshDraw, SamplesPerAxisAreClamped) {
  Scene s;
  s.material_of(0);
  s.list("tri");
  // Fractional corners make the edges cut through pixels, where the sample count changes the
  // colour.
  s.tri(vtx(3.3f, 2.1f, 5), vtx(40.7f, 9.2f, 5), vtx(12.5f, 50.9f, 5));
  s.load();
  std::vector<uint32_t> pictures[4];
  const int samples[4] = {0, 1, 9, 4};
  for (int i = 0; i < 4; i++) {
    Target t(64, 64);
    HostMeshDrawParams p = t.params(s.mesh);
    p.samples_per_axis = samples[i];
    EXPECT_GT(host_mesh_draw(&p), 0);
    pictures[i] = t.px;
  }
  EXPECT_EQ(pictures[0], pictures[1]);
  EXPECT_EQ(pictures[2], pictures[3]);
  EXPECT_NE(pictures[1], pictures[3]);
}

TEST(HostMeshDraw, Culling) {
  // On the picture (y down) A(10,10) B(30,10) C(10,30) runs clockwise: d > 0.
  struct Case {
    uint32_t flags;
    bool clockwise, flip, drawn;
  };
  // Flag 0 draws both windings; 0x200 drops the clockwise triangle and 0x400 the counter-clockwise
  // one, and flip_winding swaps which of the two each flag drops.
  const Case cases[] = {
      {0, true, false, true},          {0, false, false, true},
      {0x200, true, false, false},     {0x200, false, false, true},
      {0x400, true, false, true},      {0x400, false, false, false},
      {0x200, true, true, true},       {0x200, false, true, false},
      {0x400, true, true, false},      {0x400, false, true, true},
  };
  for (const Case &c : cases) {
    Scene s;
    s.material_of(c.flags);
    s.list("tri");
    // Swapping the second and third corners reverses the winding on the same three points.
    if (c.clockwise)
      s.tri(vtx(10, 10, 5), vtx(30, 10, 5), vtx(10, 30, 5));
    else
      s.tri(vtx(10, 10, 5), vtx(10, 30, 5), vtx(30, 10, 5));
    s.load();
    Target t(64, 64);
    HostMeshDrawParams p = t.params(s.mesh);
    p.flip_winding = c.flip;
    EXPECT_EQ(host_mesh_draw(&p) > 0, c.drawn) << std::hex << c.flags << " cw " << c.clockwise << " flip " << c.flip;
  }
}

TEST(HostMeshDraw, TexelAddressing) {
  // An 8 x 1 texture whose texel k has red k * 20; a quad 16 pixels wide
  // whose pixel i samples s = -4 + i (its centre).
  std::vector<uint32_t> texels(8);
  // Red k * 20 makes every texel distinct, so a pixel's colour names the texel it sampled.
  for (int k = 0; k < 8; k++) texels[k] = 0xFF000000u | (uint32_t)(k * 20) << 16;
  struct Case {
    uint8_t mode, mask;
    uint16_t width;
    int want[16];  // texel of s = -4 .. 11
  };
  // Mask m folds s into a period of 2^m texels, mask 0 uses the texture width, and a period wider
  // than the texture holds at the last texel, as the mask 3 row shows: s = 6 and 7 read texel 5.
  const Case cases[] = {
      {0, 2, 8, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},  // wrap every 4 though 8 wide
      {0, 0, 8, {4, 5, 6, 7, 0, 1, 2, 3, 4, 5, 6, 7, 0, 1, 2, 3}},
      {1, 2, 8, {3, 2, 1, 0, 0, 1, 2, 3, 3, 2, 1, 0, 0, 1, 2, 3}},  // mirror: 4 -> 3, 7 -> 0, -1 -> 0
      {2, 2, 8, {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 7, 7, 7, 7}},  // clamp ignores the mask
      {0, 0, 6, {2, 3, 4, 5, 0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},  // a period that is no power of two
      {1, 0, 6, {3, 2, 1, 0, 0, 1, 2, 3, 4, 5, 5, 4, 3, 2, 1, 0}},
      {0, 3, 6, {4, 5, 5, 5, 0, 1, 2, 3, 4, 5, 5, 5, 0, 1, 2, 3}},  // period 8 over 6 texels: limited
  };
  for (const Case &c : cases) {
    Scene s;
    const int32_t tex = host_mesh_builder_add_texture(s.b, c.width, 1, c.mode, 0, c.mask, 0, texels.data());
    s.material_of(HOST_MESH_TEXTURED, tex);
    s.list("strip");
    // 16 pixels span s from -4 to 12, one texel per pixel, and t from 0 to 1 covers the single
    // texel row over two pixel rows.
    s.quad(10, 10, 26, 12, 5, -4, 12, 0, 1);
    s.load();
    Target t(64, 64);
    HostMeshDrawParams p = t.params(s.mesh);
    ASSERT_GT(host_mesh_draw(&p), 0);
    for (int i = 0; i < 16; i++)
      EXPECT_EQ(t.at(10 + i, 10), texels[c.want[i]]) << "mode " << (int)c.mode << " mask " << (int)c.mask << " s " << i - 4;
  }

  // A 2 x 2 checker repeated over a 64 x 64 target, wrapped and mirrored.
  const uint32_t checker[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
  for (int mode = 0; mode < 2; mode++) {
    Scene s;
    const int32_t tex = host_mesh_builder_add_texture(s.b, 2, 2, (uint8_t)mode, (uint8_t)mode, 0, 0, checker);
    s.material_of(HOST_MESH_TEXTURED, tex);
    s.list("checker");
    s.quad(0, 0, 64, 64, 5, 0, 16, 0, 16);  // 4 pixels per texel
    s.load();
    Target t(64, 64);
    HostMeshDrawParams p = t.params(s.mesh);
    // The quad covers the whole target, so every one of the 4096 pixels is written.
    ASSERT_EQ(host_mesh_draw(&p), 64 * 64);
    t.save(mode ? "mesh_checker_mirror" : "mesh_checker_wrap");
    // Every third pixel in each direction is checked against the texel the pattern predicts.
    for (int y = 0; y < 64; y += 3)
      for (int x = 0; x < 64; x += 3) {
        // Four pixels per texel: x / 4 is the unfolded texel column and y / 4 the row.
        int sx = x / 4, sy = y / 4;
        // Mirroring repeats every four texels as 0, 1, 1, 0, so sx = 2 reads 1 and sx = 3 reads 0,
        // and likewise for rows.
        if (mode) sx = (sx % 4 < 2) ? sx % 2 : 1 - sx % 2, sy = (sy % 4 < 2) ? sy % 2 : 1 - sy % 2;
        EXPECT_EQ(t.at(x, y), checker[(sy % 2) * 2 + sx % 2]) << "mode " << mode << " at " << x << "," << y;
      }
  }
}

TEST(HostMeshDraw, SupersampledEdgeCoverage) {
  Scene s;
  s.material_of(0);
  s.list("quad");
  // The right edge at 20.5 leaves column 20 half covered.
  s.quad(10, 10, 20.5f, 20, 5);
  s.load();
  Target t(64, 64);
  HostMeshDrawParams p = t.params(s.mesh);
  p.samples_per_axis = 4;
  // Ten full columns plus the half-covered column 20, each ten rows tall, make 110, so a partly
  // covered pixel counts as written.
  EXPECT_EQ(host_mesh_draw(&p), 110);
  EXPECT_EQ(t.at(19, 15), 0xFFFFFFFFu);
  EXPECT_EQ(t.at(20, 15), 0xFF808080u);  // half the samples: 0.5 x 255 + 0.5
  EXPECT_EQ(t.at(21, 15), 0xFF000000u);
}

TEST(HostMeshDraw, BlendAndCutout) {
  const uint8_t red[4] = {255, 0, 0, 255};
  struct Case {
    float alpha;
    int cutout;
    uint32_t target, want;
  };
  const Case cases[] = {
      {0.5f, 0, 0xFF0000FF, 0xFF80007F},  // alpha byte 128: 128/255 red over blue
      {0.4f, 1, 0x00000000, 0x00000000},  // cutout: an empty pixel needs half coverage
      {0.4f, 1, 0xFF0000FF, 0xFF660099},  // 102/255 red elsewhere
      {0.6f, 1, 0x00000000, 0xFFFF0000},  // empty pixel, enough coverage: unblended
  };
  for (const Case &c : cases) {
    Scene s;
    // The material colour is opaque red, so the cases vary opacity only through tint[3].
    s.material_of(HOST_MESH_BLEND | HOST_MESH_COLOUR1_RGB, -1, red);
    s.list("quad");
    s.quad(10, 10, 20, 20, 5);
    s.load();
    // The fill sets each starting pixel, alpha byte included; 0x00000000 is the empty pixel the
    // cutout cases treat differently.
    Target t(32, 32, c.target);
    HostMeshDrawParams p = t.params(s.mesh);
    // tint[3] scales opacity: 0.4 gives alpha byte 102, so red 102 and blue 255 - 102 = 153 (0x99)
    // over the blue fill.
    p.tint[3] = c.alpha;
    p.cutout = c.cutout;
    host_mesh_draw(&p);
    // Off the diagonal, which both triangles of the quad cover.
    EXPECT_EQ(t.at(17, 12), c.want) << c.alpha << " cutout " << c.cutout;
    // Pixels outside the quad keep the fill in every case.
    EXPECT_EQ(t.at(5, 5), c.target);
  }
}

TEST(HostMeshDraw, DepthAndNearPlane) {
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  struct Case {
    const char *name;
    float z_first, z_second;
    uint32_t flags_first;
    uint32_t want;
  };
  // A smaller z is nearer, so 4 hides 6; at equal depth the second list still wins, so the depth
  // test passes on equality and the second list is drawn after the first.
  const Case cases[] = {
      {"nearer first hides the later", 4, 6, 0, 0xFFFF0000},
      {"equal depth: the later wins", 5, 5, 0, 0xFF00FF00},
      {"no depth write hides nothing", 4, 6, HOST_MESH_NO_DEPTH_WRITE, 0xFF00FF00},
  };
  for (const Case &c : cases) {
    Scene s;
    // Only the first quad gets the case's extra flags; the second is always plain green.
    s.material_of(HOST_MESH_COLOUR1_RGB | c.flags_first, -1, red);
    s.list("first");
    s.quad(10, 10, 20, 20, c.z_first);
    s.material_of(HOST_MESH_COLOUR1_RGB, -1, green);
    s.list("second");
    s.quad(10, 10, 20, 20, c.z_second);
    s.load();
    Target t(32, 32);
    HostMeshDrawParams p = t.params(s.mesh);
    host_mesh_draw(&p);
    EXPECT_EQ(t.at(15, 15), c.want) << c.name;
  }

  // Near plane 2: how many vertices lie nearer decides what is drawn.
  struct Clip {
    float za, zb, zc;
    int rasterized;
  };
  // Vertices with z below 2 are cut away: three such give nothing, one leaves a four-cornered
  // piece drawn as two triangles, two leave a smaller triangle, none leaves the triangle whole.
  const Clip clips[] = {{1, 1, 1, 0}, {1, 5, 5, 2}, {1, 1, 5, 1}, {5, 5, 5, 1}};
  for (const Clip &c : clips) {
    Scene s;
    s.material_of(0);
    s.list("tri");
    s.tri(vtx(10, 10, c.za), vtx(40, 10, c.zb), vtx(10, 40, c.zc));
    s.load();
    Target t(64, 64);
    HostMeshDrawParams p = t.params(s.mesh);
    p.near_plane = 2;
    const int32_t written = host_mesh_draw(&p);
    EXPECT_EQ(t.stats.triangles_rasterized, c.rasterized) << c.za << c.zb << c.zc;
    EXPECT_EQ(written > 0, c.rasterized > 0);
  }
}

// Returns 0 for every limb, so no limb is drawn.
int32_t veto_all(void *, uint32_t, int32_t *, float *, float *) { return 0; }

TEST(HostMeshDraw, NothingVisible) {
  Scene s;
  s.material_of(0);
  s.list("quad");
  s.quad(10, 10, 20, 20, 5);
  s.load();
  Target t(32, 32);
  HostMeshDrawParams p = t.params(s.mesh);
  p.limb_callback = veto_all;
  EXPECT_EQ(host_mesh_draw(&p), 0);
  // A vetoed limb submits no triangles, and the bounds keep their empty values, INT32_MAX for
  // minima and INT32_MIN for maxima.
  EXPECT_EQ(t.stats.triangles_submitted, 0);
  EXPECT_EQ(t.stats.min_x, INT32_MAX);
  EXPECT_EQ(t.stats.max_y, INT32_MIN);
  // An extra draw still draws the list with its own transform and opacity.
  HostMeshExtraDraw extra = {0, {1, 0, 0, 5, 0, 1, 0, 0, 0, 0, 1, 0}, 1.0f};
  p.extra_draws = &extra;
  p.extra_draw_count = 1;
  // The extra draw is not stopped by the limb veto: 100 pixels are written while limbs_drawn stays
  // 0.
  EXPECT_EQ(host_mesh_draw(&p), 100);
  EXPECT_EQ(t.stats.limbs_drawn, 0);
  EXPECT_EQ(t.stats.min_x, 15);
  extra.display_list = 3;  // out of range: nothing
  EXPECT_EQ(host_mesh_draw(&p), 0);
}

// Perspective onto a 256 x 224 picture.
int perspective(void *, float x, float y, float z, float *ox, float *oy) {
  *ox = 128.0f + 200.0f * x / z;
  *oy = 112.0f - 200.0f * y / z;
  return 1;
}

TEST(HostMeshDraw, LitCubeMatchesTheCheckedPicture) {
  Scene s;
  const uint8_t orange[4] = {255, 160, 40, 255};
  s.material_of(HOST_MESH_LIT | HOST_MESH_VERTEX_COLOUR | HOST_MESH_COLOUR1_RGB | HOST_MESH_CULL_NEGATIVE, -1,
                orange);
  s.list("cube");
  // Six faces of two triangles; seen from outside they run clockwise on the
  // picture (the projection turns y down), so culling negative triangles
  // removes the far faces.
  const int faces[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
  for (const auto &n : faces) {
    // Rotating the normal's components gives a unit vector at right angles to it; for n = (0, 0,
    // 1), u = (0, 1, 0).
    float u[3] = {(float)n[1], (float)n[2], (float)n[0]};  // a vector in the face
    // v = n x u completes the face's axes; for n = (0, 0, 1) it is (-1, 0, 0).
    float v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
    auto corner = [&](float a, float b) {
      // Corners are n + a u + b v with a and b at ±1, the faces of a cube from -1 to 1; normals
      // are stored as int8 at 127 per unit.
      HostMeshVertex x = vtx(n[0] + a * u[0] + b * v[0], n[1] + a * u[1] + b * v[1], n[2] + a * u[2] + b * v[2]);
      x.nx = (int8_t)(127 * n[0]), x.ny = (int8_t)(127 * n[1]), x.nz = (int8_t)(127 * n[2]);
      return x;
    };
    // Corners (-1,-1), (1,-1), (1,1) then (-1,-1), (1,1), (-1,1) give both triangles of a face the
    // same winding.
    s.tri(corner(-1, -1), corner(1, -1), corner(1, 1));
    s.tri(corner(-1, -1), corner(1, 1), corner(-1, 1));
  }
  s.load();
  Target t(256, 224, 0xFF203040);
  HostMeshDrawParams p = t.params(s.mesh);
  p.project = perspective;
  const float turn[3] = {30, 40, 0};
  float basis[9];
  {
    // d turns degrees into radians; the rows of m form Ry(40°) times Rx(30°).
    const float d = 0.017453292f, cx = cosf(turn[0] * d), sx = sinf(turn[0] * d), cy = cosf(turn[1] * d),
                sy = sinf(turn[1] * d);
    const float m[9] = {cy, sy * sx, sy * cx, 0, cx, -sx, -sy, cy * sx, cy * cx};
    memcpy(basis, m, sizeof m);
  }
  // A shift of 6 along z puts the rotated cube, at most about 1.73 from its centre, wholly in
  // front of the eye, where perspective divides by z.
  const float at[3] = {0, 0, 6};
  host_mesh_matrix_compose(p.root_transform, basis, 1.0f, at);
  p.samples_per_axis = 4;
  p.light_direction[0] = -0.5f, p.light_direction[1] = 0.7f, p.light_direction[2] = -1.0f;
  p.ambient = 0.25f;
  p.diffuse = 0.75f;
  // More than 1000 pixels shows the cube was drawn at all before comparing it.
  ASSERT_GT(host_mesh_draw(&p), 1000);
  std::vector<uint32_t> rgb(t.px.size());
  for (size_t i = 0; i < rgb.size(); i++) rgb[i] = t.px[i] & 0xFFFFFF;
  const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/mods/golden/mesh_lit_cube.png";
  const char *update = getenv("CORVANE_UPDATE_GOLDEN");
  // A set variable not starting with '0' rewrites the golden picture and skips the comparison.
  if (update && *update && *update != '0') {
    ASSERT_TRUE(png_image::write(golden, rgb, 256, 224));
    return;
  }
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(png_image::read(golden, &want, &w, &h)) << golden;
  ASSERT_EQ(want.size(), rgb.size());
  // Float rounding may move a channel by a step or two on another compiler.
  int off = 0;
  for (size_t i = 0; i < rgb.size(); i++)
    for (int sh = 0; sh < 24; sh += 8)
      off += std::abs((int)((rgb[i] >> sh) & 0xFF) - (int)((want[i] >> sh) & 0xFF)) > 3;
  if (off > 20) t.save("mesh_lit_cube.actual");
  EXPECT_LE(off, 20) << "channels differing from " << golden;
}

}  // namespace
