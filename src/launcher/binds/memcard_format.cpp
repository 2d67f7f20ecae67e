// Memory-card formatter: builds the card image in memory (header frame,
// fifteen free directory frames, the empty broken-frame list, the write-test
// frame) and writes it in one step.
#include "launcher/binds/memcard_format.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform_paths.h"

namespace {

enum { kFrame = 128, kBlock = 8192 };

void seal_frame(uint8_t *frame) {
  uint8_t x = 0;
  for (int i = 0; i < kFrame - 1; i++) x ^= frame[i];
  frame[kFrame - 1] = x;
}

}  // namespace

int pallix_memcard_format_file(const char *path) {
  if (!path || !path[0])
    return -1;
  std::vector<uint8_t> card;
  try {
    card.assign(kPallixMemcardSize, 0);
  } catch (...) {
    return -1;
  }
  uint8_t *c = card.data();
  c[0] = 'M';
  c[1] = 'C';
  seal_frame(c);
  for (int f = 1; f <= 15; f++) {
    uint8_t *fr = c + f * kFrame;
    fr[0] = 0xA0;  // block free
    fr[8] = fr[9] = 0xFF;  // no next block
    seal_frame(fr);
  }
  for (int f = 16; f <= 35; f++) {
    uint8_t *fr = c + f * kFrame;
    memset(fr, 0xFF, 4);  // no broken frame
    fr[8] = fr[9] = 0xFF;
    seal_frame(fr);
  }
  memcpy(c + 63 * kFrame, c, kFrame);
  memset(c + kBlock, 0xFF, (size_t)kPallixMemcardSize - (size_t)kBlock);
  return platform_write_file_atomic(path, c, card.size()) ? 0 : -1;
}
