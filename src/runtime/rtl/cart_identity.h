// Which file holds the player's cartridge image and whether it is the image
// the port was generated for: path resolution (command line, "rom.cfg",
// open-file dialog), loading without the copier header, digest checks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/platform_file.h"
#include "runtime/snes/cart.h"

// Nothing larger can be mapped: the largest image a board reaches plus a
// copier header.
constexpr size_t kRomImageMaxBytes = kCartRomMaxBytes + 512;

// "rom.cfg" holds one path and its line end; anything longer is not a file
// this program wrote.
constexpr size_t kRomCacheMaxBytes = 8192;

// The one way a cartridge file is read, for the load check and the digests
// alike: a regular file of at most kRomImageMaxBytes, refused at once
// otherwise (a FIFO or a device would hold the start in the read). On
// refusal *bytes is null and errno describes kPlatformReadCannotOpen.
PlatformReadStatus rom_file_read(const char *path, uint8_t **bytes, size_t *size);

// Result of rom_image_load; release `allocation` with free().
struct RomImage {
  uint8_t *allocation;  // whole file as read, or null
  uint8_t *data;        // allocation, or allocation + 512 past a copier header
  uint64_t size;        // image length without the dropped header
};

// Validator: (path, path came from the argument list, context) -> 1 accepts.
typedef int (*RomValidator)(const char *path, int from_args, void *ctx);

// All return 1 with the accepted path in dst, else 0 with dst empty.
int corvane_launcher_resolve_rom(int argc, char **argv, char *dst, size_t dst_size,
                                 uint32_t expected_crc);
int corvane_launcher_resolve_rom_sha256(int argc, char **argv, char *dst, size_t dst_size,
                                        const uint8_t *expected_sha256);
int corvane_launcher_resolve_rom_sha256_multi(int argc, char **argv, char *dst, size_t dst_size,
                                              const uint8_t (*digests)[32], size_t count);
int resolve_rom_common(int argc, char **argv, char *dst, size_t dst_size,
                       RomValidator validator, void *ctx);

// "rom.cfg" beside the executable: one line, the last accepted path.
int corvane_rom_cache_read(char *buf, size_t size);
int corvane_rom_cache_write(const char *path);
// The open-file dialog; 1 with the chosen full path, else 0 with buf empty.
int corvane_pick_rom_file(char *buf, size_t size);
// "Can it be read": the reader's own check, without reading the file.
int corvane_rom_is_readable(const char *path);

int corvane_rom_verify_crc32(const char *path, uint32_t expected);
int corvane_rom_verify_sha256(const char *path, const uint8_t *expected);
// Index of the first matching digest, or -1.
int corvane_rom_match_sha256(const char *path, const uint8_t (*digests)[32], size_t count);
int rom_image_load(const char *path, RomImage *out);

// The dialog and the "Wrong ROM" box are the platform's. Tests and headless
// builds replace them; a null picker counts as a cancelled dialog.
typedef int (*RomPickerFunc)(char *buf, size_t size);
typedef void (*RomMessageBoxFunc)(const char *title, const char *text);
struct RomUiHooks {
  RomPickerFunc pick;
  RomMessageBoxFunc message_box;
};
// Installs hooks and returns the previous ones.
RomUiHooks corvane_rom_set_ui_hooks(RomUiHooks hooks);
// Where "rom.cfg" is read and written; null restores the default, beside the
// executable.
void corvane_rom_cache_set_path(const char *path);
