#include "runtime/rtl/cart_check.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/platform_file.h"
#include "runtime/rtl/cart_identity.h"
#include "runtime/snes/cart.h"

namespace {

std::string Named(const char *path) { return std::string("The cartridge file ") + (path ? path : "(none)"); }

std::string TooLarge(const char *path, uint64_t size) {
  return Named(path) + " is too large to be a cartridge image: " + std::to_string(size) +
         " bytes, where the largest cartridge has " + std::to_string(kCartRomMaxBytes) +
         " (16 MiB), plus a 512-byte copier header.";
}

std::string Unreadable(const char *path, PlatformReadStatus status, int error_number) {
  if (!path || !*path)
    return "No cartridge file was given.";
  switch (status) {
  case kPlatformReadCannotOpen:
    return Named(path) + " cannot be opened: " + strerror(error_number) + ".";
  case kPlatformReadIsFolder:
    return Named(path) + " is a folder, not a file.";
  case kPlatformReadIsFifo:
  case kPlatformReadIsDevice:
    return Named(path) + " " + platform_read_status_text(status, error_number) + ".";
  default:
    return Named(path) + " cannot be read (" + platform_read_status_text(status, error_number) + ").";
  }
}

}  // namespace

std::string CartridgeFileProblem(const char *path, const uint8_t *image, size_t size, uint8_t forced_type) {
  if (!image)
    return Unreadable(path, kPlatformReadFailed, 0);
  if (size == 0)
    return Named(path) + " is empty (0 bytes). Choose the cartridge image itself (a .sfc or .smc file).";
  if (size <= 32767)
    return Named(path) + " is too small to be a cartridge image: " + std::to_string(size) +
           " bytes, where the smallest cartridge has 32768.";
  if (size > kRomImageMaxBytes)
    return TooLarge(path, size);
  // The loader's own choice, asked quietly. It takes the best-scoring
  // position even when every one scores badly; a file no position reads as
  // a header is not a cartridge image (random data runs as garbage code and
  // shows only a black picture), unless the map is given for a blank header.
  CartChoice choice;
  const bool chosen = cart_choose(image, size, &choice, false, forced_type);
  if (!choice.header_found)
    return Named(path) + " has no valid cartridge header (none of the places a header can be holds one). "
                        "It is probably not a cartridge image, or it is damaged.";
  // The rest of the loader's refusals: a board it does not model, an image
  // no board can address.
  if (!chosen) {
    if (choice.image_size > kCartRomMaxBytes)
      return TooLarge(path, size);
    return Named(path) + " cannot be loaded: " + cart_load_error() + ".";
  }
  return "";
}

std::string CartridgeFileRead(const char *path, uint8_t **image, size_t *size, uint8_t forced_type) {
  *image = nullptr;
  *size = 0;
  if (!path || !*path)
    return Unreadable(path, kPlatformReadCannotOpen, ENOENT);
  uint8_t *bytes = nullptr;
  size_t length = 0;
  PlatformReadStatus status = rom_file_read(path, &bytes, &length);
  int error_number = errno;
  if (status == kPlatformReadTooLarge) {
    // Refused before it is read: the size named is the file's own.
    struct stat st;
    return TooLarge(path, stat(path, &st) == 0 ? (uint64_t)st.st_size : (uint64_t)kRomImageMaxBytes + 1);
  }
  if (status != kPlatformReadOk)
    return Unreadable(path, status, error_number);
  std::string problem = CartridgeFileProblem(path, bytes, length, forced_type);
  if (!problem.empty()) {
    free(bytes);
    return problem;
  }
  *image = bytes;
  *size = length;
  return "";
}

std::string CartridgePathProblem(const char *path) {
  uint8_t *image = nullptr;
  size_t size = 0;
  std::string problem = CartridgeFileRead(path, &image, &size);
  free(image);
  return problem;
}

std::string CartridgeBuildFailure(const char *path, const char *loader_reason) {
  std::string text = "The console could not be set up for " + std::string("the cartridge file ") + (path ? path : "");
  if (loader_reason && *loader_reason)
    return text + ": " + loader_reason + ".";
  return text + ".";
}
