// The S-DSP: BRR decoding against the public format, the Gaussian table,
// a looped square wave measured on the dumped WAV, echo, key timing, mute,
// end-of-sample handling and the output ring.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "runtime/snes/state_stream.h"
#include "runtime/snes/traces.h"
#include "runtime/snes/apu.h"
#include "runtime/snes/dsp.h"
#include "runtime/snes/spc700.h"

namespace {

struct DspFixture : ::testing::Test {
  Apu *apu = nullptr;
  Dsp *dsp = nullptr;
  uint8_t *ram = nullptr;
  void SetUp() override {
    apu = apu_init();
    apu_reset(apu);
    dsp = apu->dsp;
    ram = apu->ram;
    dsp_write(dsp, 0x6c, 0x20);  // out of reset, unmuted, echo writes off
    dsp_write(dsp, 0x5d, 0x02);  // sample directory at $0200
  }
  void TearDown() override { apu_free(apu); }

  void set_sample(int srcn, uint16_t start, uint16_t loop) {
    ram[0x200 + srcn * 4] = start & 0xff;
    ram[0x201 + srcn * 4] = start >> 8;
    ram[0x202 + srcn * 4] = loop & 0xff;
    ram[0x203 + srcn * 4] = loop >> 8;
  }
  void put_block(uint16_t at, uint8_t header, const uint8_t data[8]) {
    ram[at] = header;
    memcpy(&ram[at + 1], data, 8);
  }
  // Voice v plays sample srcn at a fixed direct gain level.
  void play(int v, int srcn, uint16_t pitch, uint8_t gain = 0x7f) {
    dsp_write(dsp, v << 4 | 0, 0x7f);
    dsp_write(dsp, v << 4 | 1, 0x7f);
    dsp_write(dsp, v << 4 | 2, pitch & 0xff);
    dsp_write(dsp, v << 4 | 3, pitch >> 8);
    dsp_write(dsp, v << 4 | 4, srcn);
    dsp_write(dsp, v << 4 | 5, 0x00);  // GAIN mode
    dsp_write(dsp, v << 4 | 7, gain);
    dsp_write(dsp, 0x0c, 0x7f);
    dsp_write(dsp, 0x1c, 0x7f);
    dsp_write(dsp, 0x4c, 1 << v);
  }
  void steps(int n) {
    for (int k = 0; k < n; k++) dsp_cycle(dsp);
  }
};

// One sample of the public BRR format, written with floor divisions instead of shifts.
int brr_reference(int nibble, int shift, int filter, int p1, int p2) {
  int n = nibble > 7 ? nibble - 16 : nibble;
  long s = shift <= 12 ? (long)std::floor(n * std::ldexp(1.0, shift) / 2.0) : (n < 0 ? -2048 : 0);
  switch (filter) {
    case 1: s += p1 + (long)std::floor(-p1 / 16.0); break;
    case 2: s += 2L * p1 + (long)std::floor(-3.0 * p1 / 32.0) - p2 + (long)std::floor(p2 / 16.0); break;
    case 3: s += 2L * p1 + (long)std::floor(-13.0 * p1 / 64.0) - p2 + (long)std::floor(3.0 * p2 / 16.0); break;
  }
  if (s > 32767) s = 32767;
  if (s < -32768) s = -32768;
  s &= 0x7fff;  // 15 bits
  return s >= 0x4000 ? (int)s - 0x8000 : (int)s;
}

TEST_F(DspFixture, BrrEveryFilterAndShiftMatchesPublicFormat) {
  // Block 1 leaves a large history; block 2 carries the filter and shift under test.
  const uint8_t warmup[8] = {0x77, 0x77, 0x77, 0x76, 0x54, 0x32, 0x7f, 0x71};
  const uint8_t data[8] = {0x07, 0x8f, 0x19, 0xe2, 0x6a, 0x3c, 0xd5, 0x4b};
  for (int filter = 0; filter < 4; filter++) {
    for (int shift = 0; shift < 16; shift++) {
      TearDown();
      SetUp();
      set_sample(0, 0x1000, 0x1000);
      put_block(0x1000, 0xc0, warmup);  // shift 12, filter 0
      put_block(0x1009, shift << 4 | filter << 2, data);
      play(0, 0, 0x1000);
      DspVoice &v = dsp->voices[0];
      int guard = 0;
      std::vector<int> first;
      while (v.brr_address != 0x1012 && guard++ < 200) {
        dsp_cycle(dsp);
        if (v.brr_address == 0x1009 && first.empty()) first.assign(v.buffer + 3, v.buffer + 19);
      }
      ASSERT_EQ(v.brr_address, 0x1012) << "second block never decoded";
      ASSERT_EQ(first.size(), 16u);
      int p1 = first[15], p2 = first[14];
      for (int k = 0; k < 16; k++) {
        int nibble = k % 2 == 0 ? data[k / 2] >> 4 : data[k / 2] & 15;
        int want = brr_reference(nibble, shift, filter, p1, p2);
        EXPECT_EQ(v.buffer[3 + k], want) << "filter " << filter << " shift " << shift << " sample " << k;
        p2 = p1;
        p1 = want;
      }
      // The three newest samples of block 1 were kept in front.
      EXPECT_EQ(v.buffer[0], first[13]);
      EXPECT_EQ(v.buffer[2], first[15]);
    }
  }
}

TEST(DspTables, GaussianTableIsMonotonicAndTapsSumToUnity) {
  for (int i = 1; i < 512; i++) EXPECT_GE(gaussValues[i], gaussValues[i - 1]) << i;
  for (int i = 0; i < 256; i++) {
    int sum = gaussValues[255 - i] + gaussValues[511 - i] + gaussValues[256 + i] + gaussValues[i];
    EXPECT_GE(sum, 2046) << i;
    EXPECT_LE(sum, 2050) << i;
  }
  EXPECT_EQ(rateValues[0], 0);
  EXPECT_EQ(rateValues[1], 2048);
  EXPECT_EQ(rateValues[31], 1);
}

struct Wav {
  uint32_t rate = 0;
  std::vector<int16_t> left;
};

bool read_wav(const std::string &path, Wav *out) {
  FILE *f = fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t h[44];
  bool ok = fread(h, 1, 44, f) == 44 && memcmp(h, "RIFF", 4) == 0 && memcmp(h + 36, "data", 4) == 0;
  if (ok) {
    out->rate = h[24] | h[25] << 8 | h[26] << 16 | (uint32_t)h[27] << 24;
    int16_t fr[2];
    while (fread(fr, 2, 2, f) == 2) out->left.push_back(fr[0]);
  }
  fclose(f);
  return ok;
}

void fft(std::vector<std::complex<double>> &a) {
  size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; i++) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    std::complex<double> w(std::cos(-2 * M_PI / len), std::sin(-2 * M_PI / len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wn(1);
      for (size_t k = 0; k < len / 2; k++) {
        auto u = a[i + k], v = a[i + k + len / 2] * wn;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
        wn *= w;
      }
    }
  }
}

TEST_F(DspFixture, SixteenSampleSquareAtPitch1000IsA2000HzTone) {
  const uint8_t square[8] = {0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, square);  // shift 11, end + loop onto itself
  audio_trace_reset();
  play(0, 0, 0x1000);
  steps(40000);

  char path[] = "/tmp/dsp_tone_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  uint64_t first = 0, count = 0;
  ASSERT_EQ(audio_trace_dump_wav(path, -1, 0, &first, &count), 0);
  Wav wav;
  ASSERT_TRUE(read_wav(path, &wav));
  unlink(path);
  ASSERT_GE(wav.left.size(), 32768u + 1000);

  const size_t n = 32768;
  std::vector<std::complex<double>> a(n);
  for (size_t k = 0; k < n; k++) a[k] = wav.left[wav.left.size() - n + k];
  fft(a);
  size_t peak = 1;
  for (size_t k = 1; k < n / 2; k++)
    if (std::abs(a[k]) > std::abs(a[peak])) peak = k;
  double hz = (double)peak * wav.rate / n;
  // 16 samples per period at one sample per step is 2000 Hz of emulated time;
  // the WAV header states the console's 32040 Hz output rate.
  EXPECT_NEAR(hz, 2000.0 * wav.rate / 32000.0, 2.0);
  EXPECT_NEAR(hz, 2000.0, 5.0);
  // A square wave: the third harmonic is present and weaker.
  EXPECT_GT(std::abs(a[peak]), 2 * std::abs(a[peak * 3]));
  EXPECT_GT(std::abs(a[peak * 3]), 20 * std::abs(a[peak * 2]));
}

TEST_F(DspFixture, EchoWithEdlZeroUsesOneFrame) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  memset(&ram[0x6000], 0x5a, 0x1000);
  dsp_write(dsp, 0x6d, 0x60);  // ESA $6000
  dsp_write(dsp, 0x7d, 0x00);  // EDL 0
  dsp_write(dsp, 0x4d, 0x01);  // EON voice 0
  dsp_write(dsp, 0x6c, 0x00);  // echo writes on
  play(0, 0, 0x1000);
  steps(3000);
  EXPECT_EQ(dsp->echo_length, 1);
  EXPECT_EQ(dsp->echo_offset, 0);
  for (int k = 4; k < 0x200; k++) ASSERT_EQ(ram[0x6000 + k], 0x5a) << k;
  int16_t left = (int16_t)(ram[0x6000] | ram[0x6001] << 8);
  EXPECT_GT(left, 1000);       // the voice reached the echo buffer
  EXPECT_EQ(left & 1, 0);      // with its lowest bit cleared

  // EDL 1 = 512 frames, taken at the next wrap.
  dsp_write(dsp, 0x7d, 0x01);
  steps(1);
  EXPECT_EQ(dsp->echo_remaining, 512);
  steps(600);
  EXPECT_EQ(dsp->echo_offset, 600 - 512);
  EXPECT_EQ(ram[0x6000 + 4 * 512], 0x5a);  // nothing beyond the 512 frames
}

// A loaded image may put the echo frame at the very top of RAM: its bytes
// wrap to $0000 on both the read and the write, never past the end.
TEST_F(DspFixture, EchoFrameAtTheTopOfRamWrapsToZero) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  dsp_write(dsp, 0x4d, 0x01);  // EON voice 0
  dsp_write(dsp, 0x6c, 0x00);  // echo writes on
  play(0, 0, 0x1000);
  steps(200);
  dsp->esa_page = 0xfffe;  // as an image from a file could hold it
  dsp->echo_offset = 0;
  ram[0xfffe] = 0x34;
  ram[0xffff] = 0x92;
  ram[0x0000] = 0x78;
  ram[0x0001] = 0x56;
  const int idx = dsp->fir_index;
  steps(1);
  EXPECT_EQ(dsp->fir_hist_l[idx], (int16_t)0x9234 >> 1);
  EXPECT_EQ(dsp->fir_hist_r[idx], 0x5678 >> 1);
  const int16_t left = (int16_t)(ram[0xfffe] | ram[0xffff] << 8);
  const int16_t right = (int16_t)(ram[0x0000] | ram[0x0001] << 8);
  EXPECT_GT(left, 1000);  // the voice's echo went there
  EXPECT_EQ(left, right);
}

// The echo filter's output is fed back into the delay line even when the
// echo volume is 0: the delay line must not depend on the echo volume.
TEST_F(DspFixture, EchoFeedbackDoesNotDependOnTheEchoVolume) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x99, 0x99, 0x99, 0x99};
  auto delay_line = [&](uint8_t evol, uint8_t efb) {
    Apu *own = apu_init();
    apu_reset(own);
    Apu *const fixture_apu = apu;
    apu = own;
    dsp = own->dsp;
    ram = own->ram;
    dsp_write(dsp, 0x5d, 0x02);
    set_sample(0, 0x1000, 0x1000);
    put_block(0x1000, 0xb3, tone);
    dsp_write(dsp, 0x6d, 0x60);  // ESA $6000
    dsp_write(dsp, 0x7d, 0x01);  // EDL 1: 512 frames
    dsp_write(dsp, 0x4d, 0x01);  // EON voice 0
    dsp_write(dsp, 0x0d, efb);   // EFB
    dsp_write(dsp, 0x0f, 0x7f);  // FIR: the first tap only
    dsp_write(dsp, 0x2c, evol);  // EVOL left and right
    dsp_write(dsp, 0x3c, evol);
    dsp_write(dsp, 0x6c, 0x00);  // echo writes on
    play(0, 0, 0x1000);
    steps(3000);
    std::vector<uint8_t> line(ram + 0x6000, ram + 0x6800);
    apu_free(own);
    apu = fixture_apu;
    dsp = apu->dsp;
    ram = apu->ram;
    return line;
  };
  const std::vector<uint8_t> silent = delay_line(0x00, 0x40);
  EXPECT_EQ(silent, delay_line(0x01, 0x40));
  EXPECT_EQ(delay_line(0x00, 0x00), delay_line(0x30, 0x00));
  EXPECT_NE(silent, delay_line(0x00, 0x00)) << "the feedback reaches the delay line";
}

TEST_F(DspFixture, KeyOnWaitsForEvenStepAndKeyOffReleases) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  steps(1);
  ASSERT_EQ(dsp->even_step, 1);  // the next step handles keys
  steps(1);
  ASSERT_EQ(dsp->even_step, 0);  // the next step does not
  play(0, 0, 0x1000);
  DspVoice &v = dsp->voices[0];
  steps(1);
  EXPECT_EQ(v.key_on, 1);
  EXPECT_EQ(v.brr_address, 0);  // not started yet
  steps(1);
  EXPECT_EQ(v.key_on, 0);
  EXPECT_EQ(v.env_state, kEnvAttack);
  EXPECT_EQ(v.brr_address, 0x1000);
  EXPECT_EQ(v.env_level, 0x7f << 4);  // direct gain applies on the same step

  // KON with a 0 bit clears a pending key-on.
  dsp_write(dsp, 0x4c, 0x02);
  dsp_write(dsp, 0x4c, 0x00);
  EXPECT_EQ(dsp->voices[1].key_on, 0);

  steps(40);
  dsp_write(dsp, 0x5c, 0x01);  // KOFF
  if (!dsp->even_step) steps(1);
  steps(1);
  EXPECT_EQ(v.env_state, kEnvRelease);
  uint16_t level = v.env_level;
  steps(10);
  EXPECT_EQ(v.env_level, level - 80);
  steps(300);
  EXPECT_EQ(v.env_level, 0);
}

// A key-on while the voice plays: with a direct gain the envelope is up on
// the key-on step itself, so that step still sounds the sample the voice was
// playing (read before the key-on clears the buffer); silence starts with
// the next step.
TEST_F(DspFixture, KeyOnStepStillSoundsTheBufferItClears) {
  const uint8_t tone[8] = {0x17, 0x35, 0x7f, 0x61, 0x9a, 0xdc, 0xf3, 0x28};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  play(0, 0, 0x1000);
  DspVoice &v = dsp->voices[0];
  steps(200);
  // A step that handles keys and moves within the decoded samples.
  while (!(dsp->even_step && v.counter >= 0x1000 && v.counter + 0x1000 <= 0xffff)) steps(1);
  const int counter = v.counter + 0x1000;
  const int sample = dsp_getSample(dsp, 0, counter >> 12, (counter >> 4) & 255);
  ASSERT_NE(sample, 0);
  dsp_write(dsp, 0x4c, 0x01);  // KON again
  steps(1);
  ASSERT_EQ(v.env_level, 0x7f << 4);
  EXPECT_EQ(v.last_output, (int16_t)((sample * (0x7f << 4)) >> 11));
  EXPECT_EQ(dsp_read(dsp, 0x09), (uint8_t)((sample * (0x7f << 4)) >> 18));
  steps(1);
  EXPECT_EQ(v.last_output, 0);  // the cleared buffer
}

TEST_F(DspFixture, EnvelopeShapes) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  struct Case {
    const char *what;
    uint8_t adsr1, adsr2, gain;
    int steps;  // from the key-on step on
    uint16_t level;
    uint8_t state;
  } cases[] = {
      {"fastest attack: +1024 per step", 0x8f, 0xe0, 0, 1, 1024, kEnvAttack},
      {"attack reaches decay capped", 0x8f, 0xe0, 0, 2, 2047, kEnvDecay},
      {"first decay step falls below sustain", 0x8f, 0xe0, 0, 2 + 64, 2039, kEnvSustain},
      {"sustain rate 0 holds", 0x8f, 0xe0, 0, 400, 2039, kEnvSustain},
      {"slow attack: +32 per 2048 steps", 0x80, 0xe0, 0, 2048 * 3, 96, kEnvAttack},
      {"GAIN linear increase", 0x00, 0x00, 0xdf, 10, 320, kEnvAttack},
      {"GAIN linear increase caps", 0x00, 0x00, 0xdf, 100, 2047, kEnvDecay},
      {"GAIN bent increase", 0x00, 0x00, 0xff, 50, 1552, kEnvAttack},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    set_sample(0, 0x1000, 0x1000);
    put_block(0x1000, 0xb3, tone);
    play(0, 0, 0x1000);
    dsp_write(dsp, 0x05, c.adsr1);
    dsp_write(dsp, 0x06, c.adsr2);
    dsp_write(dsp, 0x07, c.gain);
    if (!dsp->even_step) steps(1);
    steps(c.steps);
    EXPECT_EQ(dsp->voices[0].env_level, c.level) << c.what;
    EXPECT_EQ(dsp->voices[0].env_state, c.state) << c.what;
    EXPECT_EQ(dsp_read(dsp, 0x08), c.level >> 4) << c.what;
  }
  // Decreasing GAIN from a direct level.
  struct Down {
    uint8_t gain;
    int steps;
    uint16_t level;
  } downs[] = {{0x9f, 10, 2032 - 320}, {0x9f, 100, 0}, {0xbf, 1, 2024}, {0xbf, 2, 2016}};
  for (const Down &d : downs) {
    TearDown();
    SetUp();
    set_sample(0, 0x1000, 0x1000);
    put_block(0x1000, 0xb3, tone);
    play(0, 0, 0x1000, 0x7f);
    steps(4);
    ASSERT_EQ(dsp->voices[0].env_level, 2032);
    dsp_write(dsp, 0x07, d.gain);
    steps(d.steps);
    EXPECT_EQ(dsp->voices[0].env_level, d.level) << std::hex << (int)d.gain << std::dec << " " << d.steps;
  }
}

// A voice with no pitch and its envelope at 0 is silent, but a step still
// moves its envelope, takes its keys and clears stale ENVX/OUTX values.
TEST_F(DspFixture, SilentVoiceAtPitchZeroStillTakesEnvelopeAndKeys) {
  struct Case {
    const char *what;
    std::vector<std::pair<uint8_t, uint8_t>> writes;  // voice 1's registers and others
    uint16_t level;
    uint8_t state;
  } cases[] = {
      {"GAIN linear increase ramps", {{0x15, 0x00}, {0x17, 0xdf}}, 64, kEnvAttack},
      {"ADSR attack with a rate rises", {{0x15, 0x8f}}, 2047, kEnvDecay},
      {"direct GAIN sets the level", {{0x15, 0x00}, {0x17, 0x40}}, 0x400, kEnvAttack},
      {"key-on starts the voice", {{0x14, 0x00}, {0x4c, 0x02}}, 0, kEnvAttack},
      {"key-off releases", {{0x5c, 0x02}}, 0, kEnvRelease},
      {"soft reset releases", {{0x6c, 0xa0}}, 0, kEnvRelease},
      {"nothing to do: stale ENVX/OUTX cleared", {{0x18, 0x55}, {0x19, 0x66}, {0x2d, 0x02}}, 0, kEnvAttack},
  };
  for (const Case &c : cases) {
    TearDown();
    SetUp();
    set_sample(0, 0x1000, 0x1000);
    for (auto [reg, val] : c.writes) dsp_write(dsp, reg, val);
    steps(2);  // an odd step, then an even one that takes keys
    const DspVoice &v = dsp->voices[1];
    EXPECT_EQ(v.env_level, c.level) << c.what;
    EXPECT_EQ(v.env_state, c.state) << c.what;
    EXPECT_EQ(v.key_on, 0) << c.what;
    EXPECT_EQ(v.brr_address, c.writes[0].first == 0x14 ? 0x1000 : 0) << c.what;
    EXPECT_EQ(dsp_read(dsp, 0x18), c.level >> 4) << c.what;
    EXPECT_EQ(dsp_read(dsp, 0x19), 0) << c.what;
    EXPECT_EQ(v.last_output, 0) << c.what;
  }
}

// A voice known to be quiet is skipped until a register write or a loaded
// image; the reference forgets that before every step and so checks every
// voice each time. Random register traffic, biased towards what silences a
// voice (pitch 0, key-off, reset, zero gain) and towards stale ENVX/OUTX,
// must leave both alike after every step.
TEST(DspQuietVoices, SkippingThemMatchesCheckingEveryVoiceEachStep) {
  for (uint32_t seed : {1u, 77u, 4242u, 90001u}) {
    SCOPED_TRACE(seed);
    uint32_t r = seed;
    auto rnd = [&](uint32_t m) { return (r = r * 1103515245 + 12345, (r >> 8) % m); };
    Apu *fast_apu = apu_init(), *ref_apu = apu_init();
    apu_reset(fast_apu);
    apu_reset(ref_apu);
    for (int k = 0; k < 0x10000; k++) fast_apu->ram[k] = ref_apu->ram[k] = (uint8_t)rnd(256);
    Dsp *fast = fast_apu->dsp, *ref = ref_apu->dsp;
    auto write = [&](uint8_t adr, uint8_t val) {
      dsp_write(fast, adr, val);
      dsp_write(ref, adr, val);
    };
    write(0x5d, 0x02);
    write(0x6c, 0x20);
    write(0x0c, 0x7f);
    write(0x1c, 0x81);
    std::vector<uint8_t> image(kDspBlockSize);
    std::vector<uint8_t> unit_image(size_t{kApuRawBlockSize} + size_t{kDspBlockSize} + size_t{kSpcBlockSize});
    bool have_image = false;
    int some_quiet = 0;
    for (int step = 0; step < 6000; step++) {
      if (rnd(6) == 0) {
        const uint8_t v = (uint8_t)(rnd(8) << 4);
        const uint8_t zero_or_any = rnd(2) ? 0 : (uint8_t)rnd(256);
        switch (rnd(12)) {
          case 0: write(v | 2, zero_or_any); break;
          case 1: write(v | 3, zero_or_any); break;
          case 2: write(v | 5, (uint8_t)rnd(256)); break;
          case 3: write(v | 6, (uint8_t)rnd(256)); break;
          case 4: write(v | 7, zero_or_any); break;
          case 5: write(0x4c, (uint8_t)rnd(256)); break;
          case 6: write(0x5c, rnd(2) ? 0 : (uint8_t)rnd(256)); break;
          case 7: write(0x6c, rnd(4) ? 0x20 : (uint8_t)(rnd(2) ? 0xa0 : 0x7f)); break;
          case 8: write((uint8_t)(v | 8 | rnd(2)), (uint8_t)rnd(256)); break;  // stale ENVX/OUTX
          case 9: write(rnd(2) ? 0x2d : 0x3d, (uint8_t)rnd(256)); break;       // PMON / NON
          case 10: write(v | (uint8_t)rnd(2), (uint8_t)rnd(256)); break;       // volumes
          default: write(v | 4, (uint8_t)rnd(4)); break;
        }
      }
      if (step == 1500) {
        StateStream st = state_stream_memory(image.data(), image.size(), true);
        dsp_saveload(fast, &st);
        StateStream whole = state_stream_memory(unit_image.data(), unit_image.size(), true);
        apu_saveload(fast_apu, &whole);
        have_image = true;
      }
      // An older image over a newer state: the S-DSP's own, then the unit's.
      if (have_image && step % 2000 == 1999) {
        const bool unit = step % 4000 == 3999;
        for (Apu *u : {fast_apu, ref_apu}) {
          StateStream st = unit ? state_stream_memory(unit_image.data(), unit_image.size(), false)
                                : state_stream_memory(image.data(), image.size(), false);
          if (unit) apu_saveload(u, &st);
          else dsp_saveload(u->dsp, &st);
          ASSERT_FALSE(st.failed);
        }
      }
      dsp_cycle(fast);
      ref->quiet = 0;
      dsp_cycle(ref);
      ASSERT_EQ(memcmp(fast->regs, ref->regs, offsetof(Dsp, ring) - offsetof(Dsp, regs)), 0) << step;
      ASSERT_EQ(fast->ring_write, ref->ring_write);
      const uint32_t last = (fast->ring_write - 1) & (kDspRingFrames - 1);
      ASSERT_EQ(memcmp(fast->ring[last], ref->ring[last], sizeof(fast->ring[last])), 0) << step;
      some_quiet += fast->quiet != 0 && fast->quiet != 0xff;
    }
    EXPECT_GT(some_quiet, 1000);  // the short cut was taken, and not for every voice
    apu_free(fast_apu);
    apu_free(ref_apu);
  }
}

TEST_F(DspFixture, MuteFillsRingWithSilenceWhileVoicesRun) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x1000);
  put_block(0x1000, 0xb3, tone);
  dsp_write(dsp, 0x6c, 0x60);  // mute
  play(0, 0, 0x1000);
  uint32_t w0 = dsp->ring_write;
  steps(200);
  EXPECT_EQ(dsp->ring_write - w0, 200u);
  for (uint32_t k = w0; k < dsp->ring_write; k++) {
    ASSERT_EQ(dsp->ring[k & 8191][0], 0);
    ASSERT_EQ(dsp->ring[k & 8191][1], 0);
  }
  EXPECT_GT(dsp_read(dsp, 0x08), 0);  // ENVX
  EXPECT_NE(dsp_read(dsp, 0x09), 0);  // OUTX
  dsp_write(dsp, 0x6c, 0x20);
  steps(10);
  EXPECT_NE(dsp->ring[(dsp->ring_write - 1) & 8191][0], 0);
}

TEST_F(DspFixture, EndWithoutLoopReleasesAndSetsEndx) {
  const uint8_t tone[8] = {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77};
  set_sample(0, 0x1000, 0x2000);
  put_block(0x1000, 0xb1, tone);  // end, no loop
  dsp_write(dsp, 0x7c, 0x00);
  EXPECT_EQ(dsp_read(dsp, 0x7c), 0);
  play(0, 0, 0x1000);
  DspVoice &v = dsp->voices[0];
  int k = 0;
  while (v.brr_address != 0x1009 && k++ < 100) steps(1);
  ASSERT_EQ(v.brr_address, 0x1009);
  EXPECT_EQ(dsp_read(dsp, 0x7c) & 1, 0);
  EXPECT_GT(v.env_level, 0);
  steps(15);  // the block plays out
  EXPECT_EQ(dsp_read(dsp, 0x7c) & 1, 0);
  steps(1);   // the next block fetch meets the end flag
  EXPECT_EQ(dsp_read(dsp, 0x7c) & 1, 1);
  EXPECT_EQ(v.env_state, kEnvRelease);
  EXPECT_EQ(v.brr_address, 0x2009);  // went on from the loop address
  dsp_write(dsp, 0x7c, 0xff);        // any write clears ENDX
  EXPECT_EQ(dsp_read(dsp, 0x7c), 0);
}

TEST_F(DspFixture, OutputRingFullTrimAndWriteCounter) {
  steps(8192 + 50);
  EXPECT_EQ(dsp_available(dsp), 8192u);
  EXPECT_EQ(dsp->ring_write, 8192u);
  std::vector<int16_t> buf(200);
  EXPECT_EQ(dsp_getSamples(dsp, buf.data(), 100), 100);
  EXPECT_EQ(dsp_getSamples(dsp, buf.data(), 0), 0);
  steps(150);
  EXPECT_EQ(dsp->ring_write, 8292u);
  EXPECT_EQ(dsp_available(dsp), 8192u);

  struct Case {
    uint32_t waiting, keep, dropped;
  } cases[] = {{6000, 4096, 1904}, {3000, 4096, 0}, {4096, 4096, 0}, {10, 0, 10}};
  for (const Case &c : cases) {
    dsp->ring_read = 1000;
    dsp->ring_write = 1000 + c.waiting;
    EXPECT_EQ(dsp_trimSamples(dsp, c.keep), c.dropped);
    EXPECT_EQ(dsp_available(dsp), c.waiting - c.dropped);
  }

  dsp->ring_read = 5000;
  dsp_output_ring_set_write(dsp, 4000);
  EXPECT_EQ(dsp->ring_write, 5000u);
  dsp_output_ring_set_write(dsp, 5100);
  EXPECT_EQ(dsp->ring_write, 5100u);
  // Counters are free-running: the fill survives their wrap.
  dsp->ring_read = 0xfffffff0u;
  dsp_output_ring_set_write(dsp, 0x10);
  EXPECT_EQ(dsp_available(dsp), 0x20u);

  DspRingSnapshot *snap = new DspRingSnapshot();
  dsp->ring[3][0] = 1234;
  dsp_output_ring_save(dsp, snap);
  dsp->ring[3][0] = 0;
  dsp->ring_write = 7;
  dsp_output_ring_restore(dsp, snap);
  EXPECT_EQ(dsp->ring[3][0], 1234);
  EXPECT_EQ(dsp->ring_write, 0x10u);
  delete snap;
}

}  // namespace
