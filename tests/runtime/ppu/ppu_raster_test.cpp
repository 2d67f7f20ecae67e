// The raster recorder: writes recorded by beam line while the guest runs,
// replayed line by line while the frame is drawn, live state put back after.
#include <cstring>
#include <string>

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
    int hdmaen_line = -1;
    uint8_t hdmaen = 0;
  };
  Drawn draw() {
    Drawn d{};
    ppu_rasterRenderBegin(ppu);
    for (int j = 0; j < 224; j++) {
      ppu_rasterApplyLine(ppu, j);
      uint8_t v;
      if (ppu_rasterTakeHdmaen(&v) && d.hdmaen_line < 0) {
        d.hdmaen_line = j;
        d.hdmaen = v;
      }
      d.hofs[j + 1] = ppu->reg.bg_hofs[0];
      d.tm[j + 1] = ppu->reg.tm;
      d.inidisp[j + 1] = ppu->reg.inidisp;
      ppu_runLine(ppu, j + 1);
    }
    ppu_rasterRenderEnd(ppu);
    return d;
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

}  // namespace
