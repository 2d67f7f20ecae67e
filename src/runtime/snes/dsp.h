// The S-DSP: eight BRR voices with Gaussian interpolation, ADSR/GAIN
// envelopes, noise, pitch modulation and an echo unit with an 8-tap FIR,
// run one step every 32 audio-unit cycles. Each step appends a stereo frame
// to an 8192-frame output ring with free-running 32-bit counters.
#pragma once
#include <cstddef>
#include <cstdint>

struct StateStream;
struct ShadowVerifier;

struct DspVoice {
  uint16_t pitch;          // 14 bits
  uint16_t counter;        // bits 12-15 buffer index, 4-11 Gaussian index
  uint8_t pitch_mod;
  uint8_t spare0;
  int16_t buffer[19];      // 3 kept samples, then 16 decoded ones
  uint8_t srcn;
  uint8_t spare1;
  uint16_t brr_address;
  uint8_t brr_flags;
  uint8_t spare2;
  int16_t old, older;
  uint8_t noise_enable;
  uint8_t spare3;
  uint16_t attack_rate, decay_rate, sustain_rate, gain_rate;
  uint16_t rate_counter;
  uint8_t env_state;       // 0 attack, 1 decay, 2 sustain, 4 release
  uint8_t spare4;
  uint16_t sustain_level;
  uint8_t use_gain;
  uint8_t gain_mode;
  uint8_t direct_gain;
  uint8_t spare5;
  uint16_t direct_level;
  uint16_t env_level;      // 0..2047
  uint8_t key_on;
  uint8_t key_off;
  int16_t last_output;
  int8_t vol_l, vol_r;
  uint8_t echo_enable;
  uint8_t spare6;
};
static_assert(sizeof(DspVoice) == 86, "voices are part of the saved raw block");
static_assert(offsetof(DspVoice, env_level) == 76, "voice layout is a save-state format");

enum { kDspRingFrames = 8192, kDspBlockSize = 33664 };
enum { kEnvAttack = 0, kEnvDecay = 1, kEnvSustain = 2, kEnvRelease = 4 };

struct Dsp {
  uint8_t *ram;              // the audio unit's RAM
  ShadowVerifier *shadow;    // may be null
  // Voices whose step is known to change nothing: idle, with their output
  // and ENVX/OUTX already 0. Any register write or loaded image forgets them.
  uint8_t quiet;
  uint8_t spare_host[7];
  // From here on: one raw block of the machine state stream.
  uint8_t regs[128];
  DspVoice voices[8];
  uint16_t dir_page;
  uint8_t even_step;
  uint8_t mute;
  uint8_t reset_flag;
  int8_t mvol_l, mvol_r;
  uint8_t spare0;
  int16_t noise;
  uint16_t noise_rate;
  uint16_t noise_counter;
  uint8_t echo_writes;
  int8_t evol_l, evol_r;
  int8_t efb;
  uint16_t esa_page;
  uint16_t echo_length;      // frames
  uint16_t echo_remaining;
  uint16_t echo_offset;      // frames of 4 bytes
  uint8_t fir_index;         // 0..7
  int8_t fir_coef[8];
  uint8_t spare1;
  int16_t fir_hist_l[8];
  int16_t fir_hist_r[8];
  int16_t ring[kDspRingFrames][2];
  uint32_t ring_write;
  uint32_t ring_read;
  uint8_t spare2[4];
};
static_assert(sizeof(Dsp) - offsetof(Dsp, regs) == kDspBlockSize, "the raw block is a save-state format");
static_assert(offsetof(Dsp, fir_index) - offsetof(Dsp, regs) == 842, "raw block layout");
static_assert(offsetof(Dsp, ring) - offsetof(Dsp, regs) == 884, "raw block layout");
static_assert(offsetof(Dsp, ring_write) - offsetof(Dsp, regs) == 33652, "raw block layout");

// The output ring as snapshots and rollback records keep it.
struct DspRingSnapshot {
  int16_t ring[kDspRingFrames][2];
  uint32_t ring_write;
  uint32_t ring_read;
};
static_assert(sizeof(DspRingSnapshot) == 32776, "kept inside rollback records");

extern const int16_t gaussValues[512];
extern const uint16_t rateValues[32];

Dsp *dsp_init(uint8_t *ram);
void dsp_free(Dsp *dsp);
void dsp_reset(Dsp *dsp);
uint8_t dsp_read(Dsp *dsp, uint8_t adr);
void dsp_write(Dsp *dsp, uint8_t adr, uint8_t val);
void dsp_cycle(Dsp *dsp);
// n steps in a row: the same as n calls of dsp_cycle.
void dsp_run_steps(Dsp *dsp, uint64_t n);
int16_t dsp_getSample(Dsp *dsp, int ch, int pos, int offset);
// True when a coming step could write one of the len bytes from adr (the
// echo writes), as long as no register is written in between.
bool dsp_echo_may_write(const Dsp *dsp, uint16_t adr, uint16_t len);

uint32_t dsp_available(const Dsp *dsp);
int dsp_getSamples(Dsp *dsp, int16_t *dst, int max_frames);
void dsp_peek(const Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right);
void dsp_advance(Dsp *dsp, uint32_t frames);
uint32_t dsp_trimSamples(Dsp *dsp, uint32_t keep);
void dsp_output_ring_save(const Dsp *dsp, DspRingSnapshot *out);
void dsp_output_ring_restore(Dsp *dsp, const DspRingSnapshot *snap);
uint32_t dsp_output_ring_write(const Dsp *dsp);
void dsp_output_ring_set_write(Dsp *dsp, uint32_t value);

// A raw S-DSP image is outside input when it comes from a file: true when
// the FIR index, echo position and length, and ring fill are in range.
bool dsp_block_valid(const uint8_t *block);
// On load a bad image fails the stream and leaves the S-DSP as it was.
void dsp_saveload(Dsp *dsp, StateStream *st);
