/*
 * Implements the memory and file stream kinds. Each kind has one transfer function whose copy
 * direction follows the saving flag, and a peek function that reads ahead on load streams without
 * moving their position. A stream's kind is known only by which transfer function it holds.
 * Failure is sticky: once failed is set, later transfers do nothing, so a saveload sequence can
 * run to its end and be checked once.
 */
#include "runtime/snes/state_stream.h"

#include <climits>
#include <cstring>

void memory_sli_func(StateStream *st, void *data, size_t count) {
  if (st->failed) return;
  uint64_t end = st->position + count;
  // The sum wrapped past 2^64, so the request cannot fit in any buffer.
  if (end < st->position) { st->failed = 1; return; }
  if (st->buffer) {
    if (end > st->capacity) { st->failed = 1; return; }
    if (count) {
      if (st->saving) memcpy(st->buffer + st->position, data, count);
      else memcpy(data, st->buffer + st->position, count);
    }
    st->position = end;
  } else if (st->saving) {
    st->position = end;  // counting mode: sizes a snapshot without writing it
  } else {
    // A load stream with no buffer has nothing to read from.
    st->failed = 1;
  }
}

bool memory_sli_peek(StateStream *st, uint64_t offset, void *dst, size_t count) {
  if (st->saving || st->failed || !st->buffer) return false;
  if (st->position > st->capacity) return false;
  // Room is taken by subtraction so that offset plus count can never overflow; for example,
  // capacity 100 and position 90 leave 10, so offset 4 with count 7 is refused.
  uint64_t room = st->capacity - st->position;
  if (offset > room) return false;
  if (count > room - offset) return false;
  if (count) memcpy(dst, st->buffer + st->position + offset, count);
  return true;
}

void file_sli_func(StateStream *st, void *data, size_t count) {
  if (st->failed || count == 0) return;
  size_t n = st->saving ? fwrite(data, 1, count, st->file) : fread(data, 1, count, st->file);
  if (n != count) st->failed = 1;
}

bool file_sli_peek(StateStream *st, uint64_t offset, void *dst, size_t count) {
  if (st->saving || st->failed || !st->file) return false;
  long pos = ftell(st->file);
  if (pos < 0) return false;
  // Keeps pos plus offset within long, and within int too, before the cast to long.
  if (offset > (uint64_t)(LONG_MAX < INT_MAX ? LONG_MAX : INT_MAX) - (uint64_t)pos) return false;
  if (fseek(st->file, pos + (long)offset, SEEK_SET) != 0) return false;
  size_t n = count ? fread(dst, 1, count, st->file) : 0;
  // Seeks back even after a short read, so a peek never moves the read position.
  bool back = fseek(st->file, pos, SEEK_SET) == 0;
  return n == count && back;
}

StateStream state_stream_memory(uint8_t *buffer, uint64_t capacity, bool saving) {
  StateStream st{};
  st.transfer = memory_sli_func;
  st.peek = saving ? nullptr : memory_sli_peek;
  st.buffer = buffer;
  st.capacity = capacity;
  st.saving = saving ? 1 : 0;
  return st;
}

StateStream state_stream_file(FILE *file, bool saving) {
  StateStream st{};
  st.transfer = file_sli_func;
  st.peek = saving ? nullptr : file_sli_peek;
  st.file = file;
  st.saving = saving ? 1 : 0;
  return st;
}

void RtlStateStreamFail(StateStream *st) {
  if (state_is_memory(st) || state_is_file(st)) st->failed = 1;
}

int64_t RtlStateBytesRemaining(StateStream *st) {
  if (!st || st->saving || st->failed) return -1;
  if (state_is_memory(st)) {
    if (st->position > st->capacity) return -1;
    return (int64_t)(st->capacity - st->position);
  }
  if (state_is_file(st)) {
    long pos = ftell(st->file);
    // The size is found by seeking to the end and then returning to pos.
    if (pos < 0 || fseek(st->file, 0, SEEK_END) != 0) return -1;
    long end = ftell(st->file);
    if (fseek(st->file, pos, SEEK_SET) != 0 || end < pos) return -1;
    return (int64_t)(end - pos);
  }
  return -1;
}
