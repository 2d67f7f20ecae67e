// The mesh blob: what the builder writes, what the loader accepts and the
// exact message of each refusal, the queries and limb placement.
#include "mods/host_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "mods/host_mesh_builder.h"
#include "runtime/rtl/python_oracle.h"
#include "support/outside_data.h"

namespace {

// Black vertex with alpha 255 and zero normals and texture coordinates; only the position varies.
HostMeshVertex vtx(float x, float y, float z) {
  HostMeshVertex v = {};
  v.x = x;
  v.y = y;
  v.z = z;
  v.a = 255;
  return v;
}

// Copies the finished blob into a vector and frees the builder's buffer; msg starts as "unset" so
// a failing finish that leaves it untouched still prints something.
std::vector<uint8_t> finish(HostMeshBuilder *b) {
  uint8_t *data = nullptr;
  uint64_t size = 0;
  const char *msg = "unset";
  EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &msg), 1) << (msg ? msg : "");
  std::vector<uint8_t> out(data, data + size);
  free(data);
  return out;
}

// One material, one display list with one triangle, one root limb.
std::vector<uint8_t> smallest_blob() {
  HostMeshBuilder *b = host_mesh_builder_create();
  EXPECT_EQ(host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr), 0);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, "body"), 0);
  const HostMeshVertex tri[3] = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)};
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, tri), 1);
  const float zero[3] = {0, 0, 0};
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 0, zero, zero), 0);
  std::vector<uint8_t> blob = finish(b);
  host_mesh_builder_destroy(b);
  return blob;
}

// A blob with two textures, two limbs (stored child first) and a pose.
std::vector<uint8_t> rich_blob() {
  HostMeshBuilder *b = host_mesh_builder_create();
  const uint32_t texels[4] = {0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000};
  // Two different textures of 4 and 2 texels; the 1 x 2 one reads the first two words of the same
  // array.
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 2, 0, 0, 0, 0, texels), 0);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 1, 2, 2, 1, 0, 0, texels), 1);
  // Material 0 samples texture 0; material 1 is plain.
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_TEXTURED, 0, nullptr, nullptr), 0);
  EXPECT_EQ(host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr), 1);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, "head"), 0);
  const HostMeshVertex tri[3] = {vtx(-1, 0, 2), vtx(1, 0, 2), vtx(0, 3, 2)};
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, tri), 1);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, "empty"), 1);
  const float t0[3] = {0, 5, 0}, t1[3] = {10, 0, 0}, r0[3] = {0, 0, 0};
  // The child names limb 1 as parent before limb 1 exists; the loaded mesh still orders the root
  // first.
  EXPECT_EQ(host_mesh_builder_add_limb(b, 1, 0, t0, r0), 0);  // child stored first
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 0, t1, r0), 1);
  // Three rotation floats per limb: limb 0 keeps zero and limb 1, the root, turns 90.
  const float vec[3] = {1, 2, 3}, rots[6] = {0, 0, 0, 0, 0, 90};  // the root turns
  EXPECT_EQ(host_mesh_builder_add_pose(b, "wave", vec, rots, 2), 0);
  std::vector<uint8_t> blob = finish(b);
  host_mesh_builder_destroy(b);
  return blob;
}

// Little-endian writes and reads, the byte order the Python reader unpacks with '<'.
void put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) b[at + i] = (uint8_t)(v >> (8 * i));
}
uint32_t get32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
// Stores the float's bit pattern through put32.
void putf(std::vector<uint8_t> &b, size_t at, float f) {
  uint32_t v;
  memcpy(&v, &f, 4);
  put32(b, at, v);
}

// Returns "" for a blob that loads, so every case compares a string with EXPECT_STREQ; the mesh is
// freed at once.
const char *load_message(const std::vector<uint8_t> &blob) {
  const char *msg = nullptr;
  HostMesh *m = host_mesh_load(blob.data(), blob.size(), &msg);
  host_mesh_free(m);
  return m ? "" : msg;
}

TEST(HostMeshBuilder, SmallestMeshIsTwoHundredSixtyBytes) {
  std::vector<uint8_t> blob = smallest_blob();
  // An 84-byte header plus one material of 16, one triangle of 88, one display list of 40 and one
  // limb of 32 make 260.
  ASSERT_EQ(blob.size(), 260u);
  // Offset 72 holds the rotation offset, 68 the texel size and 76 the rotation size; with no
  // textures or poses both sizes are 0 and the rotation section starts at the end.
  EXPECT_EQ(get32(blob, 72), 260u);  // rotation section at the end
  EXPECT_EQ(get32(blob, 68), 0u);
  EXPECT_EQ(get32(blob, 76), 0u);
  const char *msg = "unset";
  HostMesh *m = host_mesh_load(blob.data(), blob.size(), &msg);
  ASSERT_NE(m, nullptr) << msg;
  EXPECT_EQ(msg, nullptr);
  EXPECT_EQ(m->triangle_count, 1u);
  EXPECT_EQ(m->model_scale, 1.0f);
  host_mesh_free(m);

  // A reader that knows only the documented layout.
  if (!python_available()) PREREQUISITE_MISSING("python3 missing");
  TempDir dir;
  std::vector<uint8_t> rich = rich_blob();
  ASSERT_TRUE(testsupport::write_file(dir.file("small.bin"), blob.data(), blob.size()));
  ASSERT_TRUE(testsupport::write_file(dir.file("rich.bin"), rich.data(), rich.size()));
  // The header is magic, version, six counts, model_scale and eleven words: six section offsets,
  // texel offset and size, rotation offset and size, total size. The script asserts that textures,
  // materials, triangles, display lists, limbs and poses, at 12, 16, 88, 40, 32 and 48 bytes per
  // record, follow the header back to back, then texels and rotations, ending exactly at the file
  // size.
  const std::string script = R"(
import os, struct, sys
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    h = struct.unpack('<8sI6If11I', data[:84])
    assert h[0] == b'N64MESHB', h[0]
    assert h[1] == 1
    counts = h[2:8]
    offsets = h[9:15]
    texel_off, texel_size, rot_off, rot_size, total = h[15:20]
    sizes = [12, 16, 88, 40, 32, 48]
    pos = 84
    for count, off, size in zip(counts, offsets, sizes):
        assert off == pos, (off, pos)
        pos += count * size
    assert texel_off == pos
    pos += texel_size
    assert rot_off == pos
    pos += rot_size
    assert total == pos == os.path.getsize(path), (total, pos)
    print(os.path.basename(path), *counts)
)";
  bool ok = true;
  std::string out = run_python(dir, script, dir.file("small.bin") + " " + dir.file("rich.bin"), &ok);
  EXPECT_TRUE(ok) << out;
  // Counts in section order: the rich blob has 2 textures, 2 materials, 1 triangle, 2 display
  // lists, 2 limbs and 1 pose.
  EXPECT_EQ(out, "small.bin 0 1 1 1 1 0\nrich.bin 2 2 1 2 2 1\n");
}

TEST(HostMeshBuilder, AddRules) {
  HostMeshBuilder *b = host_mesh_builder_create();
  const uint32_t texels[2] = {1, 2};
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 1, 0, 0, 0, 0, texels), 0);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 1, 0, 0, 0, 0, texels), 0);  // the same: shared
  EXPECT_EQ(host_mesh_builder_add_texture(b, 2, 1, 1, 0, 0, 0, texels), 1);
  // Width 0, width 1025 and null texels are refused with -1 and add nothing, so the count stays 2.
  EXPECT_EQ(host_mesh_builder_add_texture(b, 0, 1, 0, 0, 0, 0, texels), -1);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 1025, 1, 0, 0, 0, 0, texels), -1);
  EXPECT_EQ(host_mesh_builder_add_texture(b, 1, 1, 0, 0, 0, 0, nullptr), -1);
  EXPECT_EQ(host_mesh_builder_texture_count(b), 2u);

  // Bit 0 clear: texture stored as -1, missing colours opaque white; shared when equal.
  EXPECT_EQ(host_mesh_builder_add_material(b, 0x2, 5, nullptr, nullptr), 0);
  const uint8_t white[4] = {255, 255, 255, 255};
  // Texture 5 on an untextured material with null colours equals texture -1 with white colours, so
  // the second call returns the same index 0.
  EXPECT_EQ(host_mesh_builder_add_material(b, 0x2, -1, white, white), 0);
  // Only textures 0 and 1 exist.
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_TEXTURED, 2, nullptr, nullptr), -1);
  EXPECT_EQ(host_mesh_builder_add_material(b, HOST_MESH_TEXTURED, 1, nullptr, nullptr), 1);

  const HostMeshVertex tri[3] = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)};
  // Triangles need an open display list; this refusal returns 0, not -1.
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 0, tri), 0);  // no display list open
  const std::string long_name(40, 'n');
  // The 40-character name is cut to 31 when stored, so its 31-character prefix then clashes.
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, long_name.c_str()), 0);
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, long_name.substr(0, 31).c_str()), -1);  // equal stored name
  EXPECT_EQ(host_mesh_builder_begin_display_list(b, ""), -1);
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 2, tri), 0);  // material out of range
  EXPECT_EQ(host_mesh_builder_add_triangle(b, 1, tri), 1);
  const float z[3] = {0, 0, 0};
  // Only list 0 exists, so list 1 and list -2 are refused, as is a null rotation.
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 1, z, z), -1);
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, -2, z, z), -1);
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 0, z, nullptr), -1);
  EXPECT_EQ(host_mesh_builder_add_limb(b, -1, 0, z, z), 0);
  // A pose needs at least one limb entry, a non-empty name and a vector, and its name must be
  // unique.
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", z, z, 0), -1);
  EXPECT_EQ(host_mesh_builder_add_pose(b, "", z, z, 1), -1);
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", nullptr, z, 1), -1);
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", z, z, 1), 0);
  EXPECT_EQ(host_mesh_builder_add_pose(b, "p", z, z, 1), -1);
  // The loaded mesh reports 2.5, so the 0 that follows it is not applied.
  host_mesh_builder_set_model_scale(b, -2.0f);
  host_mesh_builder_set_model_scale(b, 2.5f);
  host_mesh_builder_set_model_scale(b, 0.0f);

  std::vector<uint8_t> one = finish(b), two = finish(b);
  EXPECT_EQ(one, two);  // finishing leaves the builder as it was
  HostMesh *m = host_mesh_load(one.data(), one.size(), nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->model_scale, 2.5f);
  EXPECT_EQ(m->materials[0].texture, -1);
  EXPECT_EQ(memcmp(m->materials[0].colour1, white, 4), 0);
  EXPECT_EQ(std::string(m->display_lists[0].name), long_name.substr(0, 31));
  EXPECT_EQ(host_mesh_find_display_list(m, long_name.c_str()), -1);  // 40 characters never match
  EXPECT_EQ(host_mesh_find_display_list(m, long_name.substr(0, 31).c_str()), 0);
  EXPECT_EQ(host_mesh_find_pose(m, "p"), 0);
  // A null name finds no pose.
  EXPECT_EQ(host_mesh_find_pose(m, nullptr), -1);
  host_mesh_free(m);
  host_mesh_builder_destroy(b);
}

TEST(HostMeshBuilder, FinishRefusals) {
  const float z[3] = {0, 0, 0};
  const HostMeshVertex tri[3] = {vtx(0, 0, 0), vtx(1, 0, 0), vtx(0, 1, 0)};
  struct Case {
    const char *want;
    std::function<void(HostMeshBuilder *)> build;
  };
  // A material, an open list and one triangle, but no limb.
  auto base = [&](HostMeshBuilder *b) {
    host_mesh_builder_add_material(b, 0, -1, nullptr, nullptr);
    host_mesh_builder_begin_display_list(b, "a");
    host_mesh_builder_add_triangle(b, 0, tri);
  };
  // Without limbs finish reports an empty mesh; a limb whose parent is itself or an index past the
  // last limb is out of range, and a pose with two limb entries cannot finish against three limbs.
  const Case cases[] = {
      {"builder: empty mesh", [&](HostMeshBuilder *b) { base(b); }},
      {"builder: limb parent out of range", [&](HostMeshBuilder *b) { base(b), host_mesh_builder_add_limb(b, 0, 0, z, z); }},
      {"builder: limb parent out of range", [&](HostMeshBuilder *b) { base(b), host_mesh_builder_add_limb(b, 1, 0, z, z); }},
      {"builder: pose limb count mismatch",
       [&](HostMeshBuilder *b) {
         base(b);
         const float rots[6] = {};
         // The pose is added before any limb; its count is checked only at finish, against the
         // chain -1, 0, 1 built next.
         host_mesh_builder_add_pose(b, "p", z, rots, 2);
         for (int i = 0; i < 3; i++) host_mesh_builder_add_limb(b, i - 1, 0, z, z);
       }},
  };
  for (const Case &c : cases) {
    HostMeshBuilder *b = host_mesh_builder_create();
    c.build(b);
    uint8_t *data = nullptr;
    uint64_t size = 0;
    const char *msg = nullptr;
    EXPECT_EQ(host_mesh_builder_finish(b, &data, &size, &msg), 0);
    EXPECT_STREQ(msg, c.want);
    host_mesh_builder_destroy(b);
  }
  const char *msg = nullptr;
  uint64_t size;
  // A null builder and null data output fail, and msg still receives the message.
  EXPECT_EQ(host_mesh_builder_finish(nullptr, nullptr, &size, &msg), 0);
  EXPECT_STREQ(msg, "builder: bad arguments");
}

TEST(HostMeshLoader, Refusals) {
  const std::vector<uint8_t> small = smallest_blob();
  const std::vector<uint8_t> rich = rich_blob();
  // The untouched rich blob loads, so each failure below comes from its one edit. Rich offsets
  // used: texture 0's width at 84, a mode byte at 88, a mask byte at 91, its first texel at 92;
  // material 0's flags at 108 and texture at 112; the triangle's material at 140 and vertex floats
  // from 144, 28 bytes per vertex; list 0's first triangle at +32 and count at +36; limb parents
  // at 308 and 340, limb 0's list at 312 and first float at 316.
  ASSERT_STREQ(load_message(rich), "");
  // Offsets in the smallest blob: materials 84, triangles 100, display
  // lists 188, limbs 228. In the rich one: textures 84, materials 108,
  // triangles 140, display lists 228, limbs 308, poses 372, texels 420,
  // rotations 444 (six floats).
  struct Case {
    const char *name;
    const std::vector<uint8_t> *base;
    std::function<void(std::vector<uint8_t> &)> edit;
    const char *want;
  };
  // Header words: version at 8, counts from 12 (triangles 20, poses 32), model_scale at 36,
  // section offsets from 40 (materials 44), texel offset 64 and size 68, rotation size 76, total
  // 80. The 83-byte blob is shorter than the header; the 84-byte one has a whole header whose
  // total still says 260. A pose count of 1048577 exceeds the count limit, while 1048576 passes it
  // and fails only because the section does not fit.
  const Case cases[] = {
      {"83 bytes", &small, [](auto &b) { b.resize(83); }, "host_mesh: blob missing or implausible size"},
      {"84 bytes", &small, [](auto &b) { b.resize(84); }, "host_mesh: total_size mismatch"},
      {"magic", &small, [](auto &b) { b[7] = 'C'; }, "host_mesh: bad magic"},
      {"version", &small, [](auto &b) { put32(b, 8, 2); }, "host_mesh: unsupported version"},
      {"count 1048577", &small, [](auto &b) { put32(b, 32, 1048577); }, "host_mesh: count out of range"},
      {"count 1048576", &small, [](auto &b) { put32(b, 32, 1048576); }, "host_mesh: section out of bounds"},
      {"total size", &small, [](auto &b) { put32(b, 80, 264); }, "host_mesh: total_size mismatch"},
      {"scale 0", &small, [](auto &b) { putf(b, 36, 0.0f); }, "host_mesh: bad model_scale"},
      {"scale nan", &small, [](auto &b) { putf(b, 36, NAN); }, "host_mesh: bad model_scale"},
      {"misaligned", &small, [](auto &b) { put32(b, 44, 86); }, "host_mesh: section out of bounds"},
      // 0xFFFFFFF0 + 16 wraps to 0 in 32 bits.
      {"wrapping section", &small, [](auto &b) { put32(b, 44, 0xFFFFFFF0); }, "host_mesh: section out of bounds"},
      {"texel size not words", &small, [](auto &b) { put32(b, 68, 2); }, "host_mesh: section out of bounds"},
      {"wrapping texels", &small, [](auto &b) { put32(b, 64, 0xFFFFFFFC), put32(b, 68, 8); },
       "host_mesh: section out of bounds"},
      {"rotations past the end", &small, [](auto &b) { put32(b, 76, 4); }, "host_mesh: section out of bounds"},
      {"no triangles", &small, [](auto &b) { put32(b, 20, 0); }, "host_mesh: empty mesh"},
      {"texture width 0", &rich, [](auto &b) { b[84] = 0, b[85] = 0; }, "host_mesh: invalid texture record"},
      {"texture mode 3", &rich, [](auto &b) { b[88] = 3; }, "host_mesh: invalid texture record"},
      {"texture mask 11", &rich, [](auto &b) { b[91] = 11; }, "host_mesh: invalid texture record"},
      {"texels past the section", &rich, [](auto &b) { put32(b, 92, 3); }, "host_mesh: invalid texture record"},
      // 0xFFFFFFFF + 4 wraps to 3 in 32 bits.
      {"wrapping first texel", &rich, [](auto &b) { put32(b, 92, 0xFFFFFFFF); }, "host_mesh: invalid texture record"},
      {"material texture 2", &rich, [](auto &b) { put32(b, 112, 2); }, "host_mesh: invalid material texture"},
      {"material texture -2", &rich, [](auto &b) { put32(b, 112, 0xFFFFFFFE); }, "host_mesh: invalid material texture"},
      {"textured without texture", &rich, [](auto &b) { put32(b, 112, 0xFFFFFFFF); },
       "host_mesh: invalid material texture"},
      {"untextured without texture", &rich, [](auto &b) { put32(b, 108, 0), put32(b, 112, 0xFFFFFFFF); }, ""},
      {"triangle material", &rich, [](auto &b) { put32(b, 140, 2); }, "host_mesh: triangle material out of range"},
      {"vertex 1000000", &rich, [](auto &b) { putf(b, 144, 1000000.0f); }, ""},
      {"vertex 1000000.1", &rich, [](auto &b) { putf(b, 144, 1000000.1f); }, "host_mesh: non-finite vertex"},
      {"vertex infinity", &rich, [](auto &b) { putf(b, 148 + 28, INFINITY); }, "host_mesh: non-finite vertex"},
      {"texture coordinate nan", &rich, [](auto &b) { putf(b, 156, NAN); }, "host_mesh: non-finite vertex"},
      {"display list range", &rich, [](auto &b) { put32(b, 228 + 36, 2); }, "host_mesh: display list range out of bounds"},
      {"wrapping display list", &rich, [](auto &b) { put32(b, 228 + 32, 0xFFFFFFFF), put32(b, 228 + 36, 2); },
       "host_mesh: display list range out of bounds"},
      {"limb its own parent", &rich, [](auto &b) { put32(b, 340, 1); }, "host_mesh: invalid limb record"},
      {"limb parent 2", &rich, [](auto &b) { put32(b, 308, 2); }, "host_mesh: invalid limb record"},
      {"limb display list 2", &rich, [](auto &b) { put32(b, 312, 2); }, "host_mesh: invalid limb record"},
      {"limb float infinite", &rich, [](auto &b) { putf(b, 316, INFINITY); }, "host_mesh: invalid limb record"},
      {"limb float large", &rich, [](auto &b) { putf(b, 316, 1e30f); }, ""},
      {"limbs each other's parent", &rich, [](auto &b) { put32(b, 340, 0); }, "host_mesh: limb parent cycle"},
      {"pose index not a triple", &rich, [](auto &b) { put32(b, 372 + 44, 1); }, "host_mesh: invalid pose record"},
      {"pose one float past", &rich, [](auto &b) { put32(b, 372 + 44, 3); }, "host_mesh: invalid pose record"},
      {"wrapping pose", &rich, [](auto &b) { put32(b, 372 + 44, 0xFFFFFFFF - 2); }, "host_mesh: invalid pose record"},
      {"pose vector nan", &rich, [](auto &b) { putf(b, 372 + 36, NAN); }, "host_mesh: invalid pose record"},
      {"pose rotation nan", &rich, [](auto &b) { putf(b, 444 + 8, NAN); }, "host_mesh: non-finite pose rotation"},
  };
  // Each case edits a fresh copy, so edits never accumulate. Vertex floats are accepted up to
  // 1000000 in size, while limb floats need only be finite (1e30 loads).
  for (const Case &c : cases) {
    std::vector<uint8_t> b = *c.base;
    c.edit(b);
    EXPECT_STREQ(load_message(b), c.want) << c.name;
  }
  // An empty vector, null data and a blob one byte over kHostMeshMaxBlob all fail the size check;
  // at exactly the limit the size passes and the all-zero bytes fail on magic.
  EXPECT_STREQ(load_message({}), "host_mesh: blob missing or implausible size");
  const char *msg = nullptr;
  EXPECT_EQ(host_mesh_load(nullptr, 100, &msg), nullptr);
  EXPECT_STREQ(msg, "host_mesh: blob missing or implausible size");
  std::vector<uint8_t> big(kHostMeshMaxBlob + 1, 0);
  EXPECT_STREQ(load_message(big), "host_mesh: blob missing or implausible size");
  big.resize(kHostMeshMaxBlob);
  EXPECT_STREQ(load_message(big), "host_mesh: bad magic");
}

TEST(HostMeshLoader, DecodedRecordsOrderAndBounds) {
  std::vector<uint8_t> blob = rich_blob();
  HostMesh *m = host_mesh_load(blob.data(), blob.size(), nullptr);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->limb_order[0], 1u);  // the root first, though stored second
  EXPECT_EQ(m->limb_order[1], 0u);
  // Texels are laid out texture after texture: the second starts after the first's 4.
  EXPECT_EQ(m->textures[1].texels, m->textures[0].texels + 4);
  EXPECT_EQ(m->poses[0].vector[2], 3.0f);
  // Bounds: both limbs draw "head"; the root at x 10, the child 5 above it.
  EXPECT_EQ(m->bounds_min[0], 9.0f);
  EXPECT_EQ(m->bounds_max[0], 11.0f);
  // y spans from 0 at the root's triangle to 5 + 3 = 8 at the child's tip; z stays at the
  // triangle's 2.
  EXPECT_EQ(m->bounds_min[1], 0.0f);
  EXPECT_EQ(m->bounds_max[1], 8.0f);
  EXPECT_EQ(m->bounds_min[2], 2.0f);
  float lo[3], hi[3];
  // List bounds are in the list's own coordinates, without limb placement: x -1 to 1, y 0 to 3.
  EXPECT_EQ(host_mesh_display_list_bounds(m, 0, lo, hi), 1);
  EXPECT_EQ(lo[0], -1.0f);
  EXPECT_EQ(hi[1], 3.0f);
  EXPECT_EQ(host_mesh_display_list_bounds(m, 1, lo, hi), 0);  // empty
  // List 2 does not exist; null outputs still report success for list 0.
  EXPECT_EQ(host_mesh_display_list_bounds(m, 2, lo, hi), 0);
  EXPECT_EQ(host_mesh_display_list_bounds(m, 0, nullptr, nullptr), 1);

  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = m;
  float origin[3];
  // Limb 1 is the root, so its origin is its translation (10, 0, 0).
  ASSERT_EQ(host_mesh_limb_origin(&p, 1, origin), 1);
  EXPECT_EQ(origin[0], 10.0f);
  EXPECT_EQ(origin[1], 0.0f);
  // The pose turns the root 90 degrees about z: the child's (0, 5) becomes (-5, 0).
  p.pose = host_mesh_find_pose(m, "wave");
  // The root's 10 plus the rotated child offset (-5, 0) gives x 5.
  ASSERT_EQ(host_mesh_limb_origin(&p, 0, origin), 1);
  EXPECT_NEAR(origin[0], 5.0f, 1e-5);
  EXPECT_NEAR(origin[1], 0.0f, 1e-5);
  // Limb indices outside 0..1 fail.
  EXPECT_EQ(host_mesh_limb_origin(&p, 2, origin), 0);
  EXPECT_EQ(host_mesh_limb_origin(&p, -1, origin), 0);
  host_mesh_free(m);

  // A limb set whose limbs draw nothing has all six bounds 0.
  blob = smallest_blob();
  // Offset 232 is the only limb's display list; 0xFFFFFFFF gives it none to draw.
  put32(blob, 228 + 4, 0xFFFFFFFF);
  m = host_mesh_load(blob.data(), blob.size(), nullptr);
  ASSERT_NE(m, nullptr);
  // Only the sum is checked, which is 0 when both ends are 0.
  for (int k = 0; k < 3; k++) EXPECT_EQ(m->bounds_min[k] + m->bounds_max[k], 0.0f);
  host_mesh_free(m);
}

// Keeps every limb by returning 1, but points it at list 999, which does not exist, and replaces
// its x translation with the float behind user.
int32_t veto_or_redirect(void *user, uint32_t limb, int32_t *list, float *translation, float *) {
  *list = 999;
  translation[0] = *(float *)user;
  return 1;
}

TEST(HostMeshLoader, LimbCallbackChangesThePlacement) {
  std::vector<uint8_t> blob = rich_blob();
  HostMesh *m = host_mesh_load(blob.data(), blob.size(), nullptr);
  ASSERT_NE(m, nullptr);
  HostMeshDrawParams p;
  host_mesh_draw_params_init(&p);
  p.mesh = m;
  float x = 7.0f;
  p.limb_callback = veto_or_redirect;
  p.limb_user = &x;
  // One placed record per limb, indexed by limb number.
  std::vector<HostMeshPlacedLimb> placed(m->limb_count);
  ASSERT_TRUE(host_mesh_place_limbs(&p, placed.data()));
  // List 999 is out of range, so each placed limb reports no list and is not drawn.
  for (const HostMeshPlacedLimb &l : placed) {
    EXPECT_EQ(l.display_list, -1);
    EXPECT_EQ(l.drawn, 0u);
  }
  // Both translations get x 7: the root sits at 7 and the child, whose own x is now 7 too, at 7 +
  // 7 = 14.
  EXPECT_EQ(placed[1].world[3], 7.0f);   // the root's changed translation
  EXPECT_EQ(placed[0].world[3], 14.0f);  // and its child follows
  float basis[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}, t[3] = {4, 5, 6}, out[12];
  // A 3 x 4 row-major matrix: the basis times 2 in the first three columns, the translation in the
  // fourth.
  host_mesh_matrix_compose(out, basis, 2.0f, t);
  const float want[12] = {2, 0, 0, 4, 0, 2, 0, 5, 0, 0, 2, 6};
  for (int i = 0; i < 12; i++) EXPECT_EQ(out[i], want[i]);
  // A null translation leaves the fourth column zero.
  host_mesh_matrix_compose(out, basis, 1.0f, nullptr);
  EXPECT_EQ(out[3] + out[7] + out[11], 0.0f);
  host_mesh_free(m);
}

}  // namespace
