// A second S-DD1 decoder, written from the published description of the
// scheme, for differential tests of the runtime's decompressor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sdd1_ref {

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

}  // namespace sdd1_ref
