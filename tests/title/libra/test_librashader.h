/* The counters of the stand-in shader runtime (test_librashader.c), read by
 * the presenter's tests through the exported kro_stub_counts. */
#ifndef TEST_LIBRASHADER_H
#define TEST_LIBRASHADER_H
#include <stdint.h>

typedef struct StubCounts {
  int presets_created, presets_freed;
  int chains_created, chains_freed;
  int frames;
  uint64_t last_frame_count;
  uint32_t last_in_w, last_in_h, last_out_w, last_out_h;
} StubCounts;

#endif
