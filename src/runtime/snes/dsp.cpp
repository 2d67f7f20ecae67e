// The S-DSP: register decoding, one sample step (voices, envelopes, main mix,
// echo with FIR, noise), the output ring and the state block.
//
// [SECTION] chip tables
// [SECTION] record and reset
// [SECTION] registers
// [SECTION] BRR and interpolation
// [SECTION] envelopes
// [SECTION] one step
// [SECTION] output ring
// [SECTION] state stream
#include "runtime/snes/dsp.h"

#include <cstdlib>
#include <cstring>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/audio_shadow.h"

// Refuses a loaded image whatever the stream kind.
static void fail_stream(StateStream *st) {
  RtlStateStreamFail(st);
  st->failed = 1;
}

// [SECTION] chip tables

const int16_t gaussValues[512] = {
    0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000,
    0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x002, 0x002, 0x002, 0x002, 0x002,
    0x002, 0x002, 0x003, 0x003, 0x003, 0x003, 0x003, 0x004, 0x004, 0x004, 0x004, 0x004, 0x005, 0x005, 0x005, 0x005,
    0x006, 0x006, 0x006, 0x006, 0x007, 0x007, 0x007, 0x008, 0x008, 0x008, 0x009, 0x009, 0x009, 0x00A, 0x00A, 0x00A,
    0x00B, 0x00B, 0x00B, 0x00C, 0x00C, 0x00D, 0x00D, 0x00E, 0x00E, 0x00F, 0x00F, 0x00F, 0x010, 0x010, 0x011, 0x011,
    0x012, 0x013, 0x013, 0x014, 0x014, 0x015, 0x015, 0x016, 0x017, 0x017, 0x018, 0x018, 0x019, 0x01A, 0x01B, 0x01B,
    0x01C, 0x01D, 0x01D, 0x01E, 0x01F, 0x020, 0x020, 0x021, 0x022, 0x023, 0x024, 0x024, 0x025, 0x026, 0x027, 0x028,
    0x029, 0x02A, 0x02B, 0x02C, 0x02D, 0x02E, 0x02F, 0x030, 0x031, 0x032, 0x033, 0x034, 0x035, 0x036, 0x037, 0x038,
    0x03A, 0x03B, 0x03C, 0x03D, 0x03E, 0x040, 0x041, 0x042, 0x043, 0x045, 0x046, 0x047, 0x049, 0x04A, 0x04C, 0x04D,
    0x04E, 0x050, 0x051, 0x053, 0x054, 0x056, 0x057, 0x059, 0x05A, 0x05C, 0x05E, 0x05F, 0x061, 0x063, 0x064, 0x066,
    0x068, 0x06A, 0x06B, 0x06D, 0x06F, 0x071, 0x073, 0x075, 0x076, 0x078, 0x07A, 0x07C, 0x07E, 0x080, 0x082, 0x084,
    0x086, 0x089, 0x08B, 0x08D, 0x08F, 0x091, 0x093, 0x096, 0x098, 0x09A, 0x09C, 0x09F, 0x0A1, 0x0A3, 0x0A6, 0x0A8,
    0x0AB, 0x0AD, 0x0AF, 0x0B2, 0x0B4, 0x0B7, 0x0BA, 0x0BC, 0x0BF, 0x0C1, 0x0C4, 0x0C7, 0x0C9, 0x0CC, 0x0CF, 0x0D2,
    0x0D4, 0x0D7, 0x0DA, 0x0DD, 0x0E0, 0x0E3, 0x0E6, 0x0E9, 0x0EC, 0x0EF, 0x0F2, 0x0F5, 0x0F8, 0x0FB, 0x0FE, 0x101,
    0x104, 0x107, 0x10B, 0x10E, 0x111, 0x114, 0x118, 0x11B, 0x11E, 0x122, 0x125, 0x129, 0x12C, 0x130, 0x133, 0x137,
    0x13A, 0x13E, 0x141, 0x145, 0x148, 0x14C, 0x150, 0x153, 0x157, 0x15B, 0x15F, 0x162, 0x166, 0x16A, 0x16E, 0x172,
    0x176, 0x17A, 0x17D, 0x181, 0x185, 0x189, 0x18D, 0x191, 0x195, 0x19A, 0x19E, 0x1A2, 0x1A6, 0x1AA, 0x1AE, 0x1B2,
    0x1B7, 0x1BB, 0x1BF, 0x1C3, 0x1C8, 0x1CC, 0x1D0, 0x1D5, 0x1D9, 0x1DD, 0x1E2, 0x1E6, 0x1EB, 0x1EF, 0x1F3, 0x1F8,
    0x1FC, 0x201, 0x205, 0x20A, 0x20F, 0x213, 0x218, 0x21C, 0x221, 0x226, 0x22A, 0x22F, 0x233, 0x238, 0x23D, 0x241,
    0x246, 0x24B, 0x250, 0x254, 0x259, 0x25E, 0x263, 0x267, 0x26C, 0x271, 0x276, 0x27B, 0x280, 0x284, 0x289, 0x28E,
    0x293, 0x298, 0x29D, 0x2A2, 0x2A6, 0x2AB, 0x2B0, 0x2B5, 0x2BA, 0x2BF, 0x2C4, 0x2C9, 0x2CE, 0x2D3, 0x2D8, 0x2DC,
    0x2E1, 0x2E6, 0x2EB, 0x2F0, 0x2F5, 0x2FA, 0x2FF, 0x304, 0x309, 0x30E, 0x313, 0x318, 0x31D, 0x322, 0x326, 0x32B,
    0x330, 0x335, 0x33A, 0x33F, 0x344, 0x349, 0x34E, 0x353, 0x357, 0x35C, 0x361, 0x366, 0x36B, 0x370, 0x374, 0x379,
    0x37E, 0x383, 0x388, 0x38C, 0x391, 0x396, 0x39B, 0x39F, 0x3A4, 0x3A9, 0x3AD, 0x3B2, 0x3B7, 0x3BB, 0x3C0, 0x3C5,
    0x3C9, 0x3CE, 0x3D2, 0x3D7, 0x3DC, 0x3E0, 0x3E5, 0x3E9, 0x3ED, 0x3F2, 0x3F6, 0x3FB, 0x3FF, 0x403, 0x408, 0x40C,
    0x410, 0x415, 0x419, 0x41D, 0x421, 0x425, 0x42A, 0x42E, 0x432, 0x436, 0x43A, 0x43E, 0x442, 0x446, 0x44A, 0x44E,
    0x452, 0x455, 0x459, 0x45D, 0x461, 0x465, 0x468, 0x46C, 0x470, 0x473, 0x477, 0x47A, 0x47E, 0x481, 0x485, 0x488,
    0x48C, 0x48F, 0x492, 0x496, 0x499, 0x49C, 0x49F, 0x4A2, 0x4A6, 0x4A9, 0x4AC, 0x4AF, 0x4B2, 0x4B5, 0x4B7, 0x4BA,
    0x4BD, 0x4C0, 0x4C3, 0x4C5, 0x4C8, 0x4CB, 0x4CD, 0x4D0, 0x4D2, 0x4D5, 0x4D7, 0x4D9, 0x4DC, 0x4DE, 0x4E0, 0x4E3,
    0x4E5, 0x4E7, 0x4E9, 0x4EB, 0x4ED, 0x4EF, 0x4F1, 0x4F3, 0x4F5, 0x4F6, 0x4F8, 0x4FA, 0x4FB, 0x4FD, 0x4FF, 0x500,
    0x502, 0x503, 0x504, 0x506, 0x507, 0x508, 0x50A, 0x50B, 0x50C, 0x50D, 0x50E, 0x50F, 0x510, 0x511, 0x511, 0x512,
    0x513, 0x514, 0x514, 0x515, 0x516, 0x516, 0x517, 0x517, 0x517, 0x518, 0x518, 0x518, 0x518, 0x518, 0x519, 0x519,
};

const uint16_t rateValues[32] = {0,   2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256,
                                 192, 160,  128,  96,   80,   64,  48,  40,  32,  24,  20,
                                 16,  12,   10,   8,    6,    5,   4,   3,   2,   1};

static inline int clamp16(int v) { return v < -32768 ? -32768 : v > 32767 ? 32767 : v; }

// [SECTION] record and reset

Dsp *dsp_init(uint8_t *ram) {
  Dsp *dsp = (Dsp *)calloc(1, sizeof(Dsp));
  if (!dsp) return nullptr;
  dsp->ram = ram;
  dsp->shadow = dsp_shadow_create();
  return dsp;
}

void dsp_free(Dsp *dsp) {
  if (!dsp) return;
  dsp_shadow_free(dsp->shadow);
  free(dsp);
}

void dsp_reset(Dsp *dsp) {
  uint8_t *ram = dsp->ram;
  ShadowVerifier *shadow = dsp->shadow;
  memset(dsp, 0, sizeof(Dsp));
  dsp->ram = ram;
  dsp->shadow = shadow;
  dsp->regs[0x7c] = 0xff;
  dsp->mute = 1;
  dsp->reset_flag = 1;
  dsp->noise = (int16_t)0xc000;
  dsp->echo_length = 1;
  dsp->echo_remaining = 1;
}

// [SECTION] registers

uint8_t dsp_read(Dsp *dsp, uint8_t adr) { return dsp->regs[adr & 0x7f]; }

void dsp_write(Dsp *dsp, uint8_t adr, uint8_t val) {
  adr &= 0x7f;
  dsp->quiet = 0;
  audio_trace_on_reg_write(adr, val);
  dsp->regs[adr] = adr == 0x7c ? 0 : val;
  int ch = adr >> 4;
  DspVoice &v = dsp->voices[ch];
  switch (adr & 0x0f) {
    case 0x0: v.vol_l = (int8_t)val; return;
    case 0x1: v.vol_r = (int8_t)val; return;
    case 0x2: v.pitch = (v.pitch & 0x3f00) | val; return;
    case 0x3: v.pitch = (v.pitch & 0x00ff) | ((val & 0x3f) << 8); return;
    case 0x4: v.srcn = val; return;
    case 0x5:
      v.attack_rate = rateValues[(val & 15) * 2 + 1];
      v.decay_rate = rateValues[((val >> 4) & 7) * 2 + 16];
      v.use_gain = !(val & 0x80);
      return;
    case 0x6:
      v.sustain_rate = rateValues[val & 31];
      v.sustain_level = ((val >> 5) + 1) * 256;
      return;
    case 0x7:
      v.direct_gain = !(val & 0x80);
      if (val & 0x80) {
        v.gain_mode = (val >> 5) & 3;
        v.gain_rate = rateValues[val & 31];
      } else {
        v.direct_level = val << 4;
      }
      return;
    case 0xf: dsp->fir_coef[ch] = (int8_t)val; return;
    default: break;
  }
  switch (adr) {
    case 0x0c: dsp->mvol_l = (int8_t)val; break;
    case 0x1c: dsp->mvol_r = (int8_t)val; break;
    case 0x2c: dsp->evol_l = (int8_t)val; break;
    case 0x3c: dsp->evol_r = (int8_t)val; break;
    case 0x0d: dsp->efb = (int8_t)val; break;
    case 0x2d: for (int i = 0; i < 8; i++) dsp->voices[i].pitch_mod = (val >> i) & 1; break;
    case 0x3d: for (int i = 0; i < 8; i++) dsp->voices[i].noise_enable = (val >> i) & 1; break;
    case 0x4c: for (int i = 0; i < 8; i++) dsp->voices[i].key_on = (val >> i) & 1; break;
    case 0x4d: for (int i = 0; i < 8; i++) dsp->voices[i].echo_enable = (val >> i) & 1; break;
    case 0x5c: for (int i = 0; i < 8; i++) dsp->voices[i].key_off = (val >> i) & 1; break;
    case 0x5d: dsp->dir_page = val << 8; break;
    case 0x6c:
      dsp->reset_flag = val >> 7;
      dsp->mute = (val >> 6) & 1;
      dsp->echo_writes = !(val & 0x20);
      dsp->noise_rate = rateValues[val & 31];
      break;
    case 0x6d: dsp->esa_page = val << 8; break;
    case 0x7d: dsp->echo_length = (val & 15) ? (val & 15) * 512 : 1; break;
    default: break;
  }
}

// [SECTION] BRR and interpolation

static inline uint16_t read16(const uint8_t *ram, uint16_t adr) {
  return ram[adr] | (ram[(uint16_t)(adr + 1)] << 8);
}

// One block's 16 samples through the prediction filter, which the header
// fixes for the whole block.
template <int kFilter>
static inline void brr_filter(DspVoice &v, const int *scaled, int &old, int &older) {
  for (int i = 0; i < 16; i++) {
    int s = scaled[i];
    if (kFilter == 1) s += old + (-old >> 4);
    if (kFilter == 2) s += 2 * old + ((-3 * old) >> 5) - older + (older >> 4);
    if (kFilter == 3) s += 2 * old + ((-13 * old) >> 6) - older + ((3 * older) >> 4);
    s = clamp16(s);
    s = (int16_t)(s << 1) >> 1;  // 15 bits, sign-extended from bit 14
    v.buffer[3 + i] = (int16_t)s;
    older = old;
    old = s;
  }
}

static void decode_brr(Dsp *dsp, DspVoice &v) {
  const uint8_t *ram = dsp->ram;
  const uint16_t at = v.brr_address;
  uint8_t header = ram[at];
  v.brr_address = (uint16_t)(at + 9);
  v.brr_flags = header & 3;
  int shift = header >> 4;
  int filter = (header >> 2) & 3;
  // The nibbles scaled by the range first: they do not depend on each other.
  int scaled[16];
  for (int k = 0; k < 8; k++) {
    uint8_t byte = ram[(uint16_t)(at + 1 + k)];
    for (int half = 0; half < 2; half++) {
      int n = half == 0 ? byte >> 4 : byte & 15;
      if (n > 7) n -= 16;
      scaled[k * 2 + half] = shift <= 12 ? (n * (1 << shift)) >> 1 : (n < 0 ? -2048 : 0);
    }
  }
  int old = v.old, older = v.older;
  switch (filter) {
    case 0: brr_filter<0>(v, scaled, old, older); break;
    case 1: brr_filter<1>(v, scaled, old, older); break;
    case 2: brr_filter<2>(v, scaled, old, older); break;
    default: brr_filter<3>(v, scaled, old, older); break;
  }
  v.old = (int16_t)old;
  v.older = (int16_t)older;
}

static inline int gauss(const int16_t *b, int offset) {
  int i = offset & 255;
  int out = (gaussValues[255 - i] * b[0]) >> 10;
  out += (gaussValues[511 - i] * b[1]) >> 10;
  out += (gaussValues[256 + i] * b[2]) >> 10;
  out = (int16_t)out;
  out += (gaussValues[i] * b[3]) >> 10;
  return clamp16(out) >> 1;
}

// The voice's sample at its position now: noise, or its buffer interpolated.
static inline int voice_sample(const Dsp *dsp, const DspVoice &v) {
  return v.noise_enable ? dsp->noise : gauss(&v.buffer[v.counter >> 12], (v.counter >> 4) & 255);
}

int16_t dsp_getSample(Dsp *dsp, int ch, int pos, int offset) {
  return (int16_t)gauss(&dsp->voices[ch].buffer[pos], offset);
}

// [SECTION] envelopes

static inline void exp_decrease(DspVoice &v) {
  v.env_level -= (v.env_level + 255) >> 8;  // level - ceil(level / 256)
}

static void envelope_step(DspVoice &v) {
  int level = v.env_level;
  if (v.use_gain) {
    switch (v.gain_mode) {
      case 0: level = level > 32 ? level - 32 : 0; break;
      case 1: level -= (level + 255) >> 8; break;
      case 2: level += 32; break;
      case 3: level += level < 0x600 ? 32 : 8; break;
    }
    if (level > 2047) level = 2047;
    v.env_level = (uint16_t)level;
  } else {
    switch (v.env_state) {
      case kEnvAttack:
        level += v.attack_rate == 1 ? 1024 : 32;
        if (level > 2047) level = 2047;
        v.env_level = (uint16_t)level;
        break;
      case kEnvDecay:
      case kEnvSustain:
        exp_decrease(v);
        break;
      default: break;
    }
  }
  if (v.env_state == kEnvDecay && v.env_level < v.sustain_level) {
    v.env_state = kEnvSustain;
  } else if (v.env_state == kEnvAttack && v.env_level >= 2016) {
    v.env_state = kEnvDecay;
    if (v.env_level > 2047) v.env_level = 2047;
  }
}

static void run_envelope(Dsp *dsp, DspVoice &v) {
  if (dsp->reset_flag) {
    v.env_state = kEnvRelease;
    v.env_level = 0;
    return;
  }
  if (v.env_state == kEnvRelease) {
    v.env_level = v.env_level > 8 ? v.env_level - 8 : 0;
    return;
  }
  if (v.use_gain && v.direct_gain) {
    v.env_level = v.direct_level;
    return;
  }
  uint16_t period;
  if (v.use_gain) {
    period = v.gain_rate;
  } else {
    period = v.env_state == kEnvAttack ? v.attack_rate
             : v.env_state == kEnvDecay ? v.decay_rate
                                        : v.sustain_rate;
  }
  if (period == 0) return;
  if (++v.rate_counter >= period) {
    v.rate_counter = 0;
    envelope_step(v);
  }
}

// [SECTION] one step

// A voice this step cannot change and cannot hear: no pitch (so no sample
// position moves and no block is decoded, pitch modulation included), its
// envelope at 0 and staying there, and no key-on or key-off that would act.
// Its step only sets its output and OUTX/ENVX to 0; once that is done, its
// steps change nothing until a register is written (see Dsp::quiet).
static inline bool voice_idle(const Dsp *dsp, const DspVoice &v) {
  if (v.pitch || v.env_level) return false;
  if (v.key_on && !v.key_off) return false;  // a key-on acts on the next even step
  if (v.env_state == kEnvRelease) return true;  // key-off, reset and release all keep it at 0
  if (v.key_off || dsp->reset_flag) return false;
  if (v.use_gain) return v.direct_gain ? v.direct_level == 0 : v.gain_rate == 0;
  uint16_t period = v.env_state == kEnvAttack  ? v.attack_rate
                    : v.env_state == kEnvDecay ? v.decay_rate
                                               : v.sustain_rate;
  return period == 0;
}

static inline __attribute__((always_inline)) void step(Dsp *dsp) {
  int main_l = 0, main_r = 0, echo_l = 0, echo_r = 0;
  // The voices in order (the mix clamps after each one, and pitch
  // modulation reads the one before); a quiet voice adds nothing.
  for (unsigned busy = ~dsp->quiet & 0xffu; busy; busy &= busy - 1) {
    const int ch = __builtin_ctz(busy);
    DspVoice &v = dsp->voices[ch];
    if (voice_idle(dsp, v)) {
      v.last_output = 0;
      dsp->regs[(ch << 4) | 8] = 0;
      dsp->regs[(ch << 4) | 9] = 0;
      dsp->quiet |= (uint8_t)(1u << ch);
      continue;
    }
    int rate = v.pitch;
    if (v.pitch_mod && ch > 0) {
      int product = ((dsp->voices[ch - 1].last_output >> 4) + 1024) * v.pitch;
      rate = (product & 0x3000000) ? 0x3fff : product >> 10;
    }
    if (v.counter + rate > 0xffff) {
      v.buffer[0] = v.buffer[16];
      v.buffer[1] = v.buffer[17];
      v.buffer[2] = v.buffer[18];
      if (v.brr_flags & 1) {
        v.brr_address = read16(dsp->ram, (uint16_t)(dsp->dir_page + v.srcn * 4 + 2));
        dsp->regs[0x7c] |= 1 << ch;
        if (v.brr_flags == 1) {
          v.env_state = kEnvRelease;
          v.env_level = 0;
        }
      }
      decode_brr(dsp, v);
    }
    v.counter = (uint16_t)(v.counter + rate);

    // The voice's sample only matters when its envelope is above 0 after
    // this step (its output and OUTX are 0 otherwise): read it then, or now
    // when a key-on is about to clear the buffer it comes from.
    const bool key_on_now = dsp->even_step && !v.key_off && v.key_on;
    int sample = 0;
    if (key_on_now) sample = voice_sample(dsp, v);

    if (dsp->even_step) {
      if (v.key_off) {
        v.env_state = kEnvRelease;
      } else if (v.key_on) {
        v.key_on = 0;
        v.brr_flags = 0;
        v.brr_address = read16(dsp->ram, (uint16_t)(dsp->dir_page + v.srcn * 4));
        memset(v.buffer, 0, sizeof(v.buffer));
        v.env_level = 0;
        v.env_state = kEnvAttack;
      }
    }
    run_envelope(dsp, v);

    const int env = v.env_level;
    if (env != 0 && !key_on_now) sample = voice_sample(dsp, v);
    int out = (sample * env) >> 11;
    v.last_output = (int16_t)out;
    dsp->regs[(ch << 4) | 8] = env >> 4;
    dsp->regs[(ch << 4) | 9] = (uint8_t)((sample * env) >> 18);
    if (out == 0) continue;  // the sums stay as they are (each already in range)
    main_l = clamp16(main_l + ((out * v.vol_l) >> 6));
    main_r = clamp16(main_r + ((out * v.vol_r) >> 6));
    if (v.echo_enable) {
      echo_l = clamp16(echo_l + ((out * v.vol_l) >> 6));
      echo_r = clamp16(echo_r + ((out * v.vol_r) >> 6));
    }
  }

  main_l = (main_l * dsp->mvol_l) >> 7;
  main_r = (main_r * dsp->mvol_r) >> 7;
  if (main_l > 32767) main_l = 32767;
  if (main_r > 32767) main_r = 32767;
  if (dsp->shadow) {
    // Through locals, so the sums can stay in registers.
    int l = main_l, r = main_r;
    dsp_shadow_process(dsp->shadow, dsp, main_l, main_r, &l, &r);
    main_l = l;
    main_r = r;
  }

  // Echo: read the delay line, run the FIR, mix, feed back.
  uint16_t echo_adr = (uint16_t)(dsp->esa_page + dsp->echo_offset * 4);
  uint8_t *ram = dsp->ram;
  // A frame at the very top of RAM wraps to $0000 part way.
  const bool frame_wraps = echo_adr > 0xfffc;
  uint8_t *const e = ram + echo_adr;
  int idx = dsp->fir_index;
  if (!frame_wraps) {
    dsp->fir_hist_l[idx] = (int16_t)(e[0] | e[1] << 8) >> 1;
    dsp->fir_hist_r[idx] = (int16_t)(e[2] | e[3] << 8) >> 1;
  } else {
    dsp->fir_hist_l[idx] = (int16_t)read16(ram, echo_adr) >> 1;
    dsp->fir_hist_r[idx] = (int16_t)read16(ram, (uint16_t)(echo_adr + 2)) >> 1;
  }
  // The filter's output is heard through the echo volume and fed back into
  // the delay line; with both silent (or nothing written back) its sum is
  // unused and skipped (adding 0 leaves the output as it is and the echo sums
  // are in range already). The history above moves on either way.
  int out_l, out_r;
  if (dsp->evol_l || dsp->evol_r || (dsp->efb && dsp->echo_writes)) {
    int fir_l = 0, fir_r = 0;
    for (int t = 0; t < 7; t++) {
      int h = (idx + 1 + t) & 7;
      fir_l += (dsp->fir_coef[t] * dsp->fir_hist_l[h]) >> 6;
      fir_r += (dsp->fir_coef[t] * dsp->fir_hist_r[h]) >> 6;
    }
    fir_l = (int16_t)fir_l;
    fir_r = (int16_t)fir_r;
    fir_l = clamp16(fir_l + ((dsp->fir_coef[7] * dsp->fir_hist_l[idx]) >> 6)) & ~1;
    fir_r = clamp16(fir_r + ((dsp->fir_coef[7] * dsp->fir_hist_r[idx]) >> 6)) & ~1;
    out_l = clamp16(main_l + ((fir_l * dsp->evol_l) >> 7));
    out_r = clamp16(main_r + ((fir_r * dsp->evol_r) >> 7));
    echo_l = clamp16(echo_l + ((fir_l * dsp->efb) >> 7));
    echo_r = clamp16(echo_r + ((fir_r * dsp->efb) >> 7));
  } else {
    out_l = clamp16(main_l);
    out_r = clamp16(main_r);
  }

  if (dsp->echo_writes) {
    uint16_t el = (uint16_t)(echo_l & ~1), er = (uint16_t)(echo_r & ~1);
    if (!frame_wraps) {
      e[0] = el & 0xff;
      e[1] = el >> 8;
      e[2] = er & 0xff;
      e[3] = er >> 8;
    } else {
      ram[echo_adr] = el & 0xff;
      ram[(uint16_t)(echo_adr + 1)] = el >> 8;
      ram[(uint16_t)(echo_adr + 2)] = er & 0xff;
      ram[(uint16_t)(echo_adr + 3)] = er >> 8;
    }
  }
  dsp->fir_index = (idx + 1) & 7;
  dsp->echo_offset++;
  if (dsp->echo_remaining-- <= 1) {
    dsp->echo_remaining = dsp->echo_length;
    dsp->echo_offset = 0;
  }

  if (dsp->noise_rate && ++dsp->noise_counter >= dsp->noise_rate) {
    dsp->noise_counter = 0;
    uint16_t n = (uint16_t)dsp->noise;
    dsp->noise = (int16_t)((int16_t)((n & 0x7ffe) | (((n >> 1) ^ n) << 15)) >> 1);
  }

  uint32_t waiting = dsp->ring_write - dsp->ring_read;
  int16_t l = dsp->mute ? 0 : (int16_t)out_l, r = dsp->mute ? 0 : (int16_t)out_r;
  bool dropped = waiting >= kDspRingFrames;
  if (!dropped) {
    int16_t *slot = dsp->ring[dsp->ring_write & (kDspRingFrames - 1)];
    slot[0] = l;
    slot[1] = r;
    dsp->ring_write++;
    waiting++;
  }
  audio_trace_on_sample(l, r, dropped, waiting);
  dsp->even_step ^= 1;
}

void dsp_cycle(Dsp *dsp) { step(dsp); }

void dsp_run_steps(Dsp *dsp, uint64_t n) {
  for (; n; n--) step(dsp);
}

bool dsp_echo_may_write(const Dsp *dsp, uint16_t adr, uint16_t len) {
  if (!dsp->echo_writes) return false;
  // Until its registers change, the delay line runs on from echo_offset to
  // the wrap, then over the first echo_length frames again and again.
  uint32_t frames = (uint32_t)dsp->echo_offset + dsp->echo_remaining;
  if (frames < dsp->echo_length) frames = dsp->echo_length;
  for (uint16_t k = 0; k < len; k++)
    if ((uint16_t)(adr + k - dsp->esa_page) < frames * 4) return true;
  return false;
}

// [SECTION] output ring

uint32_t dsp_available(const Dsp *dsp) { return dsp->ring_write - dsp->ring_read; }

static void consume(Dsp *dsp, uint32_t n) {
  uint32_t old = dsp->ring_read;
  dsp->ring_read += n;
  audio_trace_on_consume(old, n, dsp_available(dsp));
}

int dsp_getSamples(Dsp *dsp, int16_t *dst, int max_frames) {
  if (max_frames <= 0) return 0;
  uint32_t n = dsp_available(dsp);
  if (n > (uint32_t)max_frames) n = max_frames;
  for (uint32_t k = 0; k < n; k++) {
    const int16_t *f = dsp->ring[(dsp->ring_read + k) & (kDspRingFrames - 1)];
    dst[2 * k] = f[0];
    dst[2 * k + 1] = f[1];
  }
  consume(dsp, n);
  return (int)n;
}

void dsp_peek(const Dsp *dsp, uint32_t offset, int16_t *left, int16_t *right) {
  const int16_t *f = dsp->ring[(dsp->ring_read + offset) & (kDspRingFrames - 1)];
  *left = f[0];
  *right = f[1];
}

void dsp_advance(Dsp *dsp, uint32_t frames) {
  uint32_t n = dsp_available(dsp);
  consume(dsp, frames < n ? frames : n);
}

uint32_t dsp_trimSamples(Dsp *dsp, uint32_t keep) {
  uint32_t n = dsp_available(dsp);
  if (n <= keep) return 0;
  dsp->ring_read += n - keep;
  return n - keep;
}

void dsp_output_ring_save(const Dsp *dsp, DspRingSnapshot *out) {
  if (!dsp || !out) return;
  memcpy(out->ring, dsp->ring, sizeof(out->ring));
  out->ring_write = dsp->ring_write;
  out->ring_read = dsp->ring_read;
}

void dsp_output_ring_restore(Dsp *dsp, const DspRingSnapshot *snap) {
  if (!dsp || !snap) return;
  memcpy(dsp->ring, snap->ring, sizeof(dsp->ring));
  dsp->ring_write = snap->ring_write;
  dsp->ring_read = snap->ring_read;
}

uint32_t dsp_output_ring_write(const Dsp *dsp) { return dsp ? dsp->ring_write : 0; }

void dsp_output_ring_set_write(Dsp *dsp, uint32_t value) {
  if (!dsp) return;
  // The fill level is write - read; a write counter behind the reader would
  // read as a nearly full ring.
  dsp->ring_write = (int32_t)(value - dsp->ring_read) < 0 ? dsp->ring_read : value;
}

// [SECTION] state stream

template <typename T>
static T block_field(const uint8_t *block, size_t field_offset) {
  T v;
  memcpy(&v, block + field_offset - offsetof(Dsp, regs), sizeof(T));
  return v;
}

bool dsp_block_valid(const uint8_t *block) {
  if (block_field<uint8_t>(block, offsetof(Dsp, fir_index)) > 7) return false;
  uint16_t len = block_field<uint16_t>(block, offsetof(Dsp, echo_length));
  if (len != 1 && (len % 512 != 0 || len > 15 * 512 || len == 0)) return false;
  uint16_t remaining = block_field<uint16_t>(block, offsetof(Dsp, echo_remaining));
  uint16_t offset = block_field<uint16_t>(block, offsetof(Dsp, echo_offset));
  // EDL changes take effect at the next wrap, so the position is bounded by
  // the largest echo buffer, not by the current length.
  if (remaining == 0 || remaining > 15 * 512 || offset >= 15 * 512) return false;
  uint32_t w = block_field<uint32_t>(block, offsetof(Dsp, ring_write));
  uint32_t r = block_field<uint32_t>(block, offsetof(Dsp, ring_read));
  if (w - r > kDspRingFrames) return false;
  return true;
}

void dsp_saveload(Dsp *dsp, StateStream *st) {
  uint8_t *block = reinterpret_cast<uint8_t *>(dsp) + offsetof(Dsp, regs);
  if (st->saving) {
    state_transfer(st, block, kDspBlockSize);
    return;
  }
  uint8_t *tmp = (uint8_t *)malloc(kDspBlockSize);
  if (!tmp) {
    fail_stream(st);
    return;
  }
  state_transfer(st, tmp, kDspBlockSize);
  if (!st->failed && !dsp_block_valid(tmp)) fail_stream(st);
  if (!st->failed) {
    memcpy(block, tmp, kDspBlockSize);
    dsp->quiet = 0;
  }
  free(tmp);
}
