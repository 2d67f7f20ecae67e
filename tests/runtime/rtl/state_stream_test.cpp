/*
 * Exercises the save-state streams by running one symmetric saveload function over memory and file
 * streams in both directions. A first pass with a null buffer in save mode only counts bytes, and
 * the position it reaches sizes the buffer for the real save and the load that follows. The tests
 * also pin the failure rules: once a transfer fails, the stream stays failed and the position does
 * not move. A peek reads ahead of the position without moving it. RtlStateStreamFail and
 * RtlStateBytesRemaining leave null or unrecognised streams alone.
 */
#include "runtime/snes/state_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "python_oracle.h"

namespace {

// A part's saveload function: one symmetric sequence of transfers.
struct Part {
  uint8_t a = 0;
  uint16_t b = 0;
  uint32_t c[5] = {};
  uint64_t d = 0;
};

// The same calls serve both save and load, because the stream decides the direction, so the field
// order here is the byte layout: 1 + 2 + 20 + 8 = 31 bytes.
void part_saveload(Part *p, StateStream *st) {
  state_transfer(st, &p->a, 1);
  state_transfer(st, &p->b, 2);
  state_transfer(st, p->c, sizeof p->c);
  state_transfer(st, &p->d, 8);
}

Part sample_part() {
  Part p;
  p.a = 7;
  p.b = 0xBEEF;
  // The values are 1, 0x1001, 0x2001 and so on, none of them zero, so a load that left a field
  // untouched would fail the comparison.
  for (int i = 0; i < 5; i++) p.c[i] = 0x1000u * (uint32_t)i + 1;
  p.d = 0x0123456789ABCDEFull;
  return p;
}

bool same(const Part &x, const Part &y) {
  return x.a == y.a && x.b == y.b && memcmp(x.c, y.c, sizeof x.c) == 0 && x.d == y.d;
}

TEST(StateStream, CountingSizeEqualsBytesWrittenAndRoundTrips) {
  Part p = sample_part();
  // A save stream with no buffer only advances its position, which is how the size of a save is
  // measured before anything is allocated.
  StateStream count = state_stream_memory(nullptr, 0, true);
  count.position = 16;  // a save may start past a reserved header
  part_saveload(&p, &count);
  EXPECT_FALSE(count.failed);
  // 16 header bytes plus the 31 part bytes make 47.
  EXPECT_EQ(count.position, 16u + 1 + 2 + 20 + 8);

  // The buffer is exactly the counted size, so the save must end right at capacity without
  // failing.
  std::vector<uint8_t> buf(count.position);
  StateStream save = state_stream_memory(buf.data(), buf.size(), true);
  save.position = 16;
  part_saveload(&p, &save);
  EXPECT_FALSE(save.failed);
  EXPECT_EQ(save.position, count.position);
  // Save streams offer no peek; only load streams read ahead.
  EXPECT_EQ(save.peek, nullptr);

  Part q;
  StateStream load = state_stream_memory(buf.data(), buf.size(), false);
  load.position = 16;
  part_saveload(&q, &load);
  EXPECT_FALSE(load.failed);
  EXPECT_TRUE(same(p, q));
  // The load consumed all 47 bytes, so nothing remains.
  EXPECT_EQ(RtlStateBytesRemaining(&load), 0);
}

TEST(StateStream, MemoryBoundaries) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  uint8_t out[9] = {};
  // Ending exactly at the capacity succeeds.
  StateStream st = state_stream_memory(buf, 8, false);
  state_transfer(&st, out, 8);
  EXPECT_FALSE(st.failed);
  EXPECT_EQ(st.position, 8u);
  // One byte more fails, the position stays and later transfers do nothing.
  st = state_stream_memory(buf, 8, false);
  state_transfer(&st, out, 3);
  // 3 + 6 = 9 is more than the capacity of 8, so this transfer fails as a whole and moves nothing.
  state_transfer(&st, out, 6);
  EXPECT_TRUE(st.failed);
  EXPECT_EQ(st.position, 3u);
  state_transfer(&st, out, 1);
  EXPECT_EQ(st.position, 3u);
  // A failed stream reports -1 rather than a count.
  EXPECT_EQ(RtlStateBytesRemaining(&st), -1);
  // Same on a save stream: nothing is written past the capacity.
  uint8_t small[4] = {};
  StateStream sv = state_stream_memory(small, 4, true);
  state_transfer(&sv, buf, 5);
  EXPECT_TRUE(sv.failed);
  EXPECT_EQ(sv.position, 0u);
  // The save stream wrote nothing, not even the four bytes that would fit.
  EXPECT_EQ(small[0], 0);
  // A count that overflows the position fails rather than wrapping.
  StateStream wrap = state_stream_memory(nullptr, 0, true);
  // Adding 4 here would wrap the position round to 2 if it were not checked.
  wrap.position = UINT64_MAX - 1;
  state_transfer(&wrap, buf, 4);
  EXPECT_TRUE(wrap.failed);
  EXPECT_EQ(wrap.position, UINT64_MAX - 1);
  // A load stream without a buffer fails on its first transfer.
  StateStream nobuf = state_stream_memory(nullptr, 100, false);
  state_transfer(&nobuf, out, 1);
  EXPECT_TRUE(nobuf.failed);
}

TEST(StateStream, MemoryPeek) {
  uint8_t buf[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  uint8_t out[10] = {};
  StateStream st = state_stream_memory(buf, 10, false);
  st.position = 4;
  ASSERT_NE(st.peek, nullptr);
  // Peek offsets count from the current position: 4 + 0 + 6 = 10 reaches exactly the capacity.
  EXPECT_TRUE(st.peek(&st, 0, out, 6));  // all that remains
  EXPECT_EQ(out[0], 4);
  EXPECT_EQ(out[5], 9);
  EXPECT_EQ(st.position, 4u);
  EXPECT_TRUE(st.peek(&st, 2, out, 4));
  EXPECT_EQ(out[0], 6);
  // 4 + 2 + 5 = 11 runs one byte past 10, so it is refused.
  EXPECT_FALSE(st.peek(&st, 2, out, 5));
  // A zero-length peek still fails when its start, 4 + 7 = 11, lies past the end; at 4 + 6 = 10 it
  // succeeds.
  EXPECT_FALSE(st.peek(&st, 7, out, 0));
  EXPECT_TRUE(st.peek(&st, 6, out, 0));
  st.position = 11;  // beyond the capacity
  EXPECT_FALSE(st.peek(&st, 0, out, 0));
  EXPECT_EQ(RtlStateBytesRemaining(&st), -1);
  st.position = 0;
  // Once the stream is marked failed, it refuses every peek, even one within range.
  RtlStateStreamFail(&st);
  EXPECT_FALSE(st.peek(&st, 0, out, 1));
  StateStream sv = state_stream_memory(buf, 10, true);
  // Called directly on a save stream, the memory peek function refuses.
  EXPECT_FALSE(memory_sli_peek(&sv, 0, out, 1));
}

TEST(StateStream, FailAndRemainingIgnoreForeignStreams) {
  RtlStateStreamFail(nullptr);
  EXPECT_EQ(RtlStateBytesRemaining(nullptr), -1);
  StateStream foreign{};
  // This stream's transfer callback does not come from either constructor, so both helpers treat
  // it as unknown.
  foreign.transfer = [](StateStream *, void *, size_t) {};
  RtlStateStreamFail(&foreign);
  EXPECT_EQ(foreign.failed, 0);
  EXPECT_EQ(RtlStateBytesRemaining(&foreign), -1);
  StateStream sv = state_stream_memory(nullptr, 0, true);
  // A counting save stream has no capacity, so it has no remaining count.
  EXPECT_EQ(RtlStateBytesRemaining(&sv), -1);
}

TEST(StateStream, FileKindBothDirectionsAndPeek) {
  TempDir dir;
  ASSERT_FALSE(dir.path.empty());
  std::string path = dir.file("state.bin");
  Part p = sample_part();
  FILE *f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  StateStream save = state_stream_file(f, true);
  part_saveload(&p, &save);
  EXPECT_FALSE(save.failed);
  EXPECT_EQ(RtlStateBytesRemaining(&save), -1);
  fclose(f);

  f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  StateStream load = state_stream_file(f, false);
  // The file holds the 31 saved bytes, and a fresh load stream sees all of them.
  EXPECT_EQ(RtlStateBytesRemaining(&load), 31);
  uint8_t first = 0;
  uint16_t second = 0;
  EXPECT_TRUE(load.peek(&load, 0, &first, 1));
  EXPECT_TRUE(load.peek(&load, 1, &second, 2));
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 0xBEEF);
  // 30 + 2 = 32 bytes would be needed, but the file holds 31.
  EXPECT_FALSE(load.peek(&load, 30, &second, 2));  // one byte short
  EXPECT_EQ(RtlStateBytesRemaining(&load), 31);    // peeks never move
  Part q;
  part_saveload(&q, &load);
  EXPECT_FALSE(load.failed);
  EXPECT_TRUE(same(p, q));
  EXPECT_EQ(RtlStateBytesRemaining(&load), 0);
  // An offset far past the end of the file is refused.
  EXPECT_FALSE(load.peek(&load, (uint64_t)1 << 31, &first, 1));
  uint8_t extra;
  // Reading past the end of the file is a short read, which marks the stream failed.
  state_transfer(&load, &extra, 1);  // short read
  EXPECT_TRUE(load.failed);
  EXPECT_EQ(RtlStateBytesRemaining(&load), -1);
  fclose(f);
}

}  // namespace
