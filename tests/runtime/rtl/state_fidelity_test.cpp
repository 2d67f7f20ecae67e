// A state taken and given back is the machine as it was: run-ahead, rewind
// and save-state loads on every project cartridge, compared frame by frame
// with a plain run on the picture, WRAM, VRAM, CGRAM, OAM and the picture
// processor's registers and port latches. Also: a save-state file written
// before the port latches were stored still loads and runs on.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "runtime/cpu/interp_bridge.h"
#include "runtime/ppu/ppu.h"
#include "runtime/rtl/rewind.h"
#include "runtime/rtl/runahead.h"
#include "runtime/snes/snes.h"
#include "runtime/snes/superfx.h"
#include "session_fixture.h"

namespace {

// Every cartridge of tests/carts (the coprocessor firmware images are not
// cartridges, nor is the audio unit's upload program).
const char *const kNotCarts[] = {"apu_spc_upload"};
const char *const kCarts[] = {
    "core_joypad",   "core_math",      "core_wram_port",   "cpu_dispatch",   "cx4_run",
    "dma_hdma_stop",  "dma_transfer",   "dsp1_cmd",      "gsu_frames",     "gsu_plot",       "mod_text_row",
    "ppu_cgram_irq",  "ppu_cgram_irq_mode1", "ppu_cgram_irq_pseudo", "ppu_hdma_colours",
    "ppu_hdma_colours_hires", "ppu_hdma_colours_pseudo", "ppu_hdma_gradient",
    "ppu_hdma_palette", "ppu_hdma_split", "ppu_hires",     "ppu_interlace",  "ppu_mode0",        "ppu_mode1",      "ppu_mode2",
    "ppu_mode3",      "ppu_mode4",     "ppu_mode5",      "ppu_mode6",        "ppu_mode7",      "ppu_mosaic",
    "ppu_motion",     "ppu_port_stream", "ppu_sprites_a", "ppu_sprites_b",  "ppu_windows",    "ppu_ws_scroll",
    "sa1_msg",        "smoke",         "sys_apu",        "sys_bench",        "sys_brk",        "sys_emu",
    "sys_irq",        "sys_joypad",    "sys_nmi",        "sys_pad_colour",   "sys_stp",        "sys_wai",
};

uint32_t crc(const void *p, size_t n) { return crc32_compute(static_cast<const uint8_t *>(p), n); }

// The picture processor's registers and every latch of its ports: what the
// guest can observe or build on in a later frame.
uint32_t ppu_record_crc(const Ppu *p) {
  std::vector<uint8_t> b(reinterpret_cast<const uint8_t *>(&p->reg),
                         reinterpret_cast<const uint8_t *>(&p->reg) + sizeof(p->reg));
  auto add = [&b](auto v) {
    const uint8_t *q = reinterpret_cast<const uint8_t *>(&v);
    b.insert(b.end(), q, q + sizeof(v));
  };
  add(p->vram_address), add(p->vram_increment_on_high), add(p->vram_remap_mode), add(p->vram_increment);
  add(p->vram_read_latch), add(p->cgram_address), add(p->cgram_second_access), add(p->cgram_low_latch);
  add(p->oam_address), add(p->oam_high_table), add(p->oam_second_access), add(p->oam_low_latch);
  add(p->bg_offset_latch), add(p->bg_hofs_latch), add(p->mode7_latch), add(p->odd_frame);
  add(p->overscan), add(p->interlace), add(p->time_over), add(p->range_over);
  add(p->h_counter_latch), add(p->v_counter_latch), add(p->h_counter_second_read), add(p->v_counter_second_read);
  add(p->counters_latched);
  return crc(b.data(), b.size());
}

struct Digest {
  uint32_t picture, wram, vram, cgram, oam, ppu;
  // Everything but the picture: what a loaded state holds before it is drawn.
  bool same_machine(const Digest &o) const {
    return wram == o.wram && vram == o.vram && cgram == o.cgram && oam == o.oam && ppu == o.ppu;
  }
  bool operator==(const Digest &o) const { return picture == o.picture && same_machine(o); }
};

void PrintTo(const Digest &d, std::ostream *os) {
  *os << std::hex << "{picture " << d.picture << " wram " << d.wram << " vram " << d.vram << " cgram " << d.cgram
      << " oam " << d.oam << " ppu " << d.ppu << std::dec << "}";
}

Digest digest(CartSession &s) {
  const Ppu *p = g_snes->ppu;
  Digest d;
  d.picture = crc(s.session()->pixels, sizeof(s.session()->pixels));
  d.wram = crc(g_ram, sizeof(g_ram));
  d.vram = crc(p->vram, sizeof(p->vram));
  d.cgram = crc(p->cgram, sizeof(p->cgram));
  uint8_t oam[sizeof(p->oam) + sizeof(p->high_oam)];
  memcpy(oam, p->oam, sizeof(p->oam));
  memcpy(oam + sizeof(p->oam), p->high_oam, sizeof(p->high_oam));
  d.oam = crc(oam, sizeof(oam));
  d.ppu = ppu_record_crc(p);
  return d;
}

// The plain run: digests after each of `frames` frames, and (when asked) the
// save state after each of the first `saves` frames.
std::vector<Digest> plain_run(const std::string &cart, int frames, int saves = 0,
                              std::vector<std::vector<uint8_t>> *states = nullptr) {
  std::vector<Digest> out;
  CartSession s;
  if (!s.open(cart)) {
    ADD_FAILURE() << "cannot open " << cart;
    return out;
  }
  for (int f = 0; f < frames; f++) {
    s.run(1);
    out.push_back(digest(s));
    if (states && f < saves) states->push_back(machine_image());
  }
  return out;
}

std::string quiet(const std::function<void()> &fn) {
  testing::internal::CaptureStderr();
  fn();
  return testing::internal::GetCapturedStderr();
}

class StateFidelity : public testing::TestWithParam<const char *> {
 protected:
  void TearDown() override {
    quiet([] {
      snes_runahead_set_frames(0);
      snes_runahead_set_capture(nullptr, nullptr);
      snes_runahead_shutdown();
      snes_rewind_shutdown();
    });
  }
};

// With run-ahead n the picture of call k is the plain run's frame k + n and
// the machine after the call is the plain run's after frame k, every frame.
TEST_P(StateFidelity, RunAheadShowsFramesAheadAndKeepsTheRealMachine) {
  const std::string cart = GetParam();
  const int kCalls = 14;
  std::vector<Digest> plain = plain_run(cart, kCalls + 4);
  ASSERT_EQ(plain.size(), (size_t)kCalls + 4);
  for (int n : {1, 2, 4}) {
    SCOPED_TRACE("run-ahead " + std::to_string(n));
    CartSession s;
    ASSERT_TRUE(s.open(cart));
    quiet([n] { snes_runahead_set_frames(n); });
    for (int k = 0; k < kCalls; k++) {
      quiet([&s] { s.run(1); });
      Digest d = digest(s);
      EXPECT_TRUE(d.same_machine(plain[k])) << "call " << k << ": " << testing::PrintToString(d) << " vs "
                                            << testing::PrintToString(plain[k]);
      EXPECT_EQ(d.picture, plain[k + n].picture) << "call " << k;
    }
    quiet([] { snes_runahead_set_frames(0); });
  }
}

// Stepping back one snapshot gives the machine after the frame before, and
// the run goes on from there as the plain run did.
TEST_P(StateFidelity, RewindOneStepReturnsToTheFrameBefore) {
  const std::string cart = GetParam();
  const int kFrames = 24;
  std::vector<Digest> plain = plain_run(cart, kFrames);
  ASSERT_EQ(plain.size(), (size_t)kFrames);
  CartSession s;
  ASSERT_TRUE(s.open(cart));
  quiet([] {
    snes_rewind_shutdown();
    snes_rewind_set_defaults(true, 8, 1);
    snes_rewind_configure();
  });
  ASSERT_TRUE(snes_rewind_enabled());
  int done = 0;  // frames the machine has behind it
  for (int i = 0; done < kFrames; i++) {
    s.run(1);
    done++;
    EXPECT_EQ(digest(s), plain[done - 1]) << "frame " << done;
    quiet([] { snes_rewind_note_frame(); });
    if (i % 3 == 2) {
      ASSERT_TRUE(snes_rewind_open());
      snes_rewind_step(-1);
      quiet([] { snes_rewind_commit(); });
      done--;
      Digest d = digest(s);
      EXPECT_TRUE(d.same_machine(plain[done - 1])) << "rewound to frame " << done << ": " << testing::PrintToString(d)
                                                   << " vs " << testing::PrintToString(plain[done - 1]);
    }
  }
}

// A state saved after any of the first 20 frames and loaded into a machine
// that has run elsewhere continues exactly as the plain run, down to the
// bytes of the states taken on the way.
TEST_P(StateFidelity, SaveAndLoadAtEachOfTheFirstFramesContinuesThePlainRun) {
  const std::string cart = GetParam();
  const int kFrames = 26, kSaves = 20;
  std::vector<std::vector<uint8_t>> states;
  std::vector<Digest> plain = plain_run(cart, kFrames, kSaves, &states);
  ASSERT_EQ(states.size(), (size_t)kSaves);
  CartSession s;
  ASSERT_TRUE(s.open(cart));
  s.run(7);  // latches and memories now differ from every saved frame
  for (int f = 0; f < kSaves; f++) {
    SCOPED_TRACE("saved after frame " + std::to_string(f + 1));
    ASSERT_TRUE(RtlLoadSnapshotFromMemory(states[f].data(), states[f].size()));
    Digest d = digest(s);
    EXPECT_TRUE(d.same_machine(plain[f])) << testing::PrintToString(d) << " vs " << testing::PrintToString(plain[f]);
    for (int g = f + 1; g < std::min(kFrames, f + 7); g++) {
      s.run(1);
      EXPECT_EQ(digest(s), plain[g]) << "frame " << g + 1;
      // The whole machine, coprocessor clocks included, where the plain run
      // kept its state.
      if (g < kSaves) {
        EXPECT_TRUE(machine_image() == states[g]) << "state after frame " << g + 1;
      }
    }
  }
}

// Skipping an idle loop's closed cycles whole gives the machine stepping
// them gives: from one state, every frame's picture, memories, registers
// and sound, and the whole save state (clocks included) at the end.
TEST_P(StateFidelity, SkippedIdleCyclesGiveTheSteppedMachine) {
  const std::string cart = GetParam();
  const int kFrames = 40;
  CartSession s;
  ASSERT_TRUE(s.open(cart));
  s.run(2);
  const std::vector<uint8_t> start = machine_image();
  struct Run {
    std::vector<Digest> frames;
    std::vector<FrameRecord> sound;
    std::vector<uint8_t> state;
  } runs[2];
  for (int skip = 0; skip < 2; skip++) {
    interp_bridge_set_idle_skip(skip != 0);
    ASSERT_TRUE(RtlLoadSnapshotFromMemory(start.data(), start.size()));
    for (int f = 0; f < kFrames; f++) {
      runs[skip].sound.push_back(s.frame());
      runs[skip].frames.push_back(digest(s));
    }
    runs[skip].state = machine_image();
  }
  interp_bridge_set_idle_skip(true);
  for (int f = 0; f < kFrames; f++) {
    EXPECT_EQ(runs[1].frames[f], runs[0].frames[f]) << "frame " << f + 1;
    EXPECT_EQ(runs[1].sound[f], runs[0].sound[f]) << "frame " << f + 1;
  }
  EXPECT_TRUE(runs[1].state == runs[0].state);
}

INSTANTIATE_TEST_SUITE_P(Carts, StateFidelity, testing::ValuesIn(kCarts),
                         [](const testing::TestParamInfo<const char *> &info) { return std::string(info.param); });

// A coprocessor that nothing but the CPU's accesses can see (a SuperFX job
// with its interrupt masked, a GSU between jobs) is run when they come and
// at the frame's end instead of after every CPU instruction. Both give the
// same machine: every frame's picture, sound and whole save state (the
// GSU's clock and registers included), and the same GSU job start and stop
// times. gsu_frames runs each of its jobs (a span of plots; word stores and
// lines; filled shapes) with the interrupt masked and polls for the stop;
// with the interrupt unmasked the CPU takes it in the middle of its poll,
// so the GSU keeps in step while it runs (gsu_plot waits for it). The other
// boards always keep in step, and the switch must leave them alone.
struct BoardCase {
  const char *name, *cart;
  int gsu_job;  // gsu_frames' job (its configuration byte), or -1
  bool gsu_irq;  // gsu_frames with the interrupt at STOP unmasked
};

void PrintTo(const BoardCase &c, std::ostream *os) { *os << c.name; }

class BoardFidelity : public testing::TestWithParam<BoardCase> {};

TEST_P(BoardFidelity, LazyCoprocessorGivesTheLockstepMachine) {
  const BoardCase &c = GetParam();
  const int kFrames = 24;
  struct Run {
    std::vector<FrameRecord> frames;
    std::vector<std::vector<uint8_t>> states;
    std::vector<SuperFxJob> jobs;
  } runs[2];
  // The job log is the whole program's: a run's jobs are those it adds.
  std::vector<SuperFxJob> log(4096);
  auto logged = [&log] { return superfx_job_log(log.data(), (int)log.size()); };
  CartSession s;
  ASSERT_TRUE(s.open(c.cart, [&c](std::vector<uint8_t> &rom) {
    if (c.gsu_job < 0) return;
    rom[0x7FA1] = (uint8_t)c.gsu_job;
    rom[0x7FAC] = c.gsu_irq ? 0x00 : 0x80;
  }));
  s.run(1);
  const std::vector<uint8_t> start = machine_image();
  for (int lazy = 0; lazy < 2; lazy++) {
    interp_bridge_set_lazy_boards(lazy != 0);
    const int before = logged();
    ASSERT_TRUE(RtlLoadSnapshotFromMemory(start.data(), start.size()));
    for (int f = 0; f < kFrames; f++) {
      runs[lazy].frames.push_back(s.frame());
      runs[lazy].states.push_back(machine_image());
    }
    const int after = logged();
    ASSERT_LT(after, (int)log.size()) << "the job log is full";
    runs[lazy].jobs.assign(log.begin() + before, log.begin() + after);
  }
  interp_bridge_set_lazy_boards(true);
  for (int f = 0; f < kFrames; f++) {
    EXPECT_EQ(runs[1].frames[f], runs[0].frames[f]) << "frame " << f + 1;
    EXPECT_TRUE(runs[1].states[f] == runs[0].states[f]) << "save state after frame " << f + 1;
  }
  ASSERT_EQ(runs[1].jobs.size(), runs[0].jobs.size());
  if (c.gsu_job >= 0) {
    EXPECT_GE(runs[1].jobs.size(), (size_t)kFrames - 2) << "a job a frame";
  }
  if (c.gsu_irq) {
    EXPECT_GE(g_ram[0x1E] | g_ram[0x1F] << 8, kFrames - 2) << "an interrupt a job";
  }
  for (size_t i = 0; i < runs[0].jobs.size(); i++) {
    EXPECT_EQ(runs[1].jobs[i].start, runs[0].jobs[i].start) << "job " << i;
    EXPECT_EQ(runs[1].jobs[i].stop, runs[0].jobs[i].stop) << "job " << i;
  }
}

const BoardCase kBoardCases[] = {
    {"gsu_fill", "gsu_frames", 0, false},     {"gsu_lines", "gsu_frames", 1, false},
    {"gsu_polygons", "gsu_frames", 2, false}, {"gsu_fill_interrupt", "gsu_frames", 0, true},
    {"gsu_plot", "gsu_plot", -1, false},      {"cx4_run", "cx4_run", -1, false},
    {"dsp1_cmd", "dsp1_cmd", -1, false},      {"sa1_msg", "sa1_msg", -1, false},
};
INSTANTIATE_TEST_SUITE_P(Boards, BoardFidelity, testing::ValuesIn(kBoardCases),
                         [](const testing::TestParamInfo<BoardCase> &info) { return std::string(info.param.name); });

std::vector<uint8_t> gunzip(const std::string &path) {
  std::vector<uint8_t> out;
  gzFile f = gzopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t chunk[65536];
  int n;
  while ((n = gzread(f, chunk, sizeof(chunk))) > 0) out.insert(out.end(), chunk, chunk + n);
  gzclose(f);
  return out;
}

// The fixture is a save state that the code before the port latches wrote
// for ppu_hdma_split after 30 frames (a "PPU0" block of length 0x10460). It
// loads into a machine that ran elsewhere, and the picture and memories go
// on as in the plain run (the ports keep the latches they had, as such files
// always loaded). Saved again it takes the new layout and replays the same.
TEST(StateFidelityFiles, SaveStateFromBeforeThePortLatchesStillLoads) {
  const std::vector<uint8_t> old = gunzip(std::string(CORVANE_SOURCE_DIR) +
                                          "/tests/runtime/rtl/fixtures/ppu_hdma_split_frame30_before_port_latches.sav.gz");
  ASSERT_GT(old.size(), 8u);
  ASSERT_EQ(memcmp(old.data(), "SLTR", 4), 0);
  const std::vector<uint8_t> tag = {'P', 'P', 'U', '0', 0x60, 0x04, 0x01, 0x00};
  ASSERT_NE(std::search(old.begin(), old.end(), tag.begin(), tag.end()), old.end()) << "not the old layout";

  std::vector<Digest> plain = plain_run("ppu_hdma_split", 36);
  ASSERT_EQ(plain.size(), 36u);
  CartSession s;
  ASSERT_TRUE(s.open("ppu_hdma_split"));
  s.run(11);
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(old.data(), old.size()));
  EXPECT_EQ(digest(s).wram, plain[29].wram);
  EXPECT_EQ(digest(s).vram, plain[29].vram);
  EXPECT_EQ(digest(s).cgram, plain[29].cgram);
  const std::vector<uint8_t> resaved = machine_image();
  ASSERT_EQ(std::search(resaved.begin(), resaved.end(), tag.begin(), tag.end()), resaved.end());
  std::vector<Digest> after_old;
  for (int f = 30; f < 36; f++) {
    s.run(1);
    Digest d = digest(s);
    after_old.push_back(d);
    EXPECT_EQ(d.picture, plain[f].picture) << "frame " << f + 1;
    EXPECT_EQ(d.wram, plain[f].wram) << "frame " << f + 1;
    EXPECT_EQ(d.vram, plain[f].vram) << "frame " << f + 1;
    EXPECT_EQ(d.cgram, plain[f].cgram) << "frame " << f + 1;
    EXPECT_EQ(d.oam, plain[f].oam) << "frame " << f + 1;
  }
  ASSERT_TRUE(RtlLoadSnapshotFromMemory(resaved.data(), resaved.size()));
  for (int f = 30; f < 36; f++) {
    s.run(1);
    EXPECT_EQ(digest(s), after_old[f - 30]) << "frame " << f + 1 << " after the resave";
  }
}

TEST(StateFidelityCarts, EveryProjectCartridgeIsListed) {
  namespace fs = std::filesystem;
  std::vector<std::string> missing;
  for (const auto &e : fs::directory_iterator(CORVANE_CARTS_DIR)) {
    if (e.path().extension() != ".sfc") continue;
    const std::string name = e.path().stem().string();
    if (std::find_if(std::begin(kNotCarts), std::end(kNotCarts), [&](const char *c) { return name == c; }) !=
        std::end(kNotCarts))
      continue;
    if (std::find_if(std::begin(kCarts), std::end(kCarts), [&](const char *c) { return name == c; }) == std::end(kCarts))
      missing.push_back(name);
  }
  EXPECT_TRUE(missing.empty()) << "not compared: " << testing::PrintToString(missing);
}

}  // namespace
