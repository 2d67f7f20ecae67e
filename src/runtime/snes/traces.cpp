/*
 * Records the audio pipeline's activity into one static record of fixed rings and counters: PCM
 * frames, general events, port events and once-a-second snapshots. Reporting hooks called from the
 * producer, consumer and port paths append to each ring at a running total masked by the ring's
 * size, so every ring must be a power of two long and overwrites its oldest entry. The readers
 * take the APU lock and copy a window by absolute index, or write the PCM ring out as a WAV file.
 * Statistics lines go to stderr or to a file chosen by a switch, decided on the first snapshot.
 * audio_trace_reset closes that file and zeroes the whole record; the PPU/DMA recorder entry
 * points all answer as an empty recorder.
 */
#include "runtime/snes/traces.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/platform_time.h"
#include "platform/switches.h"
#include "runtime/snes/audio_lock.h"
#include "runtime/snes/snes.h"

// [SECTION] State

namespace {

// kStatsUnsettled is the zero value, so a fresh or reset record has not yet read the switch.
enum StatsOutput { kStatsUnsettled, kStatsOff, kStatsOpen };

// Every field's zero value is its starting state, because audio_trace_reset clears the record with
// memset.
struct AudioTraceState {
  AudioTraceStats stats;
  int16_t pcm[kAudioTracePcmFrames][2];
  AudioTraceEvent events[kAudioTraceEvents];
  AudioPortEvent port_events[kAudioTracePortEvents];
  uint64_t port_events_total;
  AudioTraceSnap snaps[kAudioTraceSnaps];
  int producer;
  AudioTraceBeamProbe beam_probe;
  bool drop_open;
  uint64_t drop_event;               // event index of the open drop run
  bool cpu_pending[4];               // applied nonzero value not yet read by the SPC700
  bool spc_fresh[4];                 // applied since the SPC700 last read the port
  uint8_t spc_last_read[4];
  bool cpu_fresh[4];                 // written by the SPC700 since the CPU last read
  uint8_t cpu_last_read[4];
  uint8_t spc_last_written[4];
  // The largest frame count seen in one consume call; audio_trace_consume_quantum raises it to a
  // floor.
  uint32_t largest_consume;
  uint64_t last_snap_ms;
  bool snap_taken;
  StatsOutput stats_output;
  FILE *stats_file;
  bool stats_header_written;
};

}  // namespace

// Zero-initialised storage: the rings are fixed arrays, so reporting never
// allocates and every thread sees the same record from the start.
static AudioTraceState s_trace;

static inline AudioTraceState &T() { return s_trace; }

// [SECTION] Clocks

uint64_t audio_trace_wall_ms(void) { return platform_monotonic_ns() / 1000000u; }
uint64_t audio_trace_wall_ns(void) { return platform_monotonic_ns(); }

// [SECTION] Reporting

static AudioTraceEvent *log_event(uint8_t kind, uint32_t value, uint8_t port, uint8_t byte) {
  // events_logged counts every event ever logged and the slot is that count masked. If the ring
  // held 1024 entries, event 1030 would overwrite slot 6.
  AudioTraceState &t = T();
  uint64_t idx = t.stats.events_logged++;
  AudioTraceEvent *e = &t.events[idx & (kAudioTraceEvents - 1)];
  // Stamping with samples_produced ties the event to a position in the PCM ring.
  e->sample = t.stats.samples_produced;
  e->value = value;
  e->kind = kind;
  e->port_or_reg = port;
  e->byte_value = byte;
  e->producer = (uint8_t)t.producer;
  return e;
}

static void log_port_event(uint8_t kind, uint8_t port, uint8_t value) {
  AudioTraceState &t = T();
  uint32_t frame = snes_frame_counter;
  log_event(kind, frame, port, value);
  AudioPortEvent *p = &t.port_events[t.port_events_total++ & (kAudioTracePortEvents - 1)];
  p->sample = t.stats.samples_produced;
  p->frame = frame;
  // Scanline and hclock stay 0 unless a beam probe has been set.
  p->scanline = 0;
  p->hclock = 0;
  if (t.beam_probe) t.beam_probe(&p->scanline, &p->hclock);
  p->kind = kind;
  p->port = port;
  p->value = value;
  p->zero = 0;
}

// With the run closed, the next dropped sample opens a new run instead of extending this one.
static void close_drop_run() { T().drop_open = false; }

static void settle_stats_output() {
  AudioTraceState &t = T();
  if (t.stats_output != kStatsUnsettled) return;
  const char *v = switch_get(Switch::CORVANE_AUDIO_STATS);
  // An unset or empty switch, or "0", turns output off; "1" selects stderr; any other value is a
  // path opened for appending. A failed fopen also turns output off, and it is not retried until a
  // reset.
  if (!v || !*v || strcmp(v, "0") == 0) {
    t.stats_output = kStatsOff;
  } else if (strcmp(v, "1") == 0) {
    t.stats_file = stderr;
    t.stats_output = kStatsOpen;
  } else {
    t.stats_file = fopen(v, "a");
    t.stats_output = t.stats_file ? kStatsOpen : kStatsOff;
  }
}

static void take_snapshot(uint64_t now) {
  AudioTraceState &t = T();
  AudioTraceSnap *s = &t.snaps[t.stats.snaps_taken++ & (kAudioTraceSnaps - 1)];
  s->wall_ms = now;
  s->produced = t.stats.samples_produced;
  s->dropped = t.stats.samples_dropped;
  s->consumed = t.stats.frames_consumed;
  s->occupancy = t.stats.last_occupancy;
  // last_snap_ms feeds the one-second gate in audio_trace_on_sample.
  t.last_snap_ms = now;
  t.snap_taken = true;
  settle_stats_output();
  if (t.stats_output != kStatsOpen) return;
  // The header is written once until a reset clears the flag.
  if (!t.stats_header_written) {
    fputs("# ms produced consumed dropped dropped_audible drop_runs underflows consume_calls "
          "occupancy hiwater prod_cpu prod_audio missing_frames priming\n",
          t.stats_file);
    t.stats_header_written = true;
  }
  const AudioTraceStats &st = t.stats;
  fprintf(t.stats_file, "%llu %llu %llu %llu %llu %llu %llu %llu %u %u %llu %llu %llu %llu\n",
          (unsigned long long)now, (unsigned long long)st.samples_produced,
          (unsigned long long)st.frames_consumed, (unsigned long long)st.samples_dropped,
          (unsigned long long)st.dropped_audible, (unsigned long long)st.drop_runs,
          (unsigned long long)st.output_underflows, (unsigned long long)st.consume_calls,
          st.last_occupancy, st.occupancy_hiwater,
          (unsigned long long)st.samples_producer_cpu,
          (unsigned long long)st.samples_producer_audio, (unsigned long long)st.missing_frames,
          (unsigned long long)st.priming_requests);
  // Flushing each line keeps the file complete up to the last snapshot even if the process ends
  // abruptly.
  fflush(t.stats_file);
}

void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy) {
  AudioTraceState &t = T();
  AudioTraceStats &st = t.stats;
  // The slot is taken before samples_produced is incremented, so sample N lands at N masked, the
  // same index audio_trace_dump_wav reads back.
  int16_t *frame = t.pcm[st.samples_produced & (kAudioTracePcmFrames - 1)];
  frame[0] = left;
  frame[1] = right;
  if (dropped) {
    // A new run starts when none is open, or when more than a ring's worth of events has been
    // logged since the run began, because its event slot then holds a newer event. Otherwise that
    // event's value, which starts at 1, counts the run's length.
    if (!t.drop_open || st.events_logged - t.drop_event > kAudioTraceEvents) {
      t.drop_event = st.events_logged;
      log_event(kAudioEvDropRun, 1, 0, 0);
      t.drop_open = true;
      st.drop_runs++;
    } else {
      t.events[t.drop_event & (kAudioTraceEvents - 1)].value++;
    }
    st.samples_dropped++;
    // Only drops louder than 256 in either channel count as audible: (-300, 10) counts, (256,
    // -256) does not.
    if (left < -256 || left > 256 || right < -256 || right > 256) st.dropped_audible++;
  } else {
    close_drop_run();
  }
  st.samples_produced++;
  // Tag 1 counts as the CPU producer and tag 2 as the audio producer; any other tag shows only in
  // the total.
  if (t.producer == 1) st.samples_producer_cpu++;
  else if (t.producer == 2) st.samples_producer_audio++;
  if (occupancy > st.occupancy_hiwater) st.occupancy_hiwater = occupancy;
  st.last_occupancy = occupancy;
  // The once-a-second snapshot asks the clock once per 32 samples (a
  // millisecond of sound), not for every sample.
  if (!t.snap_taken) {
    take_snapshot(audio_trace_wall_ms());
  } else if ((st.samples_produced & 31) == 0) {
    uint64_t now = audio_trace_wall_ms();
    // The snapshot is taken once 1000 ms have passed, checked only on every 32nd sample.
    if (now - t.last_snap_ms >= 1000) take_snapshot(now);
  }
}

void audio_trace_on_consume(uint64_t, uint32_t frames, uint32_t occupancy) {
  AudioTraceState &t = T();
  // A consume event carries the occupancy as its value. Consumes and register writes both close a
  // drop run, so drops on either side of them count as separate runs.
  log_event(kAudioEvConsume, occupancy, 0, 0);
  t.stats.frames_consumed += frames;
  t.stats.consume_calls++;
  if (frames > t.largest_consume) t.largest_consume = frames;
  t.stats.last_occupancy = occupancy;
  close_drop_run();
}

void audio_trace_on_reg_write(uint8_t reg, uint8_t value) {
  AudioTraceState &t = T();
  log_event(kAudioEvRegWrite, 0, reg, value);
  t.stats.dsp_reg_writes++;
  // Key-on writes are counted only for register 0x4C with a nonzero value.
  if (reg == 0x4C && value != 0) t.stats.key_on_writes++;
  close_drop_run();
}

void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value) {
  T().stats.cpu_port_writes++;
  log_port_event(kAudioEvCpuPortWrite, port, value);
}

void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value) {
  AudioTraceState &t = T();
  // Masking maps any port number onto the four per-port slots.
  int p = port & 3;
  // An overwrite is an apply that arrives while an earlier nonzero value is still unread. A zero
  // value marks the port fresh but not pending.
  if (t.cpu_pending[p]) t.stats.port_overwrites[p]++;
  if (value != 0) t.cpu_pending[p] = true;
  t.spc_fresh[p] = true;
  log_port_event(kAudioEvCpuPortApply, port, value);
}

void audio_trace_on_spc_port_read(uint8_t port, uint8_t value) {
  AudioTraceState &t = T();
  int p = port & 3;
  t.cpu_pending[p] = false;
  t.stats.spc_port_reads++;
  // Unchanged repeat reads are counted but not logged, so polling loops do not flood the port
  // ring.
  if (t.spc_fresh[p] || t.spc_last_read[p] != value) {
    t.stats.spc_port_reads_new++;
    log_port_event(kAudioEvSpcPortRead, port, value);
  }
  t.spc_fresh[p] = false;
  t.spc_last_read[p] = value;
}

void audio_trace_on_spc_port_reads(uint8_t port, uint8_t value, uint64_t count) {
  if (!count) return;
  // After the first read the port is neither fresh nor changed: the others
  // only count.
  audio_trace_on_spc_port_read(port, value);
  // Subtracting one avoids counting the first read twice: with count 5, the call adds 1 and this
  // line adds 4.
  T().stats.spc_port_reads += count - 1;
}

void audio_trace_on_spc_port_write(uint8_t port, uint8_t value) {
  AudioTraceState &t = T();
  int p = port & 3;
  t.stats.spc_port_writes++;
  t.cpu_fresh[p] = true;
  // Writes are logged only on a change, but cpu_fresh is set on every write, so the CPU's next
  // read is logged even when the value is the same.
  if (t.spc_last_written[p] != value)
    log_port_event(kAudioEvSpcPortWrite, port, value);
  t.spc_last_written[p] = value;
}

void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value) {
  AudioTraceState &t = T();
  int p = port & 3;
  if (t.cpu_fresh[p] || t.cpu_last_read[p] != value) {
    t.stats.cpu_port_reads_new++;
    log_port_event(kAudioEvCpuPortRead, port, value);
  }
  t.cpu_fresh[p] = false;
  t.cpu_last_read[p] = value;
}

void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t missing_frames) {
  AudioTraceStats &st = T().stats;
  st.output_underflows++;
  st.missing_frames += missing_frames;
  st.last_occupancy = occupancy;
}

void audio_trace_on_output_priming(uint32_t occupancy) {
  AudioTraceStats &st = T().stats;
  st.priming_requests++;
  st.last_occupancy = occupancy;
}

void audio_trace_on_fast_forward_discard(uint32_t frames, uint32_t frames_left) {
  AudioTraceStats &st = T().stats;
  st.frames_ff_discarded += frames;
  st.last_occupancy = frames_left;
}

void audio_trace_on_pace(int alive, uint64_t boost) {
  AudioTraceStats &st = T().stats;
  st.pace_reports++;
  st.last_consumer_alive = alive;
  st.stall_boost_total += boost;
}

void audio_trace_on_guest_sync(int frame_boundary, uint64_t apu_cycles) {
  AudioTraceStats &st = T().stats;
  // APU cycles are split by whether the sync happened at a frame boundary.
  if (frame_boundary) st.apu_cycles_frame_sync += apu_cycles;
  else st.apu_cycles_port_sync += apu_cycles;
}

void audio_trace_set_producer(int tag) { T().producer = tag; }
void audio_trace_set_beam_probe(AudioTraceBeamProbe probe) { T().beam_probe = probe; }

// note_div bumps the count, adds the energy to the sum, keeps the largest magnitude and returns
// the running sum.
static double note_div(uint64_t *count, double *sum, double *max, double energy, double mag) {
  (*count)++;
  *sum += energy;
  if (mag > *max) *max = mag;
  return *sum;
}

static inline double absd(double x) { return x < 0 ? -x : x; }

double audio_trace_on_shadow_div(double a, double b) {
  AudioTraceStats &st = T().stats;
  // The energy is the mean of both squares: a=3 and b=-4 give 12.5, with a magnitude of 4.
  double mag = absd(a) > absd(b) ? absd(a) : absd(b);
  return note_div(&st.shadow_div_count, &st.shadow_div_sum, &st.shadow_div_max,
                  (a * a + b * b) / 2, mag);
}

double audio_trace_on_faithful_div(double x) {
  AudioTraceStats &st = T().stats;
  return note_div(&st.faithful_div_count, &st.faithful_div_sum, &st.faithful_div_max, x * x,
                  absd(x));
}

double audio_trace_on_echo_div(double x) {
  AudioTraceStats &st = T().stats;
  return note_div(&st.echo_div_count, &st.echo_div_sum, &st.echo_div_max, x * x, absd(x));
}

uint32_t audio_trace_on_brr_compare(int16_t sample, uint8_t b0, uint8_t b1, int32_t expected,
                                    uint32_t actual, int32_t extra0, int32_t extra1) {
  AudioTraceStats &st = T().stats;
  // The difference is scaled by 32768 after actual is reinterpreted as signed. Expected 100 with
  // actual 0xFFFFFF9C (-100) gives 200/32768.
  double diff = ((double)expected - (double)(int32_t)actual) / 32768.0;
  st.brr_compare_count++;
  st.brr_diff_sum += diff * diff;
  if (absd(diff) > st.brr_diff_max) st.brr_diff_max = absd(diff);
  // Only the first nonzero mismatch is kept in detail; later ones reach only the sum and the
  // maximum. actual is returned unchanged, so a caller can wrap the expression.
  if (diff != 0 && !st.brr_first_mismatch) {
    st.brr_first_mismatch = 1;
    st.brr_mm_sample = sample;
    st.brr_mm_b0 = b0;
    st.brr_mm_b1 = b1;
    st.brr_mm_expected = expected;
    st.brr_mm_actual = actual;
    st.brr_mm_extra0 = extra0;
    st.brr_mm_extra1 = extra1;
  }
  return actual;
}

// [SECTION] Reading

uint32_t audio_trace_consume_quantum(void) {
  uint32_t q = T().largest_consume;
  // The result is never below 534: a largest consume of 400 gives 534, while 800 gives 800.
  return q < 534 ? 534 : q;
}

void audio_trace_sample_clocks(uint64_t *out_produced, uint64_t *out_consumed) {
  // Both counters are read under one lock hold, so they come from the same moment.
  RtlApuLock();
  if (out_produced) *out_produced = T().stats.samples_produced;
  if (out_consumed) *out_consumed = T().stats.frames_consumed;
  RtlApuUnlock();
}

void audio_trace_get_stats(AudioTraceStats *dst) {
  if (!dst) return;
  RtlApuLock();
  *dst = T().stats;
  RtlApuUnlock();
}

// Copies entries [max(first, oldest), min(total, first + max)) of a ring.
template <typename Rec>
static uint32_t copy_ring(const Rec *ring, uint64_t ring_size, uint64_t total, uint64_t first,
                          uint32_t max, Rec *dst, uint64_t *out_oldest) {
  // oldest is the first index still held. With a ring of 256 and a total of 1000, oldest is 744;
  // first=700 and max=100 then copy indices 744 to 843.
  uint64_t oldest = total > ring_size ? total - ring_size : 0;
  if (out_oldest) *out_oldest = oldest;
  uint64_t i = first > oldest ? first : oldest;
  uint32_t n = 0;
  // With a null dst the caller still learns oldest, and nothing is copied.
  if (!dst) return 0;
  for (; i < total && n < max; i++, n++) dst[n] = ring[i & (ring_size - 1)];
  return n;
}

uint32_t audio_trace_copy_events(uint64_t first, uint32_t max, AudioTraceEvent *dst,
                                 uint64_t *out_oldest) {
  RtlApuLock();
  AudioTraceState &t = T();
  uint32_t n = copy_ring(t.events, kAudioTraceEvents, t.stats.events_logged, first, max, dst,
                         out_oldest);
  RtlApuUnlock();
  return n;
}

uint32_t audio_trace_copy_port_events(uint64_t first, uint32_t max, AudioPortEvent *dst,
                                      uint64_t *out_oldest, uint64_t *out_total) {
  RtlApuLock();
  AudioTraceState &t = T();
  if (out_total) *out_total = t.port_events_total;
  uint32_t n = copy_ring(t.port_events, kAudioTracePortEvents, t.port_events_total, first, max,
                         dst, out_oldest);
  RtlApuUnlock();
  return n;
}

uint32_t audio_trace_copy_snaps(uint64_t first, uint32_t max, AudioTraceSnap *dst,
                                uint64_t *out_oldest) {
  RtlApuLock();
  AudioTraceState &t = T();
  uint32_t n = copy_ring(t.snaps, kAudioTraceSnaps, t.stats.snaps_taken, first, max, dst,
                         out_oldest);
  RtlApuUnlock();
  return n;
}

static void put16(uint8_t *p, uint16_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
}
static void put32(uint8_t *p, uint32_t v) {
  for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

int audio_trace_dump_wav(const char *path, int64_t first, uint64_t count, uint64_t *out_first,
                         uint64_t *out_count) {
  if (out_first) *out_first = 0;
  if (out_count) *out_count = 0;
  if (!path || !*path) return -1;
  // A count from 1 to 65535 sizes the buffer exactly; 0 or anything larger gives 65536 frames of 4
  // bytes each (two 16-bit channels), which caps every dump.
  uint64_t cap = (count >= 1 && count <= 65535) ? count : 65536;
  int16_t *frames = static_cast<int16_t *>(malloc(cap * 4));
  if (!frames) {
    fprintf(stderr, "audio_trace_dump_wav: out of memory for %llu samples\n",
            (unsigned long long)cap);
    return -1;
  }
  uint64_t start, n;
  // Only the copy runs under the lock; the file is written after it is released.
  RtlApuLock();
  {
    AudioTraceState &t = T();
    uint64_t produced = t.stats.samples_produced;
    uint64_t oldest = produced > kAudioTracePcmFrames ? produced - kAudioTracePcmFrames : 0;
    start = oldest;
    // A negative first means the oldest frame still held; otherwise first is clamped into [oldest,
    // produced].
    if (first >= 0) {
      start = (uint64_t)first;
      if (start < oldest) start = oldest;
      if (start > produced) start = produced;
    }
    uint64_t avail = produced - start;
    // A count of 0 takes everything available before the cap applies: with 70000 frames available,
    // n becomes 65536.
    n = count == 0 ? avail : (count < avail ? count : avail);
    if (n > cap) n = cap;
    for (uint64_t i = 0; i < n; i++) {
      const int16_t *f = t.pcm[(start + i) & (kAudioTracePcmFrames - 1)];
      frames[i * 2] = f[0];
      frames[i * 2 + 1] = f[1];
    }
  }
  RtlApuUnlock();

  FILE *f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "audio_trace_dump_wav: cannot open %s\n", path);
    free(frames);
    return -1;
  }
  uint8_t h[44];
  memcpy(h, "RIFF", 4);
  // The RIFF size is 36 header bytes plus the data, at 4 bytes per stereo 16-bit frame.
  put32(h + 4, (uint32_t)(36 + 4 * n));
  memcpy(h + 8, "WAVEfmt ", 8);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, 2);
  // The sample-rate field is 32040, so the byte rate is 32040 × 4 = 128160 with a block align of
  // 4.
  put32(h + 24, 32040);
  put32(h + 28, 128160);
  put16(h + 32, 4);
  put16(h + 34, 16);
  memcpy(h + 36, "data", 4);
  put32(h + 40, (uint32_t)(4 * n));
  // The samples go out little-endian whatever the host order is.
  uint8_t *body = reinterpret_cast<uint8_t *>(frames);
  // Each 16-bit value is rewritten in its own place, so the conversion can reuse the same buffer.
  for (uint64_t i = 0; i < n * 2; i++) put16(body + i * 2, (uint16_t)frames[i]);
  bool ok = fwrite(h, 1, 44, f) == 44;
  // The body is written only after a good header, and a failing fclose also counts as a failure.
  if (ok && n) ok = fwrite(body, 4, n, f) == n;
  if (fclose(f) != 0) ok = false;
  free(frames);
  if (!ok) {
    fprintf(stderr, "audio_trace_dump_wav: write failed for %s\n", path);
    // A failed write removes the partial file and leaves out_first and out_count at 0.
    remove(path);
    return -1;
  }
  if (out_first) *out_first = start;
  if (out_count) *out_count = n;
  return 0;
}

void audio_trace_reset(void) {
  AudioTraceState &t = T();
  // Only a file this code opened is closed, never stderr. The memset then returns stats_output to
  // unsettled and clears the producer tag and beam probe, so the switch is read again on the next
  // snapshot.
  if (t.stats_output == kStatsOpen && t.stats_file && t.stats_file != stderr)
    fclose(t.stats_file);
  memset(&t, 0, sizeof(t));
}

// [SECTION] PPU/DMA recorder
// This edition keeps no PPU or DMA history: every entry point answers as an
// empty recorder, and the post-mortem report says so.

void ppudma_record_dma(int, uint8_t, uint8_t, uint16_t, uint8_t, uint32_t) {}
void ppudma_frame_snapshot(int) {}
void ppudma_note_interrupt(uint8_t) {}
void ppudma_set_frame_phase(int) {}
uint32_t ppudma_frame_count(void) { return 0; }
uint32_t ppudma_dma_count(void) { return 0; }
const PpuDmaFrame *ppudma_frame_at(uint32_t) { return nullptr; }
const PpuDmaEvent *ppudma_dma_at(uint32_t) { return nullptr; }

uint32_t ppudma_dma_collect(uint32_t, PpuDmaEvent *, uint32_t, int *out_evicted) {
  // No events are stored, so none are ever evicted.
  if (out_evicted) *out_evicted = 0;
  return 0;
}

void ppudma_dump_json(FILE *f) {
  if (!f) return;
  // Each of the three members ends with a comma and a newline, so the text sits inside a larger
  // JSON object.
  fputs("  \"ppu_frames\": {\"disabled\":true,\"snaps\":[]},\n", f);
  fputs("  \"wram_probes\": {\"disabled\":true},\n", f);
  fputs("  \"dma_events\": {\"disabled\":true,\"events\":[]},\n", f);
}
