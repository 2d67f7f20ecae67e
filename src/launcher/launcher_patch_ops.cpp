// [SECTION] ROM patch, MSU-1 patch and battery saves: the files the launcher
// changes on the player's behalf. Every file is written through a temporary
// file that is flushed and renamed over the target, so a failure leaves the
// old file whole and is reported.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "launcher/binds/launcher_hashes.h"
#include "launcher/binds/launcher_patch.h"
#include "launcher/launcher_model.h"
#include "launcher/launcher_model_internal.h"
#include "platform/platform_file.h"
#include "platform/platform_paths.h"

using namespace lm;

namespace {

// True only when a ROM is chosen, at least one expected hash (CRC32, SHA-256 or SHA-1) is
// configured, the model reports the ROM verified and its SHA-1 text is non-empty. That SHA-1 later
// names the patched-ROM cache file, so a ROM with no hash can never be patched.
bool SourceVerifies(const LauncherModel *m) {
  bool any = m->has_expected_crc32 || m->expected_sha256_count > 0 || m->expected_sha1_count > 0;
  return m->rom_chosen && any && launcher_model_rom_verified(m) && m->rom_sha1[0];
}

// A null or empty path counts as absent; any entry that stat accepts counts as present, whatever
// its kind.
bool FileExists(const char *path) {
  struct stat st;
  return path && path[0] && stat(path, &st) == 0;
}

// A 20-byte digest becomes 40 hex characters plus the terminator, hence the 41-byte output.
void Sha1Hex(const uint8_t *data, uint64_t length, char out[41]) {
  uint8_t d[20];
  pallix_sha1_compute(data, length, d);
  pallix_sha1_hex(d, out);
}

// Returns false so callers can write `return Fail(...)`; in an int function that false becomes 0.
bool Fail(LauncherModel *m, const char *text) {
  Copy(m->rom_patch_message, text);
  return false;
}

}  // namespace

// Returns 1 with a buffer the caller must free(), or 0 after logging the reason; on failure *out
// and *out_length are left as they were. A file larger than max_size fails the read.
int lm_read_whole_file(const char *path, uint8_t **out, uint64_t *out_length, uint64_t max_size) {
  if (!path || !out || !out_length)
    return 0;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  const PlatformReadStatus status = platform_read_regular_file(path, (size_t)max_size, &bytes, &size);
  if (status != kPlatformReadOk) {
    // errno is passed along so the status text can name the system error behind the failure.
    fprintf(stderr, "launcher: %s %s\n", path, platform_read_status_text(status, errno));
    return 0;
  }
  *out = bytes;
  *out_length = size;
  return 1;
}

// Only a dot in the file name counts, not one in a folder. "C:\games\zelda.sfc" gives ".sfc";
// "roms/game" and an extension of 13 or more characters with its dot both give ".rom". The
// returned pointer points into path.
const char *lm_path_extension(const char *path) {
  const char *slash = strrchr(path, '/'), *back = strrchr(path, '\\');
  const char *name = slash > back ? slash + 1 : back ? back + 1 : path;
  const char *dot = strrchr(name, '.');
  return dot && strlen(dot) < 13 ? dot : ".rom";
}

// Inserts ".msu1" before the extension: "roms/game.sfc" becomes "roms/game.msu1.sfc", and
// "roms/game" becomes "roms/game.msu1". The result is cut at 600 bytes.
void lm_msu1_target_path(const char *game, char out[600]) {
  const char *slash = strrchr(game, '/'), *back = strrchr(game, '\\');
  const char *name = slash > back ? slash + 1 : back ? back + 1 : game;
  const char *dot = strrchr(name, '.');
  // The length of the folder prefix, separator included; 0 when the path has no separator.
  int folder = (int)(name - game);
  if (dot)
    snprintf(out, 600, "%.*s%.*s.msu1%s", folder, game, (int)(dot - name), name, dot);
  else
    snprintf(out, 600, "%s.msu1", game);
}

// Both paths must be non-empty. The copy is capped at kLauncherBatterySaveMaxBytes, and the call
// returns true only on kPlatformReadOk.
bool lm_copy_file(const char *from, const char *to) {
  if (!from || !to || !from[0] || !to[0])
    return false;
  const PlatformReadStatus status = platform_copy_regular_file(from, to, kLauncherBatterySaveMaxBytes);
  if (status != kPlatformReadOk)
    fprintf(stderr, "launcher: cannot copy %s: it %s\n", from, platform_read_status_text(status, errno));
  return status == kPlatformReadOk;
}

// Does nothing when no patch is offered. An empty path turns patching off. The derived path,
// output SHA-1 and message are cleared, so launcher_model_prepare_rom_patch must run again.
void launcher_model_set_rom_patch(LauncherModel *m, const char *path) {
  if (!m->rom_patch_offered)
    return;
  Copy(m->settings.RomPatchPath, path);
  m->settings.RomPatchEnabled = m->settings.RomPatchPath[0] ? 1 : 0;
  m->effective_rom_path[0] = m->patched_rom_sha1[0] = m->rom_patch_message[0] = 0;
}

// Unlike set and toggle, this runs even when no patch is offered, and it wipes every stored patch
// field.
void launcher_model_clear_rom_patch(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  c.RomPatchEnabled = 0;
  c.RomPatchPath[0] = c.RomPatchSourcePath[0] = c.RomPatchOutputSha1[0] = c.RomPatchCrc[0] = 0;
  m->effective_rom_path[0] = m->patched_rom_sha1[0] = m->rom_patch_message[0] = 0;
}

// Without a patch path, patching is forced off and the player is told why. The old message is kept
// when the flip succeeds.
void launcher_model_toggle_rom_patch(LauncherModel *m) {
  if (!m->rom_patch_offered)
    return;
  if (m->settings.RomPatchPath[0]) {
    m->settings.RomPatchEnabled = !m->settings.RomPatchEnabled;
    m->effective_rom_path[0] = m->patched_rom_sha1[0] = 0;
  } else {
    m->settings.RomPatchEnabled = 0;
    Copy(m->rom_patch_message, "Select a patch file first.");
  }
}

// Returns 1 when patching is off or the patched copy is ready, and 0 with rom_patch_message set
// otherwise. When off, the settings record the plain ROM as the source and hold no output hash.
int launcher_model_prepare_rom_patch(LauncherModel *m) {
  RecompLauncherCHostConfig &c = m->settings;
  if (!m->rom_patch_offered || !c.RomPatchEnabled) {
    m->effective_rom_path[0] = m->patched_rom_sha1[0] = 0;
    Copy(c.RomPatchSourcePath, m->rom_path);
    c.RomPatchOutputSha1[0] = c.RomPatchCrc[0] = 0;
    return 1;
  }
  if (!SourceVerifies(m))
    return Fail(m, "The source ROM must verify before applying a patch.");
  if (!c.RomPatchPath[0] || !m->rom_patch_cache_dir[0])
    return Fail(m, "Patch file or cache directory is unavailable.");
  uint8_t *source = nullptr, *patch = nullptr, *output = nullptr;
  uint64_t source_length = 0, patch_length = 0, output_length = 0;
  // The destructor frees all three buffers on every return below, including each Fail;
  // free(nullptr) does nothing, so buffers that were never filled need no check.
  struct Buffers {
    uint8_t **a, **b, **c;
    ~Buffers() {
      free(*a);
      free(*b);
      free(*c);
    }
  } release{&source, &patch, &output};
  // The source is capped at the output limit and the patch at the patch limit.
  if (!lm_read_whole_file(m->rom_path, &source, &source_length, kLauncherPatchMaxOutput) ||
      !lm_read_whole_file(c.RomPatchPath, &patch, &patch_length, kLauncherPatchMaxBytes))
    return Fail(m, "Could not read the source ROM or patch file.");
  if (!rom_patch_apply(source, source_length, patch, patch_length, &output, &output_length))
    return Fail(m, "Patch rejected: wrong source, invalid data, or checksum failure.");
  char patch_sha1[41], output_sha1[41];
  Sha1Hex(patch, patch_length, patch_sha1);
  Sha1Hex(output, output_length, output_sha1);
  // When the model carries an expected output SHA-1, only that exact result is accepted; when it
  // is empty, any output that applied is accepted.
  if (m->rom_patch_output_sha1[0] && strcmp(m->rom_patch_output_sha1, output_sha1) != 0)
    return Fail(m, "This executable was built for a different patch release.");
  // Eight lowercase hex digits, zero-padded.
  snprintf(c.RomPatchCrc, sizeof(c.RomPatchCrc), "%08x", pallix_crc32_compute(output, output_length));
  char cache[512], tmp[520];
  // Cache name is "<dir>/<rom sha1>-<patch sha1><ext>", so the same source and patch always land
  // on the same file and a rerun replaces it.
  int n = snprintf(cache, sizeof(cache), "%s/%s-%s%s", m->rom_patch_cache_dir, m->rom_sha1, patch_sha1,
                   lm_path_extension(m->rom_path));
  int t = snprintf(tmp, sizeof(tmp), "%s.tmp", cache);
  // snprintf returns the full length it needed; a value at or above the buffer size means the path
  // was cut, and a cut path would name the wrong file.
  if (n < 0 || n >= (int)sizeof(cache) || t < 0 || t >= (int)sizeof(tmp))
    return Fail(m, "The patched-ROM cache path is too long.");
  FILE *f = fopen(tmp, "wb");
  // Each step runs only if the one before it succeeded: the whole buffer is written, stdio is
  // flushed, then platform_flush_file runs on the descriptor.
  bool written = f && fwrite(output, 1, (size_t)output_length, f) == output_length && fflush(f) == 0 &&
                 platform_flush_file(fileno(f));
  // A failing close can also lose data, so it counts as a failed write.
  if (f && fclose(f) != 0)
    written = false;
  if (!written) {
    unlink(tmp);
    return Fail(m, "Could not write the patched-ROM cache.");
  }
  // Renamed over the old copy in one step: the cache never disappears.
  if (!platform_replace_file(tmp, cache)) {
    unlink(tmp);
    return Fail(m, "Could not publish the patched-ROM cache.");
  }
  // These fields are set only after the cache is in place, so a failure above leaves them empty.
  Copy(m->effective_rom_path, cache);
  Copy(m->patched_rom_sha1, output_sha1);
  Copy(c.RomPatchOutputSha1, output_sha1);
  Copy(c.RomPatchSourcePath, m->rom_path);
  Copy(m->rom_patch_message, "Patch prepared and checksum-verified.");
  return 1;
}

// Does nothing unless an MSU-1 patch is pending, a ROM is chosen and a patch path is set. Failures
// are only logged and leave msu1_patch_done unset. On success the written copy becomes the chosen
// ROM.
void launcher_model_apply_msu1_patch(LauncherModel *m) {
  if (!m->msu1_patch_pending || !m->rom_chosen || !m->msu1_patch_path[0])
    return;
  uint8_t *source = nullptr, *patch = nullptr, *output = nullptr;
  uint64_t source_length = 0, patch_length = 0, output_length = 0;
  if (!lm_read_whole_file(m->rom_path, &source, &source_length, kLauncherPatchMaxOutput) ||
      !lm_read_whole_file(m->msu1_patch_path, &patch, &patch_length, kLauncherPatchMaxBytes)) {
    free(source);
    free(patch);
    return;
  }
  bool applied = ips_apply(source, source_length, patch, patch_length, &output, &output_length);
  free(source);
  free(patch);
  if (!applied) {
    fprintf(stderr, "launcher: IPS patch failed (%s)\n", m->msu1_patch_path);
    return;
  }
  char target[600];
  lm_msu1_target_path(m->rom_path, target);
  bool ok = platform_write_file_atomic(target, output, (size_t)output_length);
  free(output);
  if (!ok) {
    fprintf(stderr, "launcher: cannot write %s\n", target);
    return;
  }
  fprintf(stderr, "launcher: wrote MSU-1 patched ROM: %s\n", target);
  m->msu1_patch_done = true;
  launcher_model_set_rom(m, target);
}

// Marks the patch as handled without writing anything.
void launcher_model_skip_msu1_patch(LauncherModel *m) {
  if (!m->msu1_patch_pending)
    return;
  m->msu1_patch_pending = false;
  m->msu1_patch_done = true;
}

void launcher_model_toggle_msu1(LauncherModel *m) {
  if (m->msu1_offered)
    m->settings.Msu1Enabled = !m->settings.Msu1Enabled;
}

void launcher_model_set_msu1_dir(LauncherModel *m, const char *folder) { Copy(m->settings.Msu1Dir, folder); }

// An existing save is first copied to "<save>.bak"; if that copy fails, nothing is imported. A
// missing save needs no backup. Returns false with m->message set on failure; no message is set on
// success.
bool launcher_model_import_sram(LauncherModel *m, const char *file) {
  const char *save = m->battery_save_path;
  if (!save[0] || !file || !file[0])
    return false;
  char backup[600];
  snprintf(backup, sizeof(backup), "%s.bak", save);
  // Without its backup the old save is never overwritten.
  if (FileExists(save) && !lm_copy_file(save, backup)) {
    Copy(m->message, "Could not back up the battery save; nothing was imported.");
    return false;
  }
  if (!lm_copy_file(file, save)) {
    Copy(m->message, "Could not import the battery save.");
    return false;
  }
  return true;
}

// Returns false when there is no save. The save is deleted only after its ".bak" copy exists, and
// the result is whether the unlink succeeded.
bool launcher_model_clear_sram(LauncherModel *m) {
  const char *save = m->battery_save_path;
  if (!save[0] || !FileExists(save))
    return false;
  char backup[600];
  snprintf(backup, sizeof(backup), "%s.bak", save);
  if (!lm_copy_file(save, backup)) {
    Copy(m->message, "Could not back up the battery save; it was kept.");
    return false;
  }
  return unlink(save) == 0;
}
