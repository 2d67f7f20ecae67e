#include "host/cartridge_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "runtime/rtl/text_helpers.h"
#include "runtime/snes/cart.h"

namespace {

// Header positions the loader examines, with the image size each needs.
const uint32_t kPositions[4] = {0x7FC0, 0x81C0, 0xFFC0, 0x101C0};
const uint32_t kNeeded[4] = {0x8000, 0x8200, 0x10000, 0x10200};

std::string Named(const char *path) { return std::string("The cartridge file ") + (path ? path : "(none)"); }

std::string Unreadable(const char *path) {
  struct stat st;
  if (!path || !*path)
    return "No cartridge file was given.";
  if (stat(path, &st) != 0)
    return Named(path) + " cannot be opened: " + strerror(errno) + ".";
  if (S_ISDIR(st.st_mode))
    return Named(path) + " is a folder, not a file.";
  if (S_ISREG(st.st_mode) && (uint64_t)st.st_size > kReadWholeFileLimit)
    return Named(path) + " is too large to be a cartridge image: " + std::to_string((uint64_t)st.st_size) +
           " bytes, where the largest the program reads has " + std::to_string(kReadWholeFileLimit) + ".";
  return Named(path) + " cannot be read (" + (access(path, R_OK) != 0 ? strerror(errno) : "too large or not a plain file") +
         ").";
}

}  // namespace

std::string CartridgeFileProblem(const char *path, const uint8_t *image, size_t size) {
  if (!image)
    return Unreadable(path);
  if (size == 0)
    return Named(path) + " is empty (0 bytes). Choose the cartridge image itself (a .sfc or .smc file).";
  if (size <= 32767)
    return Named(path) + " is too small to be a cartridge image: " + std::to_string(size) +
           " bytes, where the smallest cartridge has 32768.";
  // The loader takes the best-scoring position even when every one scores
  // badly; a file no position reads as a header is not a cartridge image
  // (random data runs as garbage code and shows only a black picture).
  int best = -1000;
  for (int i = 0; i < 4; i++) {
    if (size < kNeeded[i])
      continue;
    CartHeader h;
    readHeader(image, size, kPositions[i], &h);
    if (h.score > best)
      best = h.score;
  }
  if (best < 0)
    return Named(path) + " has no valid cartridge header (none of the places a header can be holds one). "
                        "It is probably not a cartridge image, or it is damaged.";
  return "";
}

std::string CartridgeBuildFailure(const char *path, const char *loader_reason) {
  std::string text = "The console could not be set up for " + std::string("the cartridge file ") + (path ? path : "");
  if (loader_reason && *loader_reason)
    return text + ": " + loader_reason + ".";
  return text + ".";
}
