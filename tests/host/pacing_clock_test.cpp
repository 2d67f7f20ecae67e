/*
 * Tests a host pacing clock through its plain functions, each case on a fresh clock that
 * snes_host_clock_reset sets up before the other calls. Reset repairs bad rates and places both
 * deadlines at the start time. The due checks compare a time against those deadlines, and the done
 * calls move the deadlines forward and count steps. Alpha and next_deadline only read the state,
 * and the last test covers the refresh-rate helpers.
 */
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "host/pacing_clock.h"

namespace {

constexpr double kHz = 60.098811862;
const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A rate that is zero, negative, infinite or NaN is replaced on its own: the simulation rate falls
// back to kHz and the presentation rate to 60. A good rate on the other side is kept, so {50, 0}
// gives 50 and 60.
TEST(PacingClock, ResetRepairsRatesAndClearsCounters) {
  struct Case {
    double sim, pres, want_sim, want_pres;
  };
  const Case cases[] = {
      {60.0, 120.0, 60.0, 120.0}, {0, 0, kHz, 60.0},     {-5, -1, kHz, 60.0},
      {kInf, kInf, kHz, 60.0},    {kNaN, kNaN, kHz, 60.0}, {50.0, 0, 50.0, 60.0},
  };
  for (const Case &c : cases) {
    SnesHostClock clk;
    // All three counters start at 9, so the zero sum below proves reset clears each of them.
    clk.simulation_steps = clk.presentations = clk.presentations_skipped = 9;
    snes_host_clock_reset(&clk, 3.5, c.sim, c.pres);
    EXPECT_EQ(clk.simulation_rate, c.want_sim) << c.sim;
    EXPECT_EQ(clk.presentation_rate, c.want_pres) << c.pres;
    EXPECT_EQ(clk.next_simulation, 3.5);
    EXPECT_EQ(clk.next_presentation, 3.5);
    EXPECT_EQ(clk.simulation_steps + clk.presentations + clk.presentations_skipped, 0u);
  }
}

TEST(PacingClock, SimulationDoneSchedulesTheNextStep) {
  struct Case {
    const char *what;
    double now;
    bool catch_up;
    double periods;
    double want_next;  // relative to the old deadline 10.0
  };
  // The period at 60 Hz; every expected deadline below is 10.0 or the late time plus whole periods
  // of it.
  const double p = 1.0 / 60.0;
  const Case cases[] = {
      {"on time", 10.0, false, 1.0, 10.0 + p},
      {"early", 9.99, false, 1.0, 10.0 + p},
      {"late, no catch-up: lost time dropped", 10.5, false, 1.0, 10.5 + p},
      {"late, catch-up: stays on the grid", 10.5, true, 1.0, 10.0 + p},
      {"two periods", 10.0, false, 2.0, 10.0 + 2 * p},
      {"exactly at the candidate", 10.0 + p, false, 1.0, 10.0 + p},
  };
  for (const Case &c : cases) {
    SnesHostClock clk;
    snes_host_clock_reset(&clk, 10.0, 60.0, 60.0);
    snes_host_clock_simulation_done(&clk, c.now, c.catch_up, c.periods);
    EXPECT_DOUBLE_EQ(clk.next_simulation, c.want_next) << c.what;
    EXPECT_EQ(clk.simulation_steps, 1u) << c.what;
  }
}

// At 0.505 the deadlines 0, 1/60, ..., 30/60 = 0.5 are all passed, so catch-up runs 31 steps. The
// 1000 cap only stops a clock that never catches up.
TEST(PacingClock, CatchUpRunsTheMissedStepsBackToBack) {
  SnesHostClock clk;
  snes_host_clock_reset(&clk, 0.0, 60.0, 60.0);
  double now = 0.505;
  int steps = 0;
  while (snes_host_clock_simulation_due(&clk, now) && steps < 1000) {
    snes_host_clock_simulation_done(&clk, now, true, 1.0);
    steps++;
  }
  EXPECT_EQ(steps, 31);  // the step due at 0 plus the 30 periods of the half second
  // Without catch-up the first step moves the deadline to 0.505 + 1/60, past now, so the loop runs
  // once.
  SnesHostClock lazy;
  snes_host_clock_reset(&lazy, 0.0, 60.0, 60.0);
  steps = 0;
  while (snes_host_clock_simulation_due(&lazy, now) && steps < 1000) {
    snes_host_clock_simulation_done(&lazy, now, false, 1.0);
    steps++;
  }
  EXPECT_EQ(steps, 1);
}

TEST(PacingClock, PresentationsStayOnTheirGrid) {
  struct Case {
    double late_periods;
    double want_advance;  // in periods
    uint64_t want_skipped;
  };
  // Lateness in 1/120 s periods: the deadline moves to the first grid point after it, and the
  // skipped count is the points passed over. For example 2.5 advances 3 periods and skips 2, and
  // 10.2 advances 11 and skips 10.
  const Case cases[] = {{0, 1, 0}, {-0.5, 1, 0}, {0.99, 1, 0}, {1.01, 2, 1}, {2.5, 3, 2}, {10.2, 11, 10}};
  for (const Case &c : cases) {
    SnesHostClock clk;
    snes_host_clock_reset(&clk, 1.0, 60.0, 120.0);
    const double period = 1.0 / 120.0;
    snes_host_clock_presentation_done(&clk, 1.0 + c.late_periods * period);
    EXPECT_NEAR(clk.next_presentation, 1.0 + c.want_advance * period, 1e-9) << c.late_periods;
    EXPECT_EQ(clk.presentations_skipped, c.want_skipped) << c.late_periods;
    EXPECT_EQ(clk.presentations, 1u);
  }
}

TEST(PacingClock, DueAlphaAndNextDeadline) {
  SnesHostClock clk;
  snes_host_clock_reset(&clk, 5.0, 50.0, 100.0);
  EXPECT_TRUE(snes_host_clock_simulation_due(&clk, 5.0));
  EXPECT_FALSE(snes_host_clock_simulation_due(&clk, 4.999));
  // A NaN time is never due.
  EXPECT_FALSE(snes_host_clock_simulation_due(&clk, kNaN));
  EXPECT_TRUE(snes_host_clock_presentation_due(&clk, 5.0));
  struct Case {
    double now, alpha;
  };
  // At 50 Hz one period is 0.02, so alpha rises from 0 at 4.98 through 0.5 at 4.99 to 1 at the
  // deadline 5.0, and stays in [0, 1] beyond.
  const Case alphas[] = {{5.0, 1.0}, {7.0, 1.0}, {4.98, 0.0}, {4.0, 0.0}, {4.99, 0.5}};
  for (const Case &c : alphas)
    EXPECT_NEAR(snes_host_clock_alpha(&clk, c.now), c.alpha, 1e-9) << c.now;

  clk.next_simulation = 2.0;
  clk.next_presentation = 3.0;
  EXPECT_EQ(snes_host_clock_next_deadline(&clk), 2.0);
  // The earlier deadline wins, and a NaN deadline is passed over in favour of the other.
  clk.next_simulation = kNaN;
  EXPECT_EQ(snes_host_clock_next_deadline(&clk), 3.0);
  clk.next_simulation = 4.0;
  clk.next_presentation = kNaN;
  EXPECT_EQ(snes_host_clock_next_deadline(&clk), 4.0);
}

TEST(PacingClock, RefreshRateChoices) {
  struct Valid {
    int rate;
    bool ok;
  };
  const Valid valid[] = {{0, true},   {60, true},  {90, true},  {120, true}, {144, true}, {165, true},
                         {240, true}, {360, true}, {30, false}, {75, false}, {-60, false}, {361, false}};
  for (const Valid &v : valid)
    EXPECT_EQ(snes_host_valid_fps(v.rate), v.ok) << v.rate;
  struct Hz {
    int requested;
    double fallback, want;
  };
  // A requested rate that snes_host_valid_fps accepts is used whatever the fallback is. An
  // unlisted one takes the fallback, with 500 giving 360 and 0.5 giving 60. Rate 0 keeps a
  // fallback of 59.94, and a non-finite fallback gives 60.
  const Hz hz[] = {{75, 500, 360},  {75, 0.5, 60},     {144, 0.5, 144}, {144, 500, 144},
                   {0, 59.94, 59.94}, {0, kInf, 60},   {0, kNaN, 60},   {360, 1, 360}};
  for (const Hz &h : hz)
    EXPECT_EQ(snes_host_presentation_hz(h.requested, h.fallback), h.want) << h.requested << " " << h.fallback;
}

}  // namespace
