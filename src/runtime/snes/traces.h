// Always-on instrument of the audio path (counters, the last 65536 output
// frames, audio and APU port event rings, one snapshot per second, a WAV
// dump), and the PPU/DMA recorder, which answers as an empty recorder.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct AudioTraceStats {
  uint64_t samples_produced;       // also the PCM ring index
  uint64_t samples_producer_cpu;   // producer 1: CPU-side sync
  uint64_t samples_producer_audio; // producer 2: audio callback
  uint64_t samples_dropped;
  uint64_t drop_runs;
  uint64_t dropped_audible;        // a channel beyond +-256
  uint64_t frames_consumed;
  uint64_t frames_ff_discarded;
  uint64_t output_underflows;
  uint64_t priming_requests;
  uint64_t missing_frames;
  uint64_t consume_calls;
  uint64_t dsp_reg_writes;
  uint64_t key_on_writes;
  uint32_t occupancy_hiwater;
  uint32_t last_occupancy;
  uint64_t events_logged;
  uint64_t snaps_taken;
  uint64_t stall_boost_total;
  uint64_t pace_reports;
  int32_t last_consumer_alive;
  uint64_t apu_cycles_frame_sync;
  uint64_t apu_cycles_port_sync;
  uint64_t cpu_port_writes;
  uint64_t spc_port_reads;
  uint64_t spc_port_reads_new;
  uint64_t spc_port_writes;
  uint64_t cpu_port_reads_new;
  uint64_t port_overwrites[4];     // applied while the previous value was unread
  uint64_t shadow_div_count;
  double shadow_div_sum;           // sum of (a^2 + b^2) / 2
  double shadow_div_max;
  uint64_t faithful_div_count;
  double faithful_div_sum;
  double faithful_div_max;
  uint64_t brr_compare_count;
  double brr_diff_sum;
  double brr_diff_max;
  int32_t brr_first_mismatch;
  int16_t brr_mm_sample;
  uint8_t brr_mm_b0;
  uint8_t brr_mm_b1;
  int32_t brr_mm_expected;
  uint32_t brr_mm_actual;
  int32_t brr_mm_extra0;
  int32_t brr_mm_extra1;
  uint64_t echo_div_count;
  double echo_div_sum;
  double echo_div_max;
};

enum AudioTraceEventKind : uint8_t {
  kAudioEvRegWrite = 1,
  kAudioEvDropRun = 2,
  kAudioEvConsume = 3,
  kAudioEvCpuPortWrite = 4,
  kAudioEvSpcPortRead = 5,
  kAudioEvSpcPortWrite = 6,
  kAudioEvCpuPortRead = 7,
  kAudioEvCpuPortApply = 8,
};

struct AudioTraceEvent {
  uint64_t sample;
  uint32_t value;      // drop-run count, consume occupancy, port event frame, else 0
  uint8_t kind;
  uint8_t port_or_reg;
  uint8_t byte_value;
  uint8_t producer;
};

struct AudioPortEvent {
  uint64_t sample;
  uint32_t frame;      // snes_frame_counter
  uint16_t scanline;   // from the beam probe, else 0
  uint16_t hclock;
  uint8_t kind;        // 4..8
  uint8_t port;
  uint8_t value;
  uint8_t zero;
};
static_assert(sizeof(AudioPortEvent) == 24, "port event records are 24 bytes");

struct AudioTraceSnap {
  uint64_t wall_ms;
  uint64_t produced;
  uint64_t dropped;
  uint64_t consumed;
  uint32_t occupancy;
};
static_assert(sizeof(AudioTraceSnap) == 40, "snapshot records are 40 bytes");

constexpr uint32_t kAudioTracePcmFrames = 65536;
constexpr uint32_t kAudioTraceEvents = 16384;
constexpr uint32_t kAudioTracePortEvents = 65536;
constexpr uint32_t kAudioTraceSnaps = 512;

typedef void (*AudioTraceBeamProbe)(uint16_t *scanline, uint16_t *hclock);

// Reporting; callers hold RtlApuLock.
void audio_trace_on_sample(int16_t left, int16_t right, int dropped, uint32_t occupancy);
void audio_trace_on_consume(uint64_t ignored, uint32_t frames, uint32_t occupancy);
void audio_trace_on_reg_write(uint8_t reg, uint8_t value);
void audio_trace_on_cpu_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_apply(uint8_t port, uint8_t value);
void audio_trace_on_spc_port_read(uint8_t port, uint8_t value);
// `count` reads (at least one) of the same value in a row, as that many calls
// of the above.
void audio_trace_on_spc_port_reads(uint8_t port, uint8_t value, uint64_t count);
void audio_trace_on_spc_port_write(uint8_t port, uint8_t value);
void audio_trace_on_cpu_port_read(uint8_t port, uint8_t value);
void audio_trace_on_output_underflow(uint32_t occupancy, uint32_t missing_frames);
void audio_trace_on_output_priming(uint32_t occupancy);
void audio_trace_on_fast_forward_discard(uint32_t frames, uint32_t frames_left);
void audio_trace_on_pace(int alive, uint64_t boost);
void audio_trace_on_guest_sync(int frame_boundary, uint64_t apu_cycles);
void audio_trace_set_producer(int tag);
void audio_trace_set_beam_probe(AudioTraceBeamProbe probe);
double audio_trace_on_shadow_div(double a, double b);
double audio_trace_on_faithful_div(double x);
double audio_trace_on_echo_div(double x);
uint32_t audio_trace_on_brr_compare(int16_t sample, uint8_t b0, uint8_t b1, int32_t expected,
                                    uint32_t actual, int32_t extra0, int32_t extra1);

// Reading.
uint64_t audio_trace_wall_ms(void);
uint64_t audio_trace_wall_ns(void);
uint32_t audio_trace_consume_quantum(void);
void audio_trace_sample_clocks(uint64_t *out_produced, uint64_t *out_consumed);
void audio_trace_get_stats(AudioTraceStats *dst);
uint32_t audio_trace_copy_events(uint64_t first, uint32_t max, AudioTraceEvent *dst,
                                 uint64_t *out_oldest);
uint32_t audio_trace_copy_port_events(uint64_t first, uint32_t max, AudioPortEvent *dst,
                                      uint64_t *out_oldest, uint64_t *out_total);
uint32_t audio_trace_copy_snaps(uint64_t first, uint32_t max, AudioTraceSnap *dst,
                                uint64_t *out_oldest);
// first < 0: the oldest retained frame; count 0: all. Returns 0 or -1.
int audio_trace_dump_wav(const char *path, int64_t first, uint64_t count,
                         uint64_t *out_first, uint64_t *out_count);

// Forgets everything, including the settled statistics output (for a new
// session and for tests).
void audio_trace_reset(void);

// PPU/DMA recorder: records nothing.
struct PpuDmaEvent {
  uint32_t frame;
  uint8_t channel;
  uint8_t mode;
  uint8_t a_bank;
  uint8_t b_addr;
  uint16_t a_addr;
  uint32_t count;
};
struct PpuDmaFrame {
  uint32_t frame;
  uint8_t in_nmi;
  uint8_t phase;
};
void ppudma_record_dma(int channel, uint8_t mode, uint8_t a_bank, uint16_t a_addr,
                       uint8_t b_addr, uint32_t count);
void ppudma_frame_snapshot(int frame);
void ppudma_note_interrupt(uint8_t in_nmi);
void ppudma_set_frame_phase(int phase);
uint32_t ppudma_frame_count(void);
uint32_t ppudma_dma_count(void);
const PpuDmaFrame *ppudma_frame_at(uint32_t index);
const PpuDmaEvent *ppudma_dma_at(uint32_t index);
uint32_t ppudma_dma_collect(uint32_t frame, PpuDmaEvent *dst, uint32_t max, int *out_evicted);
void ppudma_dump_json(FILE *f);
