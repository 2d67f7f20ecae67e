/*
 * Paces simulation and presentation separately, each from its own deadline in seconds. The loop
 * asks whether each is due, runs it, then reports done, which moves that deadline on. Alpha says
 * how far between two steps the present moment lies. The rate helpers turn a configured refresh
 * rate into a presentation rate.
 */
#include "host/pacing_clock.h"

#include <cmath>

#include "host/game_host_state.h"

void snes_host_clock_reset(SnesHostClock *clock, double now, double simulation_rate, double presentation_rate) {
  clock->next_simulation = now;
  clock->next_presentation = now;
  clock->simulation_rate =
      std::isfinite(simulation_rate) && simulation_rate > 0 ? simulation_rate : kDefaultSimulationHz;
  clock->presentation_rate = std::isfinite(presentation_rate) && presentation_rate > 0 ? presentation_rate : 60.0;
  clock->simulation_steps = 0;
  clock->presentations = 0;
  clock->presentations_skipped = 0;
}

bool snes_host_clock_simulation_due(const SnesHostClock *clock, double now) {
  // Comparisons with NaN are false, which is the answer wanted.
  return now >= clock->next_simulation;
}

void snes_host_clock_simulation_done(SnesHostClock *clock, double now, bool catch_up, double periods) {
  // Falling behind by more than one step without catch-up restarts the schedule from now, skipping
  // the missed steps: rate 60, next 1.000 and now 1.100 give next 1.1167.
  double candidate = clock->next_simulation + periods / clock->simulation_rate;
  if (catch_up || now <= candidate)
    clock->next_simulation = candidate;
  else
    clock->next_simulation = now + 1.0 / clock->simulation_rate;
  clock->simulation_steps++;
}

bool snes_host_clock_presentation_due(const SnesHostClock *clock, double now) {
  return now >= clock->next_presentation;
}

void snes_host_clock_presentation_done(SnesHostClock *clock, double now) {
  double period = 1.0 / clock->presentation_rate;
  double late = now - clock->next_presentation;
  if (!(late > 0))
    late = 0;
  // Whole missed periods are skipped, not replayed: period 1/60, next 1.000 and now 1.040 give
  // missed 2 and next 1.050.
  uint64_t missed = (uint64_t)std::floor(late / period);
  clock->next_presentation += (double)(missed + 1) * period;
  clock->presentations++;
  clock->presentations_skipped += missed;
}

double snes_host_clock_alpha(const SnesHostClock *clock, double now) {
  // Gives 0 one period before the next step and 1 at it. With rate 60, next 1.0 and now 0.99 it
  // gives 0.4, and NaN gives 0.
  double a = (now - clock->next_simulation) * clock->simulation_rate + 1.0;
  if (!(a > 0))
    return 0.0;
  return a > 1 ? 1.0 : a;
}

double snes_host_clock_next_deadline(const SnesHostClock *clock) {
  if (std::isnan(clock->next_simulation))
    return clock->next_presentation;
  if (std::isnan(clock->next_presentation))
    return clock->next_simulation;
  return clock->next_simulation < clock->next_presentation ? clock->next_simulation : clock->next_presentation;
}

static bool is_listed_rate(int rate) {
  switch (rate) {
    case 60: case 90: case 120: case 144: case 165: case 240: case 360: return true;
    default: return false;
  }
}

bool snes_host_valid_fps(int rate) {
  return rate == 0 || is_listed_rate(rate);
}

double snes_host_presentation_hz(int requested, double fallback) {
  // A requested rate off the list, 0 included, takes the fallback instead. The fallback is capped
  // at 360, and a non-finite one or one below 1 gives 60.
  if (is_listed_rate(requested))
    return (double)requested;
  if (!std::isfinite(fallback) || fallback < 1)
    return 60.0;
  return fallback > 360 ? 360.0 : fallback;
}
