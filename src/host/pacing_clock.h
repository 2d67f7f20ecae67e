// The pacing clock: two deadlines (simulation steps and presentations) and
// two rates, with pure functions around them. It never sleeps and never
// reads the time itself; the caller passes "now" in seconds.
#pragma once
#include <cstdint>

struct SnesHostClock {
  double next_simulation;
  double next_presentation;
  double simulation_rate;
  double presentation_rate;
  uint64_t simulation_steps;
  uint64_t presentations;
  uint64_t presentations_skipped;
};

void snes_host_clock_reset(SnesHostClock *clock, double now, double simulation_rate, double presentation_rate);
bool snes_host_clock_simulation_due(const SnesHostClock *clock, double now);
// `periods`: the length of the frame just run in nominal frame periods.
void snes_host_clock_simulation_done(SnesHostClock *clock, double now, bool catch_up, double periods);
bool snes_host_clock_presentation_due(const SnesHostClock *clock, double now);
void snes_host_clock_presentation_done(SnesHostClock *clock, double now);
// How far the current simulation period has run, 0..1.
double snes_host_clock_alpha(const SnesHostClock *clock, double now);
double snes_host_clock_next_deadline(const SnesHostClock *clock);

// Refresh-rate choices: 0, 60, 90, 120, 144, 165, 240 and 360 are valid.
bool snes_host_valid_fps(int rate);
double snes_host_presentation_hz(int requested, double fallback);
