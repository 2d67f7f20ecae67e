// libFuzzer target: the raw deflate decoder of package archives. The first
// four bytes give the expected size (kept below 1 MiB, as the archive reader
// bounds it by the whole archive's limit anyway), the rest is the stream.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "mods/mod_archive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 4) return 0;
  const uint32_t expected = (data[0] | (data[1] << 8) | (data[2] << 16) | ((uint32_t)data[3] << 24)) % (1u << 20);
  // A copy of exactly the stream's size, so reading past it is caught.
  std::vector<uint8_t> stream(data + 4, data + size);
  std::vector<uint8_t> out;
  const bool ok = Corvane::inflate_deflate(stream.data(), stream.size(), expected, &out);
  if (ok && out.size() != expected) abort();
  return 0;
}
