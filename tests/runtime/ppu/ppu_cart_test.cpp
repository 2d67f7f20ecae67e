// The picture-processor test cartridges, run on the 65816 interpreter through
// the guest bus with the raster recorder armed, then drawn the way the beam
// frame driver draws a frame. The two renderers must draw the same picture,
// and it is compared with a golden image a person has checked (set
// CORVANE_UPDATE_GOLDEN=1 to write new ones). The background scenes that the
// plain model of ppu_reference.h covers are also checked against it line by
// line: that is how the Mode 2 golden (BG1's checker cut into columns that
// the offset table moves along a sine) and the mosaic golden were confirmed
// before they were written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "png_image.h"
#include "ppu_reference.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/cpu/interp816.h"
#include "runtime/ppu/ppu.h"
#include "runtime/ppu/ppu_bindings.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/ppu/ppu_render.h"
#include "runtime/snes/cart.h"
#include "runtime/snes/snes.h"
#include "runtime/test_carts.h"
#include "support/outside_data.h"

namespace {

struct CartRun {
  std::string verdict;
  uint16_t failing_check = 0;
  std::vector<uint32_t> tile_picture;
  std::vector<uint32_t> pixel_picture;
  std::vector<uint32_t> model_picture;  // when asked for
};

class CartMachine {
 public:
  CartMachine() {
    memset(g_ram, 0, sizeof(g_ram));
    cpu_state_init(&g_cpu, g_ram);
    snes_beam_hold(0);
    snes_set_raster_irq_beam_enabled(true);
    snes = snes_init(g_ram);
    g_snes = snes;
    g_ppu = snes ? snes->ppu : nullptr;
  }
  ~CartMachine() {
    ppu_rasterReset();
    snes_free(snes);
    g_snes = nullptr;
    g_ppu = nullptr;
    g_rom = nullptr;
  }
  Snes *snes = nullptr;
};

// Draws the last completed field with its raster replay.
std::vector<uint32_t> draw(Ppu *ppu, bool tile) {
  std::vector<uint32_t> pixels(256 * 224);
  EXPECT_TRUE(PpuBeginDrawing(ppu, pixels.data(), pixels.size() * 4, 1024, tile ? 1 : 0));
  ppu_rasterRenderBegin(ppu);
  for (int j = 0; j < 224; j++) {
    ppu_rasterApplyLine(ppu, j);
    uint8_t hdmaen;
    ppu_rasterTakeHdmaen(&hdmaen);
    ppu_runLine(ppu, j + 1);
  }
  ppu_rasterRenderEnd(ppu);
  return pixels;
}

CartRun run_cart(const std::string &name, bool model) {
  CartRun out;
  std::vector<uint8_t> image = read_test_cart(std::string(name) + ".sfc");
  if (image.empty()) {
    out.verdict = "missing";
    return out;
  }
  CartMachine m;
  if (!m.snes) return out;
  testing::internal::CaptureStdout();
  bool loaded = snes_loadRom(m.snes, image.data(), static_cast<int>(image.size()));
  testing::internal::GetCapturedStdout();
  if (!loaded) {
    out.verdict = "not loaded";
    return out;
  }
  snes_reset(m.snes, true);
  ppu_rasterReset();
  ppu_rasterBegin(g_ppu);
  Interp816 *cpu = interp816_init(
      nullptr, [](void *, uint32_t adr) { return cpu_read8(&g_cpu, static_cast<uint8_t>(adr >> 16), static_cast<uint16_t>(adr)); },
      [](void *, uint32_t adr, uint8_t val) { cpu_write8(&g_cpu, static_cast<uint8_t>(adr >> 16), static_cast<uint16_t>(adr), val); });
  interp816_reset(cpu);
  // Run until the verdict, then two more whole fields so that the completed
  // field holds a steady frame.
  const uint64_t limit = 40ull * kSnesClocksPerFrame;
  uint64_t clocks = 0;
  int boundaries = -1;
  uint16_t last_v = m.snes->v_pos;
  while (clocks < limit && boundaries < 2) {
    int cycles = interp816_runOpcode(cpu);
    uint32_t step = static_cast<uint32_t>(cycles > 0 ? cycles : 1) * 8;
    snes_advance_master_cycles(m.snes, step);
    g_cpu.master_clock = m.snes->master_clock;
    clocks += step;
    if (out.verdict.empty() && (!memcmp(g_ram, "PASS", 4) || !memcmp(g_ram, "FAIL", 4))) {
      out.verdict.assign(reinterpret_cast<const char *>(g_ram), 4);
      out.failing_check = static_cast<uint16_t>(g_ram[4] | g_ram[5] << 8);
      if (out.verdict == "FAIL") break;
      boundaries = 0;
    }
    if (boundaries >= 0 && last_v < 225 && m.snes->v_pos >= 225) boundaries++;
    last_v = m.snes->v_pos;
  }
  interp816_free(cpu);
  if (out.verdict == "PASS" && boundaries >= 2) {
    out.tile_picture = draw(g_ppu, true);
    out.pixel_picture = draw(g_ppu, false);
    // The scenes hold their registers for the whole frame, so the model
    // draws from the state the cartridge left.
    for (int y = 1; model && y <= 224; y++) {
      const std::vector<uint32_t> line = ppu_reference::line(*g_ppu, y);
      out.model_picture.insert(out.model_picture.end(), line.begin(), line.end());
    }
  }
  return out;
}

struct Scene {
  const char *name;
  bool reference;  // a background scene the plain model draws
};

class PpuCarts : public ::testing::TestWithParam<Scene> {};

TEST_P(PpuCarts, SceneMatchesItsGoldenPicture) {
  const Scene &scene = GetParam();
  CartRun run = run_cart(scene.name, scene.reference);
  if (run.verdict == "missing") PREREQUISITE_MISSING(scene.name << " not assembled (build the corvane_carts target)");
  ASSERT_EQ(run.verdict, "PASS") << scene.name << ": failing check " << run.failing_check;
  ASSERT_EQ(run.tile_picture.size(), 256u * 224u) << "no steady frame";
  int differ = 0;
  for (size_t i = 0; i < run.tile_picture.size(); i++) differ += run.tile_picture[i] != run.pixel_picture[i];
  EXPECT_EQ(differ, 0) << "tile and per-pixel renderers disagree on " << differ << " pixels";
  if (scene.reference) {
    ASSERT_EQ(run.model_picture.size(), run.tile_picture.size());
    int wrong = 0;
    for (size_t i = 0; i < run.model_picture.size(); i++) {
      if (run.model_picture[i] == run.tile_picture[i] && run.model_picture[i] == run.pixel_picture[i]) continue;
      if (!wrong++) ADD_FAILURE() << "line " << i / 256 + 1 << " x " << i % 256 << " differs from the model";
    }
    EXPECT_EQ(wrong, 0) << "pixels differing from the model";
  }
  const std::string golden = std::string(CORVANE_SOURCE_DIR) + "/tests/runtime/ppu/golden/" + scene.name + ".png";
  const char *update = getenv("CORVANE_UPDATE_GOLDEN");
  if (update && *update && *update != '0') {
    ASSERT_TRUE(png_image::write(golden, run.tile_picture, 256, 224)) << golden;
    return;
  }
  std::vector<uint32_t> want;
  int w = 0, h = 0;
  ASSERT_TRUE(png_image::read(golden, &want, &w, &h)) << "cannot read " << golden;
  ASSERT_EQ(w, 256);
  ASSERT_EQ(h, 224);
  differ = 0;
  for (size_t i = 0; i < want.size(); i++) differ += want[i] != run.tile_picture[i];
  if (differ) {
    std::string actual = std::string(CORVANE_CARTS_DIR) + "/" + scene.name + ".actual.png";
    png_image::write(actual, run.tile_picture, 256, 224);
    ADD_FAILURE() << differ << " pixels differ from " << golden << "; picture written to " << actual;
  }
}

INSTANTIATE_TEST_SUITE_P(Scenes, PpuCarts,
                         ::testing::Values(Scene{"ppu_mode0", false}, Scene{"ppu_mode1", false},
                                           Scene{"ppu_mode2", true}, Scene{"ppu_mode3", false},
                                           Scene{"ppu_mode4", false}, Scene{"ppu_mode5", false},
                                           Scene{"ppu_mode6", false}, Scene{"ppu_mode7", false},
                                           Scene{"ppu_mosaic", true}, Scene{"ppu_sprites_a", false},
                                           Scene{"ppu_sprites_b", false}, Scene{"ppu_windows", false}),
                         [](const testing::TestParamInfo<Scene> &info) { return std::string(info.param.name); });

}  // namespace
