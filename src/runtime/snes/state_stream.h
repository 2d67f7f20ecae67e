// The one stream type every machine part saves and loads itself through.
// A single transfer operation serves both directions, so each part's
// saveload function is one symmetric sequence of transfers.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct StateStream;

typedef void (*StateTransferFunc)(StateStream *st, void *data, size_t count);
typedef bool (*StatePeekFunc)(StateStream *st, uint64_t offset, void *dst, size_t count);

struct StateStream {
  StateTransferFunc transfer;
  StatePeekFunc peek;      // null on save streams
  // Memory kind: buffer may be null (a save stream then only counts bytes).
  uint8_t *buffer;
  uint64_t capacity;
  uint64_t position;
  // File kind.
  FILE *file;
  uint8_t saving;          // 1 = save / write
  uint8_t failed;
  // Set by a load that met the picture processor's block in the layout
  // written before its port latches were stored: a state that old also
  // predates the cartridge mark after the execution block.
  uint8_t ppu_without_latches;
};

void memory_sli_func(StateStream *st, void *data, size_t count);
bool memory_sli_peek(StateStream *st, uint64_t offset, void *dst, size_t count);
void file_sli_func(StateStream *st, void *data, size_t count);
bool file_sli_peek(StateStream *st, uint64_t offset, void *dst, size_t count);

// Ready-made streams. A memory save stream with a null buffer counts bytes.
StateStream state_stream_memory(uint8_t *buffer, uint64_t capacity, bool saving);
StateStream state_stream_file(FILE *file, bool saving);

// Marks the stream failed; null streams and streams of another kind are ignored.
void RtlStateStreamFail(StateStream *st);
// Bytes still to be read, or -1 for null, save, failed or unknown-kind streams.
int64_t RtlStateBytesRemaining(StateStream *st);

inline void state_transfer(StateStream *st, void *data, size_t count) {
  st->transfer(st, data, count);
}
inline bool state_is_memory(const StateStream *st) {
  return st && st->transfer == memory_sli_func;
}
inline bool state_is_file(const StateStream *st) {
  return st && st->transfer == file_sli_func;
}
