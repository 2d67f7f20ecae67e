/*
 * Works out which file holds the player's cartridge image and checks it against the digests the
 * port expects. resolve_rom_common tries the first non-option command-line argument, then the path
 * remembered in the cache file, then the open-file dialog, which reopens until a validator accepts
 * or the player cancels. The CRC-32 and SHA-256 checks read through rom_file_read and
 * rom_image_load, so a copier header is left out of every digest. The file-level s_identity holds
 * the UI hooks and any cache-path override that all of these consult, so hooks and overrides must
 * be set before resolution starts. A path is remembered only once CartridgePathProblem finds
 * nothing wrong with it.
 */
#include "runtime/rtl/cart_identity.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/corvane_paths.h"
#include "platform/platform_dialog.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"
#include "runtime/cpu/hashes.h"
#include "runtime/rtl/cart_check.h"

// [SECTION] Platform user interface

static void default_message_box(const char *title, const char *text) {
  platform_message_box(kMessageWarning, title, text);
}

// Linux has no native open-file dialog without a toolkit; until a host
// installs one, the dialog counts as cancelled.
struct CartIdentityState {
  // The null picker makes every dialog request fail until corvane_rom_set_ui_hooks installs one;
  // the message box defaults to the platform's warning box.
  RomUiHooks ui = {nullptr, default_message_box};
  // Empty means cache_path falls back to the file beside the executable, or to the working
  // directory.
  std::string cache_path_override;
};
static CartIdentityState s_identity;

RomUiHooks corvane_rom_set_ui_hooks(RomUiHooks hooks) {
  RomUiHooks old = s_identity.ui;
  // The previous hooks are returned so a test can put them back afterwards.
  s_identity.ui = hooks;
  return old;
}

// Null is stored as an empty string, which cache_path treats as no override.
void corvane_rom_cache_set_path(const char *path) { s_identity.cache_path_override = path ? path : ""; }

int corvane_pick_rom_file(char *buf, size_t size) {
  if (!buf || !size) return 0;
  buf[0] = 0;
  if (!s_identity.ui.pick) return 0;
  // A picker that reports success but leaves buf empty counts as cancelled, and buf is cleared so
  // nothing it half-wrote is returned.
  if (s_identity.ui.pick(buf, size) && buf[0]) return 1;
  buf[0] = 0;
  return 0;
}

static void show_wrong_rom(const char *text) {
  // With a null message box the mismatch is reported only on stderr.
  if (s_identity.ui.message_box) s_identity.ui.message_box("Wrong ROM", text);
}

// [SECTION] Loading

PlatformReadStatus rom_file_read(const char *path, uint8_t **bytes, size_t *size) {
  return platform_read_regular_file(path, kRomImageMaxBytes, bytes, size);
}

// "[Launcher] Cannot open '<path>'", with what the path is when it is not a
// file (a folder, a FIFO, a device).
static void report_cannot_open(const char *path, PlatformReadStatus status) {
  if (status == kPlatformReadCannotOpen)
    fprintf(stderr, "[Launcher] Cannot open '%s'\n", path ? path : "");
  else
    fprintf(stderr, "[Launcher] Cannot open '%s': it %s\n", path ? path : "", platform_read_status_text(status, 0));
}

int rom_image_load(const char *path, RomImage *out) {
  *out = RomImage{};
  uint8_t *bytes = nullptr;
  size_t length = 0;
  PlatformReadStatus status = rom_file_read(path, &bytes, &length);
  // Read failures and out-of-memory return 0 below with no message; only refusals of the path
  // itself are reported here.
  switch (status) {
  case kPlatformReadOk:
  case kPlatformReadFailed:
  case kPlatformReadNoMemory: break;
  case kPlatformReadTooLarge:
    fprintf(stderr, "[Launcher] '%s' is larger than any cartridge image\n", path);
    return 0;
  default: report_cannot_open(path, status); return 0;
  }
  // A zero-length file is refused as well, so out->size is never 0 after a success.
  if (status != kPlatformReadOk || length == 0) {
    free(bytes);
    return 0;
  }
  // When cart_copier_header_size reports a 512-byte header, a 1,049,088-byte file gives data at
  // allocation + 512 and size 1,048,576, so headered and bare copies hash alike.
  size_t skip = cart_copier_header_size(length);
  out->allocation = bytes;
  out->data = bytes + skip;
  out->size = (uint64_t)length - skip;
  return 1;
}

int corvane_rom_is_readable(const char *path) { return platform_check_regular(path) == kPlatformReadOk ? 1 : 0; }

// [SECTION] Checks

int corvane_rom_verify_crc32(const char *path, uint32_t expected) {
  // Zero disables the check: the file is not even opened.
  if (expected == 0) return 1;
  RomImage img;
  // A file that cannot be loaded fails without the Wrong ROM box.
  if (!rom_image_load(path, &img)) return 0;
  uint32_t got = crc32_compute(img.data, img.size);
  free(img.allocation);
  if (got == expected) return 1;
  char text[256];
  snprintf(text, sizeof text,
           "ROM CRC32 mismatch.\n\nExpected: %08X\nGot:      %08X\n\nPlease select the correct "
           "ROM file.",
           expected, got);
  fprintf(stderr, "[Launcher] %s\n", text);
  show_wrong_rom(text);
  return 0;
}

int corvane_rom_verify_sha256(const char *path, const uint8_t *expected) {
  // A null digest disables the check, like a zero CRC.
  if (!expected) return 1;
  RomImage img;
  if (!rom_image_load(path, &img)) return 0;
  uint8_t got[32];
  sha256_compute(img.data, img.size, got);
  free(img.allocation);
  if (memcmp(got, expected, 32) == 0) return 1;
  // 32 bytes make 64 hex digits plus the terminator.
  char want_hex[65], got_hex[65], text[512];
  hash_to_hex(expected, want_hex);
  hash_to_hex(got, got_hex);
  snprintf(text, sizeof text,
           "ROM SHA-256 mismatch.\n\nExpected:\n%s\n\nGot:\n%s\n\nPlease select the correct ROM "
           "file.",
           want_hex, got_hex);
  fprintf(stderr, "[Launcher] %s\n", text);
  show_wrong_rom(text);
  return 0;
}

int corvane_rom_match_sha256(const char *path, const uint8_t (*digests)[32], size_t count) {
  RomImage img;
  // -1 covers both a file that cannot be loaded and one that matches nothing.
  if (!rom_image_load(path, &img)) return -1;
  uint8_t got[32];
  sha256_compute(img.data, img.size, got);
  free(img.allocation);
  // A null digests array with a nonzero count matches nothing.
  for (size_t i = 0; i < count; i++)
    if (digests && memcmp(digests[i], got, 32) == 0) return (int)i;
  char hex[65];
  hash_to_hex(got, hex);
  fprintf(stderr, "[Launcher] ROM SHA-256 %s matches no known hash.\n", hex);
  return -1;
}

// [SECTION] Cache

static std::string cache_path() {
  if (!s_identity.cache_path_override.empty()) return s_identity.cache_path_override;
  char buf[512];
  // If the executable's folder cannot be found, the relative name is used.
  if (corvane_exe_dir_path("rom.cfg", buf, sizeof buf)) return buf;
  return "rom.cfg";
}

int corvane_rom_cache_read(char *buf, size_t size) {
  if (!buf || !size) return 0;
  buf[0] = 0;
  const std::string path = cache_path();
  uint8_t *bytes = nullptr;
  size_t length = 0;
  PlatformReadStatus status = platform_read_regular_file(path.c_str(), kRomCacheMaxBytes, &bytes, &length);
  if (status != kPlatformReadOk) {
    // No file is the usual first start; anything else in its place is named
    // and left alone.
    if (status != kPlatformReadCannotOpen)
      fprintf(stderr, "[Launcher] '%s' %s; it is not read\n", path.c_str(), platform_read_status_text(status, 0));
    return 0;
  }
  // The first line, as much of it as the buffer holds.
  size_t n = 0;
  // n + 1 < size keeps a byte for the terminator: with size 4 and "ab\n", three bytes are copied;
  // with size 3, only "ab".
  while (n < length && n + 1 < size) {
    buf[n] = (char)bytes[n];
    if (bytes[n++] == '\n') break;
  }
  buf[n] = 0;
  free(bytes);
  // Recounted because a NUL byte in the file ends the string early.
  n = strlen(buf);
  while (n > 0 && (buf[n - 1] == '\r' || buf[n - 1] == '\n')) buf[--n] = 0;
  // A blank first line counts as no remembered path.
  return n > 0 ? 1 : 0;
}

int corvane_rom_cache_write(const char *path) {
  if (!path || !*path) return 0;
  const std::string cache = cache_path();
  // Written beside and renamed over it, so nothing in its place (a FIFO
  // would wait for a reader) is ever opened for writing; only a file or
  // nothing is replaced.
  PlatformReadStatus there = platform_check_regular(cache.c_str());
  // CannotOpen usually means no file yet, which the atomic write creates.
  if (there != kPlatformReadOk && there != kPlatformReadCannotOpen) {
    fprintf(stderr, "[Launcher] '%s' %s; the cartridge is not remembered\n", cache.c_str(),
            platform_read_status_text(there, 0));
    return 0;
  }
  const std::string line = std::string(path) + "\n";
  // The newline is what corvane_rom_cache_read strips again.
  return platform_write_file_atomic(cache.c_str(), line.data(), line.size()) ? 1 : 0;
}

// [SECTION] Resolution

static void copy_truncated(char *dst, size_t size, const char *src) {
  size_t n = strlen(src);
  // Callers pass size > 0; otherwise size - 1 would wrap.
  if (n > size - 1) n = size - 1;
  memcpy(dst, src, n);
  dst[n] = 0;
}

static int accept_path(const char *path) {
  // Only a cartridge image is remembered: a file the game then refuses must
  // not replace the one that played, nor be offered again at the next start.
  if (CartridgePathProblem(path).empty()) corvane_rom_cache_write(path);
  // The path is accepted and 1 returned even when it was not remembered.
  printf("[Launcher] ROM: %s\n", path);
  return 1;
}

int resolve_rom_common(int argc, char **argv, char *dst, size_t dst_size,
                       RomValidator validator, void *ctx) {
  if (!dst || dst_size == 0) return 0;
  dst[0] = 0;
  const char *arg = nullptr;
  if (argv && argc > 1) {
    // Arguments starting with '-' are skipped, so for "-v game.sfc" the second argument is taken.
    for (int i = 1; i < argc && !arg; i++)
      if (argv[i] && argv[i][0] && argv[i][0] != '-') arg = argv[i];
  }
  if (arg) {
    // When the path cannot be made absolute, the argument is used as given, cut to fit dst.
    if (!corvane_abspath(arg, dst, dst_size)) copy_truncated(dst, dst_size, arg);
    // A path that cannot even be opened would only fail later, when the
    // machine is built; refuse it here where the player can see why.
    PlatformReadStatus status = platform_check_regular(dst);
    if (status != kPlatformReadOk) {
      report_cannot_open(dst, status);
      dst[0] = 0;
      return 0;
    }
    // This validator is told the path came from the arguments, which lets the CRC and SHA
    // validators warn on a mismatch instead of refusing.
    if (!validator(dst, 1, ctx)) {
      dst[0] = 0;
      return 0;
    }
    return accept_path(dst);
  }
  // The dialog opens first only when no path is remembered; a remembered path that fails
  // validation leads into the dialog loop.
  if (corvane_rom_cache_read(dst, dst_size) || corvane_pick_rom_file(dst, dst_size)) {
    for (;;) {
      if (validator(dst, 0, ctx)) return accept_path(dst);
      dst[0] = 0;
      // The loop ends only on an accepted path or a cancelled dialog.
      if (!corvane_pick_rom_file(dst, dst_size)) break;
    }
  }
  fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
  dst[0] = 0;
  return 0;
}

static int validate_crc(const char *path, int from_args, void *ctx) {
  if (corvane_rom_verify_crc32(path, *static_cast<uint32_t *>(ctx))) return 1;
  // A mismatch on a remembered or picked file is refused so the dialog reopens; the same happens
  // when the file cannot be loaded.
  if (!from_args) return 0;
  fprintf(stderr, "[Launcher] Warning: CRC mismatch for '%s' - continuing anyway\n", path);
  return 1;
}

static int validate_sha(const char *path, int from_args, void *ctx) {
  if (corvane_rom_verify_sha256(path, static_cast<const uint8_t *>(ctx))) return 1;
  if (!from_args) return 0;
  fprintf(stderr, "[Launcher] Warning: SHA-256 mismatch for '%s' - continuing anyway\n", path);
  return 1;
}

namespace {
struct ShaList {
  const uint8_t (*digests)[32];
  size_t count;
};
}  // namespace

static int validate_sha_multi(const char *path, int from_args, void *ctx) {
  const ShaList *list = static_cast<const ShaList *>(ctx);
  // Argument paths were already checked with platform_check_regular in resolve_rom_common.
  if (!from_args && !corvane_rom_is_readable(path)) {
    fprintf(stderr, "[Launcher] '%s' is not readable - pick again.\n", path);
    return 0;
  }
  // An empty list accepts any file, and an unmatched digest only warns, so every readable path is
  // accepted.
  if (list->count != 0 && corvane_rom_match_sha256(path, list->digests, list->count) < 0)
    fprintf(stderr,
            "[Launcher] Warning: '%s' is not a recognized ROM for this build - loading anyway; "
            "the game may misbehave.\n",
            path);
  return 1;
}

int corvane_launcher_resolve_rom(int argc, char **argv, char *dst, size_t dst_size,
                                 uint32_t expected_crc) {
  // expected_crc is a parameter, alive for the whole resolution that reads it through ctx.
  return resolve_rom_common(argc, argv, dst, dst_size, validate_crc, &expected_crc);
}

int corvane_launcher_resolve_rom_sha256(int argc, char **argv, char *dst, size_t dst_size,
                                        const uint8_t *expected_sha256) {
  // The cast only fits the void pointer; validate_sha reads the digest as const.
  return resolve_rom_common(argc, argv, dst, dst_size, validate_sha,
                            const_cast<uint8_t *>(expected_sha256));
}

int corvane_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *dst, size_t dst_size,
                                              const uint8_t (*digests)[32], size_t count) {
  // The list lives on this frame, which outlasts every validator call.
  ShaList list = {digests, count};
  return resolve_rom_common(argc, argv, dst, dst_size, validate_sha_multi, &list);
}
