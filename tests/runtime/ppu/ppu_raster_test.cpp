// The raster recorder: writes recorded by beam line while the guest runs,
// replayed line by line while the frame is drawn, live state put back after.
#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ppu_fixture.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/ppu/ppu_raster.h"
#include "runtime/snes/snes.h"

namespace {

class PpuRaster : public PpuFixture {
 protected:
  void SetUp() override {
    PpuFixture::SetUp();
    saved_snes = g_snes;
    saved_ppu = g_ppu;
    sys = Snes{};
    sys.ppu = ppu;
    g_snes = &sys;
    g_ppu = ppu;
    ppu_rasterReset();
  }
  void TearDown() override {
    ppu_rasterReset();
    g_snes = saved_snes;
    g_ppu = saved_ppu;
    PpuFixture::TearDown();
  }
  void at(int beam_line) { sys.v_pos = static_cast<uint16_t>(beam_line); }
  void boundary() {
    at(225);
    ppu_rasterFieldBoundary();
  }
  // Draws a frame the way the beam frame driver does; records BG1HOFS, TM and
  // INIDISP as each line is drawn, and the HDMAEN values started per line.
  struct Drawn {
    uint16_t hofs[225];
    uint8_t tm[225];
    uint8_t inidisp[225];
    uint16_t cgram[225][16];  // colours 0-15 as each line is drawn
    int hdmaen_line = -1;
    uint8_t hdmaen = 0;
  };
  // `hdma`, when given, runs after each line's replayed writes as the
  // driver's HDMA step does.
  Drawn draw(const std::function<void(int)> &hdma = {}) {
    Drawn d{};
    ppu_rasterRenderBegin(ppu);
    for (int j = 0; j < 224; j++) {
      ppu_rasterApplyLine(ppu, j);
      uint8_t v;
      if (ppu_rasterTakeHdmaen(&v) && d.hdmaen_line < 0) {
        d.hdmaen_line = j;
        d.hdmaen = v;
      }
      if (hdma) {
        g_ppu_wlog_src = kPpuSrcHdma;
        hdma(j);
        g_ppu_wlog_src = kPpuSrcCpu;
      }
      d.hofs[j + 1] = ppu->reg.bg_hofs[0];
      d.tm[j + 1] = ppu->reg.tm;
      d.inidisp[j + 1] = ppu->reg.inidisp;
      memcpy(d.cgram[j + 1], ppu->cgram, sizeof d.cgram[0]);
      ppu_runLine(ppu, j + 1);
    }
    ppu_rasterRenderEnd(ppu);
    return d;
  }
  void colour(uint8_t index, uint16_t value) {
    w(0x21, index);
    w(0x22, static_cast<uint8_t>(value));
    w(0x22, static_cast<uint8_t>(value >> 8));
  }
  // The lines (1-224) on which colour `index` is `value`, as [first, last].
  std::pair<int, int> shown(const Drawn &d, int index, uint16_t value) {
    int first = 0, last = 0;
    for (int l = 1; l <= 224; l++) {
      if (d.cgram[l][index] != value) continue;
      if (!first) first = l;
      last = l;
    }
    return {first, last};
  }
  Snes sys;
  Snes *saved_snes = nullptr;
  Ppu *saved_ppu = nullptr;
};

TEST_F(PpuRaster, FieldLinesStartAtVerticalBlank) {
  struct Case {
    int beam, field;
  } cases[] = {{225, 0}, {261, 36}, {0, 37}, {100, 137}, {224, 261}};
  for (const Case &c : cases) EXPECT_EQ(ppu_raster_field_line(c.beam), c.field) << c.beam;
  struct Reg {
    uint16_t address;
    bool recorded;
  } regs[] = {{0x2100, true},  {0x2104, false}, {0x2105, true},  {0x2114, true},  {0x2115, false},
              {0x2119, false}, {0x211A, true},  {0x2121, false}, {0x2122, false}, {0x2133, true},
              {0x2134, false}, {0x420C, true},  {0x420B, false}};
  for (const Reg &r : regs) EXPECT_EQ(ppu_raster_is_recorded(r.address), r.recorded) << std::hex << r.address;
}

TEST_F(PpuRaster, AWriteOnLine100TakesEffectFromLine101) {
  at(225);
  ppu_rasterBegin(ppu);
  at(230);  // vertical blank before the frame
  w16(0x0D, 5);
  at(100);
  w16(0x0D, 77);
  boundary();
  Drawn d = draw();
  EXPECT_EQ(d.hofs[1], 5);
  EXPECT_EQ(d.hofs[100], 5);
  EXPECT_EQ(d.hofs[101], 77);
  EXPECT_EQ(d.hofs[224], 77);
  EXPECT_EQ(ppu->reg.bg_hofs[0], 77);
}

TEST_F(PpuRaster, ReplayRestoresTheLiveRegistersAndOamPort) {
  at(225);
  ppu_rasterBegin(ppu);
  at(10);
  w(0x2C, 0x01);
  boundary();
  at(230);  // the guest has already begun the next field
  w(0x2C, 0x1F);
  w(0x02, 0x33);
  w(0x04, 0x44);  // OAM port mid-pair
  const uint8_t oam_address = ppu->oam_address, second = ppu->oam_second_access;
  Drawn d = draw();
  EXPECT_EQ(d.tm[1], 0x00);
  EXPECT_EQ(d.tm[12], 0x01);
  EXPECT_EQ(ppu->reg.tm, 0x1F);
  EXPECT_EQ(ppu->oam_address, oam_address);
  EXPECT_EQ(ppu->oam_second_access, second);
  EXPECT_EQ(ppu->oam_low_latch, 0x44);
}

TEST_F(PpuRaster, OverflowIsCountedAndTheLiveStateSurvivesTheReplay) {
  at(225);
  ppu_rasterBegin(ppu);
  boundary();
  at(230);
  for (int i = 0; i < kRasterFieldEntries; i++) w(0x2D, static_cast<uint8_t>(i));
  w(0x2C, 0x13);  // the 4097th write of the field: dropped from the recording
  EXPECT_EQ(ppu_raster_recording_field()->count, static_cast<uint32_t>(kRasterFieldEntries));
  EXPECT_EQ(ppu_raster_recording_field()->dropped, 1u);
  draw();
  EXPECT_EQ(ppu->reg.tm, 0x13);
  EXPECT_EQ(ppu->reg.ts, static_cast<uint8_t>(kRasterFieldEntries - 1));
}

TEST_F(PpuRaster, FirstFrameReplaysTheRecordingField) {
  w(0x2C, 0x02);
  at(20);
  ppu_rasterBegin(ppu);
  at(50);
  w(0x2C, 0x04);
  EXPECT_EQ(ppu_raster_completed_field(), nullptr);
  Drawn d = draw();
  EXPECT_EQ(d.tm[1], 0x02);
  EXPECT_EQ(d.tm[88], 0x04);  // field line 87 = beam line 50
  EXPECT_EQ(ppu->reg.tm, 0x04);
}

TEST_F(PpuRaster, OnlyTheSystemPpuOutsideReplayIsRecorded) {
  at(225);
  ppu_rasterBegin(ppu);
  at(5);
  Ppu *other = ppu_init();
  ppu_write(other, 0x2C, 1);
  ppu_free(other);
  g_ppu_wlog_src = kPpuSrcReplay;
  w(0x2C, 2);
  g_ppu_wlog_src = kPpuSrcDma;
  w(0x2C, 3);
  g_ppu_wlog_src = kPpuSrcCpu;
  w(0x18, 4);  // VRAM port: not recorded
  const RasterField *f = ppu_raster_recording_field();
  ASSERT_EQ(f->count, 1u);
  EXPECT_EQ(f->entries[0].address, 0x212C);
  EXPECT_EQ(f->entries[0].value, 3);
  EXPECT_EQ(f->entries[0].field_line, 42);
  ppu_rasterReset();
  w(0x2C, 5);
  EXPECT_FALSE(ppu_raster_armed());
}

TEST_F(PpuRaster, HdmaenIsHeldForTheDriver) {
  at(225);
  ppu_rasterBegin(ppu);
  at(30);
  ppu_rasterRecord(0x420C, 30, 0x0C);
  boundary();
  Drawn d = draw();
  EXPECT_EQ(d.hdmaen_line, 30);
  EXPECT_EQ(d.hdmaen, 0x0C);
}

// The replay tells the driver which HDMA channels were on when the replayed
// field began, whatever the guest wrote later.
TEST_F(PpuRaster, ReplayGivesTheHdmaenOfItsFieldStart) {
  g_corvane_last_hdmaen = 0x05;
  at(225);
  ppu_rasterBegin(ppu);
  g_corvane_last_hdmaen = 0x0C;
  boundary();
  uint8_t v = 0;
  EXPECT_EQ(ppu_rasterFieldHdmaen(&v), 0);  // not replaying
  ppu_rasterRenderBegin(ppu);
  EXPECT_EQ(ppu_rasterFieldHdmaen(&v), 1);
  EXPECT_EQ(v, 0x05);
  ppu_rasterRenderEnd(ppu);
  EXPECT_EQ(ppu_rasterFieldHdmaen(&v), 0);
  g_corvane_last_hdmaen = 0;
}

TEST_F(PpuRaster, IgnoreForcedBlankSkipsUploadStretches) {
  ppu->ws.ignore_forced_blank = 1;
  w(0x00, 0x80);  // the field starts in forced blank
  at(225);
  ppu_rasterBegin(ppu);
  at(20);
  w(0x00, 0x0F);
  at(40);
  ppu_rasterRecord(0x420C, 40, 0x01);  // HDMA started right before an upload...
  w(0x00, 0x80);                       // ...in forced blank...
  at(60);
  w(0x00, 0x0F);  // ...that ends here
  at(80);
  ppu_rasterRecord(0x420C, 80, 0x02);
  boundary();
  Drawn d = draw();
  EXPECT_EQ(d.inidisp[1] & 0x80, 0);   // drawn unblanked from the first line
  EXPECT_EQ(d.inidisp[50] & 0x80, 0);  // the upload stretch is skipped
  EXPECT_EQ(d.hdmaen_line, 80);
  EXPECT_EQ(d.hdmaen, 0x02);

  ppu->ws.ignore_forced_blank = 0;
  d = draw();
  EXPECT_EQ(d.inidisp[1] & 0x80, 0x80);
  EXPECT_EQ(d.inidisp[21] & 0x80, 0);
  EXPECT_EQ(d.inidisp[50] & 0x80, 0x80);
  EXPECT_EQ(d.hdmaen_line, 40);
}

TEST_F(PpuRaster, JsonDumpStaysInsideItsBuffer) {
  at(225);
  ppu_rasterBegin(ppu);
  at(3);
  w(0x2C, 0x11);
  w(0x2D, 0x22);
  std::string buf(4096, '\x7F');
  size_t n = ppu_rasterDebugDump(buf.data(), 4000);
  ASSERT_LT(n, 4000u);
  std::string json(buf.data(), n);
  EXPECT_EQ(json.rfind("{\"armed\":1,\"have_completed\":0,\"completed\":{\"count\":0,", 0), 0u) << json;
  EXPECT_NE(json.find("\"recording\":{\"count\":2,\"dropped\":0,\"base\":{\"inidisp\":\"0x00\""), std::string::npos);
  EXPECT_NE(json.find("\"entries\":[{\"l\":3,\"r\":\"0x212C\",\"v\":\"0x11\"},{\"l\":3,\"r\":\"0x212D\",\"v\":\"0x22\"}]}}"),
            std::string::npos)
      << json;

  for (size_t size : {1u, 20u, 100u, 300u, 700u}) {
    std::string small(size + 64, '\x7F');
    size_t m = ppu_rasterDebugDump(small.data(), size);
    EXPECT_LT(m, size);
    for (size_t i = size; i < small.size(); i++) ASSERT_EQ(small[i], '\x7F') << "overrun at size " << size;
  }
  for (int i = 0; i < 100; i++) w(0x2E, static_cast<uint8_t>(i));
  std::string part(400, '\x7F');
  size_t m = raster_dump_field(part.data(), 300, "recording", ppu_raster_recording_field());
  std::string field(part.data(), m);
  EXPECT_EQ(field.substr(field.size() - 2), "]}") << field;
}

// Colours the CPU changes on picture lines show from the line after, as the
// other registers do; those of the vertical blank are in place for the whole
// picture and leave nothing to replay.
TEST_F(PpuRaster, CgramWritesOnPictureLinesShowFromTheNextLine) {
  at(225);
  ppu_rasterBegin(ppu);
  at(230);
  colour(5, 0x1111);
  EXPECT_FALSE(ppu_raster_recording_cgram()->active);
  at(100);
  colour(5, 0x2222);
  at(150);
  colour(6, 0x3333);
  boundary();
  Drawn d = draw();
  EXPECT_EQ(shown(d, 5, 0x1111), std::make_pair(1, 100));
  EXPECT_EQ(shown(d, 5, 0x2222), std::make_pair(101, 224));
  EXPECT_EQ(shown(d, 6, 0x3333), std::make_pair(151, 224));
  EXPECT_EQ(ppu->cgram[5], 0x2222);
  EXPECT_EQ(ppu->cgram[6], 0x3333);

  // A field whose colours change only in the vertical blank logs nothing.
  at(240);
  colour(5, 0x4444);
  at(0);
  w(0x2C, 0x01);
  boundary();
  EXPECT_FALSE(ppu_raster_completed_cgram()->active);
  d = draw();
  EXPECT_EQ(shown(d, 5, 0x4444), std::make_pair(1, 224));
}

// The replay goes through the port: the low byte waits in the latch across
// lines, the address moves on after each colour and wraps past 255, and a
// $213B read moves the same address and flip-flop.
TEST_F(PpuRaster, CgramPortLatchAddressAndReadsReplayAsTheGuestUsedThem) {
  for (int i = 0; i < 16; i++) ppu->cgram[i] = 0x0100;
  ppu->cgram[255] = 0x0100;
  at(225);
  ppu_rasterBegin(ppu);
  at(50);
  w(0x21, 10);
  w(0x22, 0x34);  // low byte only
  at(60);
  w(0x22, 0x12);
  at(70);
  ppu_read(ppu, 0x3B);  // low, then high: entry 11 is passed over
  ppu_read(ppu, 0x3B);
  at(80);
  w(0x22, 0x78);
  w(0x22, 0x56);
  at(90);
  w(0x21, 255);
  w(0x22, 0xBC);
  w(0x22, 0x0A);
  w(0x22, 0xEF);
  w(0x22, 0x0D);  // wrapped to entry 0
  boundary();
  at(230);
  w(0x21, 3);  // the guest's port after the field: what the replay must leave
  w(0x22, 0x99);
  const uint8_t address = ppu->cgram_address, second = ppu->cgram_second_access, low = ppu->cgram_low_latch;
  Drawn d = draw();
  EXPECT_EQ(shown(d, 10, 0x1234), std::make_pair(61, 224));
  EXPECT_EQ(shown(d, 11, 0x0100), std::make_pair(1, 224));
  EXPECT_EQ(shown(d, 12, 0x5678), std::make_pair(81, 224));
  EXPECT_EQ(shown(d, 0, 0x0DEF), std::make_pair(91, 224));
  EXPECT_EQ(ppu->cgram[255], 0x0ABC);
  EXPECT_EQ(ppu->cgram_address, address);
  EXPECT_EQ(ppu->cgram_second_access, second);
  EXPECT_EQ(ppu->cgram_low_latch, low);
}

// HDMA's colour writes run inside the replay, between the guest's: after it
// CGRAM holds both in the console's order. Once the guest has used the port
// again after the field, only the live CGRAM has its writes, and it stays.
TEST_F(PpuRaster, CgramAfterTheReplayKeepsHdmaAndGuestWritesInOrder) {
  for (bool guest_again : {false, true}) {
    SCOPED_TRACE(guest_again);
    ppu_rasterReset();
    ppu->cgram[7] = ppu->cgram[8] = 0;
    at(225);
    ppu_rasterBegin(ppu);
    at(100);
    colour(8, 0x0808);  // before HDMA's write of line 120
    at(150);
    colour(7, 0x0707);  // after it
    boundary();
    if (guest_again) {
      at(226);
      colour(9, 0x0909);
    }
    Drawn d = draw([this](int j) {
      if (j != 120) return;
      colour(7, 0x7000);
      colour(8, 0x7800);
    });
    EXPECT_EQ(shown(d, 8, 0x7800), std::make_pair(121, 224));
    EXPECT_EQ(shown(d, 7, 0x0707), std::make_pair(151, 224));
    EXPECT_EQ(ppu->cgram[7], 0x0707);
    EXPECT_EQ(ppu->cgram[8], guest_again ? 0x0808 : 0x7800);
    if (guest_again) {
      EXPECT_EQ(ppu->cgram[9], 0x0909);
    }
  }
}

// A field with more port operations than its log holds is drawn with the
// live colours, and CGRAM stays as the guest left it.
TEST_F(PpuRaster, CgramLogOverflowDrawsTheLiveColours) {
  at(225);
  ppu_rasterBegin(ppu);
  at(10);
  w(0x21, 0);
  for (int i = 0; i < kRasterCgramOps; i++) w(0x22, static_cast<uint8_t>(i));
  EXPECT_EQ(ppu_raster_recording_cgram()->count, static_cast<uint32_t>(kRasterCgramOps));
  EXPECT_EQ(ppu_raster_recording_cgram()->dropped, 1u);
  std::vector<uint16_t> live(ppu->cgram, ppu->cgram + 256);
  boundary();
  Drawn d = draw();
  for (int l = 1; l <= 224; l++) ASSERT_EQ(memcmp(d.cgram[l], live.data(), sizeof d.cgram[l]), 0) << l;
  EXPECT_TRUE(std::equal(live.begin(), live.end(), ppu->cgram));
}

}  // namespace
