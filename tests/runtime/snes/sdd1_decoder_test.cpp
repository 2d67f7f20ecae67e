// The S-DD1 decompressor checked against a second decoder written here from
// the published description of the scheme. Every byte string is a valid
// compressed stream, so random inputs over all bitplane types and context
// selectors exercise the whole state space.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "runtime/snes/sdd1.h"

namespace {

// A reference decoder organised differently from the runtime's: a plain bit
// reader instead of a byte window, closed forms for the bitplane sequence,
// explicit tap lists for the contexts and computed Golomb run lengths.
class ReferenceDecoder {
 public:
  explicit ReferenceDecoder(const std::vector<uint8_t> &in) : in_(in) {
    uint8_t header = byte(0);
    type_ = header >> 6;
    selector_ = (header >> 4) & 3;
    bit_index_ = 4;  // the coded bits start below the header nibble
    history_.assign(8, std::vector<uint8_t>());
  }

  std::vector<uint8_t> decode(size_t length) {
    std::vector<uint8_t> out(length);
    if (type_ == 3) {
      for (size_t i = 0; i < length; i++) {
        uint8_t v = 0;
        for (int b = 0; b < 8; b++) v |= next_bit() << b;
        out[i] = v;
      }
      return out;
    }
    for (size_t i = 0; i < length; i += 2) {
      uint8_t bits[16];
      for (int k = 0; k < 16; k++) bits[k] = next_bit();
      uint8_t first = 0, second = 0;
      for (int k = 0; k < 8; k++) {
        first = (uint8_t)(first << 1 | bits[2 * k]);
        second = (uint8_t)(second << 1 | bits[2 * k + 1]);
      }
      out[i] = first;
      if (i + 1 < length) out[i + 1] = second;
    }
    return out;
  }

  // The byte the next read would start in.
  size_t stop_byte() const { return bit_index_ / 8; }

 private:
  struct Evolution {
    int code, next_mps, next_lps;
  };
  static constexpr Evolution kEvolution[33] = {
      {0, 25, 25}, {0, 2, 1},   {0, 3, 1},   {0, 4, 2},   {0, 5, 3},   {1, 6, 4},   {1, 7, 5},
      {1, 8, 6},   {1, 9, 7},   {2, 10, 8},  {2, 11, 9},  {2, 12, 10}, {2, 13, 11}, {3, 14, 12},
      {3, 15, 13}, {3, 16, 14}, {3, 17, 15}, {4, 18, 16}, {4, 19, 17}, {5, 20, 18}, {5, 21, 19},
      {6, 22, 20}, {6, 23, 21}, {7, 24, 22}, {7, 24, 23}, {0, 26, 1},  {1, 27, 2},  {2, 28, 4},
      {3, 29, 8},  {4, 30, 12}, {5, 31, 16}, {6, 32, 18}, {7, 24, 22},
  };

  uint8_t byte(size_t i) const { return i < in_.size() ? in_[i] : 0; }

  int read_bit() {
    int bit = (byte(bit_index_ / 8) >> (7 - bit_index_ % 8)) & 1;
    bit_index_++;
    return bit;
  }

  // Golomb code of order n: 0 = a whole run of 2^n MPS; 1 followed by n bits
  // = a shorter run ended by an LPS, its length the n bits inverted and read
  // least significant first.
  void read_run(int n) {
    Gen &g = gen_[n];
    if (read_bit() == 0) {
      g.mps = 1 << n;
      g.lps = false;
      return;
    }
    int count = 0;
    for (int k = 0; k < n; k++) count |= (read_bit() ^ 1) << k;
    g.mps = count;
    g.lps = true;
  }

  int bitplane() const {
    switch (type_) {
      case 0: return bit_number_ & 1;
      case 1: return 2 * ((bit_number_ >> 7) & 3) + (bit_number_ & 1);
      case 2: return 2 * ((bit_number_ >> 7) & 1) + (bit_number_ & 1);
      default: return bit_number_ & 7;
    }
  }

  // Which earlier bits of the plane (1 = the latest) form the context, from
  // the most significant context bit down.
  int context(int plane) const {
    static const std::vector<int> kTaps[4] = {{9, 8, 7, 1}, {9, 8, 0, 1}, {0, 8, 7, 1}, {9, 8, 2, 1}};
    const std::vector<uint8_t> &h = history_[plane];
    int c = 0;
    for (int age : kTaps[selector_]) {
      int bit = age > 0 && (size_t)age <= h.size() ? h[h.size() - age] : 0;
      c = c << 1 | bit;
    }
    return (plane & 1) << 4 | c;
  }

  uint8_t next_bit() {
    int plane = bitplane();
    int c = context(plane);
    Ctx &ctx = ctx_[c];
    int state = ctx.state;
    int mps = ctx.mps;
    int n = kEvolution[state].code;
    Gen &g = gen_[n];
    if (g.mps == 0 && !g.lps) read_run(n);
    int raw;
    if (g.mps > 0) {
      g.mps--;
      raw = 0;
    } else {
      g.lps = false;
      raw = 1;
    }
    if (g.mps == 0 && !g.lps) {
      if (raw) {
        if (state <= 1) ctx.mps ^= 1;
        ctx.state = kEvolution[state].next_lps;
      } else {
        ctx.state = kEvolution[state].next_mps;
      }
    }
    uint8_t bit = (uint8_t)(mps ^ raw);
    history_[plane].push_back(bit);
    bit_number_++;
    return bit;
  }

  struct Gen {
    int mps = 0;
    bool lps = false;
  };
  struct Ctx {
    int state = 0;
    int mps = 0;
  };

  const std::vector<uint8_t> &in_;
  int type_, selector_;
  size_t bit_index_;
  uint64_t bit_number_ = 0;
  Gen gen_[8];
  Ctx ctx_[32];
  std::vector<std::vector<uint8_t>> history_;
};

std::vector<uint8_t> random_stream(std::mt19937 &rng, size_t size, int type, int selector) {
  std::vector<uint8_t> in(size);
  for (auto &b : in) b = (uint8_t)rng();
  in[0] = (uint8_t)((type << 6) | (selector << 4) | (in[0] & 0x0F));
  return in;
}

TEST(Sdd1Decoder, MatchesReferenceOnRandomStreamsOfEveryTypeAndSelector) {
  std::mt19937 rng(0x5dd1);
  for (int type = 0; type < 4; type++) {
    for (int selector = 0; selector < 4; selector++) {
      for (int trial = 0; trial < 12; trial++) {
        // Biased inputs produce long runs and push the contexts into the
        // high states; plain random inputs keep them near the start.
        std::vector<uint8_t> in = random_stream(rng, 64 + rng() % 2048, type, selector);
        if (trial % 3 == 1) for (size_t i = 1; i < in.size(); i++) in[i] &= (uint8_t)rng();
        if (trial % 3 == 2) for (size_t i = 1; i < in.size(); i++) in[i] &= (uint8_t)(rng() & rng());
        uint32_t length = 1 + rng() % 3000;
        SCOPED_TRACE(testing::Message() << "type " << type << " selector " << selector << " trial " << trial
                                        << " length " << length);
        ReferenceDecoder ref(in);
        std::vector<uint8_t> expect = ref.decode(length);
        std::vector<uint8_t> got(length, 0xEE);
        sdd1_decompress(got.data(), in.data(), in.size(), length);
        ASSERT_EQ(expect, got);
      }
    }
  }
}

TEST(Sdd1Decoder, StopsReadingWhereTheReferenceDoes) {
  std::mt19937 rng(77);
  for (int type = 0; type < 4; type++) {
    for (uint32_t length : {1u, 2u, 17u, 256u, 1001u}) {
      std::vector<uint8_t> in = random_stream(rng, 4096, type, (int)(rng() & 3));
      ReferenceDecoder ref(in);
      ref.decode(length);
      Sdd1BufSource src = {in.data(), in.size()};
      Sdd1Decoder dec;
      sdd1_decoder_start(&dec, sdd1_read_from_buf, &src, 0);
      std::vector<uint8_t> out(length);
      sdd1_ol_launch(&dec, out.data(), length);
      EXPECT_EQ(ref.stop_byte(), dec.in_pos) << "type " << type << " length " << length;
    }
  }
}

// A stream shorter than what its output needs reads zeros past its end, and
// never the memory after the buffer.
TEST(Sdd1Decoder, ShortInputReadsZerosPastItsEnd) {
  std::mt19937 rng(3);
  for (size_t in_len : {size_t(1), size_t(2), size_t(7), size_t(40)}) {
    for (int type = 0; type < 4; type++) {
      std::vector<uint8_t> exact = random_stream(rng, in_len, type, type);
      // Heap copy of exactly in_len bytes so that an over-read is caught.
      std::unique_ptr<uint8_t[]> tight(new uint8_t[in_len]);
      memcpy(tight.get(), exact.data(), in_len);
      std::vector<uint8_t> padded = exact;
      padded.resize(in_len + 70000, 0);
      ReferenceDecoder ref(padded);
      std::vector<uint8_t> expect = ref.decode(0x10000);
      std::vector<uint8_t> got(0x10000);
      sdd1_decompress(got.data(), tight.get(), in_len, 0);  // 0 = 65536 bytes
      ASSERT_EQ(expect, got) << "input length " << in_len << " type " << type;
    }
  }
}

TEST(Sdd1Decoder, TablesHoldThePublishedValues) {
  const uint8_t first_runs[9] = {0, 0, 1, 0, 3, 1, 2, 0, 7};
  for (int i = 0; i < 9; i++) EXPECT_EQ(first_runs[i], run_count_table[i]) << i;
  // Index 1xxxxxxx: seven bits inverted and reversed.
  EXPECT_EQ(0x7F, run_count_table[0x80]);
  EXPECT_EQ(0x00, run_count_table[0xFF]);
  EXPECT_EQ(0x01, run_count_table[0xBF]);  // 0111111 -> 1000000 -> reversed 0000001
  // Every state's successors stay inside the table.
  for (const Sdd1EvolutionState &s : evolution_table) {
    EXPECT_LT(s.code_num, 8);
    EXPECT_LT(s.next_if_mps, 33);
    EXPECT_LT(s.next_if_lps, 33);
  }
}

}  // namespace
