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
#include "sdd1_reference.h"

namespace {

using sdd1_ref::ReferenceDecoder;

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
  for (size_t in_len : {size_t(1), size_t(7), size_t(40)}) {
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
