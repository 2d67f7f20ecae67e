// The beam must end in the same state however its time is cut up: many
// short moves (the interpreter's one-instruction syncs) against one long
// move, across line ends, the HDMA clock (with HDMA running and without, when
// a move runs through it), the vertical blank's auto-read and IRQ points.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core_machine.h"
#include "runtime/snes/snes.h"

using core_test::Machine;

namespace {

struct BeamSetup {
  const char *what;
  bool events;
  bool auto_joy;
  bool h_irq, v_irq;
  uint16_t htime, vtime;
  bool hdma;  // channel 0 writes a byte a line to WMDATA (Machine::start_wmdata_hdma)
};

std::vector<uint8_t> run(const BeamSetup &c, uint32_t step, uint32_t total) {
  Machine m;
  Snes *s = m.snes;
  m.at(223, 700);
  s->auto_joy_enabled = c.auto_joy;
  s->h_irq_enabled = c.h_irq;
  s->v_irq_enabled = c.v_irq;
  s->htime = c.htime;
  s->vtime = c.vtime;
  s->auto_joy_timer = 3;
  if (c.hdma) m.start_wmdata_hdma();
  uint32_t done = 0;
  while (done < total) {
    uint32_t want = total - done < step ? total - done : step;
    uint32_t got = snes_advance_beam(s, want, c.events);
    EXPECT_LE(got, want);
    if (got == 0) break;
    done += got;
  }
  EXPECT_EQ(done, total) << c.what << " step " << step;
  const uint8_t *block = reinterpret_cast<const uint8_t *>(&s->h_pos);
  std::vector<uint8_t> state(block, block + 96);
  // Where the HDMA writes went.
  const uint8_t *port = reinterpret_cast<const uint8_t *>(&s->wram_port);
  state.insert(state.end(), port, port + sizeof s->wram_port);
  state.insert(state.end(), g_ram + 0x10000, g_ram + 0x10000 + 1024);
  return state;
}

TEST(SnesBeamSteps, ShortMovesEndWhereOneLongMoveEnds) {
  const BeamSetup setups[] = {
      {"events, no IRQ", true, false, false, false, 0, 0, false},
      {"no events", false, true, true, true, 10, 5, false},
      {"auto-read", true, true, false, false, 0, 0, false},
      {"V-IRQ", true, false, false, true, 0, 230, false},
      {"H-IRQ every line", true, true, true, false, 200, 0, false},
      {"H+V IRQ", true, false, true, true, 100, 2, false},
      {"H+V IRQ point already behind the beam", true, false, true, true, 100, 223, false},
      {"HDMA", true, false, false, false, 0, 0, true},
      {"HDMA and an H-IRQ before its point", true, true, true, false, 900, 0, true},
      {"H-IRQ after the HDMA point, no HDMA", true, false, true, false, 1200, 0, false},
  };
  const uint32_t total = 2 * kSnesClocksPerFrame + 12345;
  for (const BeamSetup &c : setups) {
    std::vector<uint8_t> whole = run(c, total, total);
    if (c.vtime == 223) {  // the late point is counted once
      Snes probe{};
      memcpy(&probe.h_pos, whole.data(), 96);
      EXPECT_EQ(probe.irq_late_line, 223);
    }
    for (uint32_t step : {1u, 6u, 14u, 47u, 340u, 1363u}) {
      EXPECT_EQ(run(c, step, total), whole) << c.what << " step " << step;
    }
  }
}

// The beam may stay behind (one later move, position only) up to the HDMA
// point of a visible line only while that point does something.
TEST(SnesBeamSteps, QuietStretchRunsThroughTheHdmaPointOnlyWithoutHdma) {
  Machine m;
  Snes *s = m.snes;
  m.at(10, 100);
  EXPECT_EQ(snes_quiet_until(s) - s->master_clock, kSnesClocksPerLine - 100 - 1u);
  m.start_wmdata_hdma();
  EXPECT_EQ(snes_quiet_until(s) - s->master_clock, kSnesHdmaClock - 100 - 1u);
  snes_set_hdma_beam_enabled(s, false);
  EXPECT_EQ(snes_quiet_until(s) - s->master_clock, kSnesClocksPerLine - 100 - 1u);
  snes_set_hdma_beam_enabled(s, true);
  m.at(230, 100);  // no HDMA point in the vertical blank
  EXPECT_EQ(snes_quiet_until(s) - s->master_clock, kSnesClocksPerLine - 100 - 1u);
}

}  // namespace
