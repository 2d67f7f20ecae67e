// Battery RAM persistence.
// [SECTION] Save root and folders
// [SECTION] Durable publish
// [SECTION] Read, write and migration
#include "runtime/rtl/battery_ram.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "platform/platform_paths.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/game_registration.h"
#include "platform/platform_file.h"

namespace {

enum { kRootSize = 96, kPathSize = 128, kSidePathSize = 140, kLegacyIdMax = 63 };

struct BatteryState {
  char save_root[kRootSize];
  // The battery file on disk at start was not loaded whole (short, or it
  // could not be read): why, for the note the first write gives.
  bool file_not_loaded;
  char not_loaded_why[64];
};
BatteryState s_battery = {"saves", false, ""};

bool root_is_default() { return strcmp(s_battery.save_root, "saves") == 0; }

// The formatted text must fit whole: a cut path would name another file.
template <typename... Args>
bool format_path(char *buf, size_t size, const char *fmt, Args... args) {
  int n = snprintf(buf, size, fmt, args...);
  return n >= 0 && (size_t)n < size;
}

bool make_folder(const char *path) {
  if (platform_mkdir(path) == 0) return true;
  return errno == EEXIST && platform_is_dir(path);
}

}  // namespace

// [SECTION] Save root and folders

void RtlSetSaveRoot(const char *root) {
  if (!root || !*root) {
    snprintf(s_battery.save_root, sizeof(s_battery.save_root), "saves");
    return;
  }
  snprintf(s_battery.save_root, sizeof(s_battery.save_root), "%s", root);
  size_t n = strlen(s_battery.save_root);
  while (n > 1 && (s_battery.save_root[n - 1] == '/' || s_battery.save_root[n - 1] == '\\'))
    s_battery.save_root[--n] = '\0';
}

const char *RtlSaveRoot(void) { return s_battery.save_root; }

int RtlSramFilePath(char *buf, size_t size) { return snprintf(buf, size, "%s/save.srm", s_battery.save_root); }

bool RtlEnsureSaveDir(void) {
  const char *root = s_battery.save_root;
  if (strncmp(root, "saves/", 6) == 0 || strncmp(root, "saves\\", 6) == 0) make_folder("saves");
  return make_folder(root);
}

// [SECTION] Durable publish

namespace {
void (*s_publish_step_hook)(RtlPublishStep step);
void publish_step(RtlPublishStep step) {
  if (s_publish_step_hook) s_publish_step_hook(step);
}
}  // namespace

void rtl_publish_set_step_hook(void (*hook)(RtlPublishStep step)) { s_publish_step_hook = hook; }

RtlPublishResult rtl_publish_file(const char *path, const char *tmp_path, const char *bak_path, const void *data,
                                  size_t size) {
  FILE *f = fopen(tmp_path, "wb");
  if (!f) return kRtlPublishOpenFailed;
  bool ok = size == 0 || fwrite(data, 1, size, f) == size;
  ok = fflush(f) == 0 && ok;
  // The data must be on the disk before the rename makes it the file.
  ok = ok && platform_flush_file(fileno(f));
  ok = fclose(f) == 0 && ok;
  if (!ok) {
    int err = errno;
    remove(tmp_path);
    errno = err;
    return kRtlPublishWriteFailed;
  }
  publish_step(kRtlPublishStepWritten);
  // The backup is a second name of the current file, so the target never
  // goes missing: a kill at any point leaves it with the old or the new
  // bytes. Without a current file the old backup is the last good copy and
  // stays.
  if (bak_path && platform_file_exists(path)) {
    remove(bak_path);
    if (!platform_link_or_copy_file(path, bak_path)) {
      int err = errno;
      remove(tmp_path);
      errno = err;
      return kRtlPublishRotateFailed;
    }
  }
  publish_step(kRtlPublishStepBackedUp);
  if (!platform_replace_file(tmp_path, path)) {
    int err = errno;
    remove(tmp_path);
    errno = err;
    return kRtlPublishRenameFailed;
  }
  return kRtlPublishOk;
}

// [SECTION] Read, write and migration

namespace {

// Largest battery file read (save.srm or a legacy one taken over); the
// console's battery RAM is far smaller, so anything bigger is not one.
constexpr size_t kBatteryFileMaxBytes = 16u << 20;

bool side_paths(const char *path, char *tmp, char *bak) {
  return format_path(tmp, kSidePathSize, "%s.tmp", path) && format_path(bak, kSidePathSize, "%s.bak", path);
}

int64_t regular_file_size(const char *path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return (int64_t)st.st_size;
}

// A kill while an earlier build was publishing could leave the battery file
// missing beside a complete temporary file (the newest bytes) or a backup.
// Either is the player's save: it takes the name back before anything reads
// or writes the file.
void recover_battery_file(const char *path) {
  char tmp[kSidePathSize], bak[kSidePathSize];
  if (!side_paths(path, tmp, bak)) return;
  const char *from = nullptr;
  if (regular_file_size(tmp) == (int64_t)g_sram_size)
    from = tmp;
  else if (regular_file_size(bak) > 0)
    from = bak;
  if (!from) return;
  if (from == bak ? platform_link_or_copy_file(bak, path) : platform_replace_file(tmp, path))
    fprintf(stderr, "[saves] %s was missing; restored it from %s\n", path, from);
  else
    fprintf(stderr, "[saves] %s is missing and %s could not take its place: %s\n", path, from, strerror(errno));
}

// Copies the legacy battery file into the root. When it exists but cannot be
// published, `fallback` (when given) receives its bytes so the run still
// plays the player's save; its write at shutdown then publishes it.
bool migrate_legacy(const char *id, bool fallback) {
  if (!id || !*id || !root_is_default()) return false;
  char target[kPathSize], legacy[kPathSize], tmp[kSidePathSize], bak[kSidePathSize];
  if (!format_path(target, sizeof(target), "%s/save.srm", s_battery.save_root)) return false;
  if (platform_file_exists(target)) return false;
  if (strlen(id) > kLegacyIdMax) return false;
  if (!format_path(legacy, sizeof(legacy), "saves/%s.srm", id) || !side_paths(target, tmp, bak)) return false;
  if (strcmp(legacy, target) == 0 || !platform_file_exists(legacy)) return false;
  uint8_t *bytes = nullptr;
  size_t size = 0;
  PlatformReadStatus st = platform_read_regular_file(legacy, kBatteryFileMaxBytes, &bytes, &size);
  if (st != kPlatformReadOk) {
    fprintf(stderr, "[saves] cannot migrate legacy %s: %s\n", legacy, platform_read_status_text(st, errno));
    return false;
  }
  RtlEnsureSaveDir();
  // Published whole or not at all: a failed copy leaves no battery file, so
  // the next start tries again from the legacy file.
  RtlPublishResult r = rtl_publish_file(target, tmp, nullptr, bytes, size);
  int err = errno;
  bool loaded = false;
  if (r == kRtlPublishOk) {
    fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, target);
  } else {
    fprintf(stderr, "[saves] unable to migrate legacy %s -> %s (%s); it stays and is tried again next start\n",
            legacy, target, strerror(err));
    if (fallback) {
      memcpy(g_sram, bytes, size < g_sram_size ? size : g_sram_size);
      if (size < g_sram_size) fprintf(stderr, "Error reading %s\n", legacy);
      loaded = true;
    }
  }
  free(bytes);
  return loaded;
}

}  // namespace

void RtlMigrateLegacySram(const char *id) { migrate_legacy(id, false); }

namespace {

void note_not_loaded(const char *format, ...) __attribute__((format(printf, 1, 2)));
void note_not_loaded(const char *format, ...) {
  s_battery.file_not_loaded = true;
  va_list args;
  va_start(args, format);
  vsnprintf(s_battery.not_loaded_why, sizeof(s_battery.not_loaded_why), format, args);
  va_end(args);
}

// Before the first write of a run that did not load the battery file whole:
// the backup beside it is the last good copy the player has, and the normal
// rotation would replace it with the file this run could not use. It gets a
// name no rotation touches. When that fails the write leaves the backup as
// it is (no rotation) rather than lose it.
bool keep_backup_aside(const char *path, const char *bak) {
  if (regular_file_size(bak) < 0) return true;
  char kept[kSidePathSize + 8];
  for (int n = 1; n <= 99; n++) {
    if (!format_path(kept, sizeof(kept), "%s.kept-%d", path, n)) break;
    if (platform_file_exists(kept)) continue;
    if (!platform_link_or_copy_file(bak, kept)) break;
    fprintf(stderr, "[saves] this run did not load %s (%s); its earlier backup %s is kept as %s\n", path,
            s_battery.not_loaded_why, bak, kept);
    return true;
  }
  fprintf(stderr, "[saves] this run did not load %s (%s) and its backup %s could not be kept aside; it is left as it is\n",
          path, s_battery.not_loaded_why, bak);
  return false;
}

}  // namespace

void RtlReadSram(void) {
  s_battery.file_not_loaded = false;
  if (!g_sram || g_sram_size == 0) return;
  char path[kPathSize];
  if (!format_path(path, sizeof(path), "%s/save.srm", s_battery.save_root)) return;
  // A backup of this root is newer than any legacy file, so it goes first.
  if (!platform_file_exists(path)) recover_battery_file(path);
  if (g_rtl_game_info && migrate_legacy(g_rtl_game_info->id, true)) return;
  // Only a regular file: a FIFO in its place would hold the start in the
  // open, a device would never end.
  PlatformReadStatus why;
  FILE *f = platform_open_regular(path, &why, kBatteryFileMaxBytes);
  if (!f) {
    const int err = errno;
    if (why != kPlatformReadCannotOpen || err != ENOENT) {
      fprintf(stderr, "[saves] %s is not loaded: it %s\n", path, platform_read_status_text(why, err));
      note_not_loaded("it %s", platform_read_status_text(why, err));
    }
    return;
  }
  size_t n = fread(g_sram, 1, g_sram_size, f);
  if (n < g_sram_size) {
    fprintf(stderr, "Error reading %s\n", path);
    note_not_loaded("it held %zu of %u bytes", n, (unsigned)g_sram_size);
  }
  fclose(f);
}

bool RtlTryWriteSram(void) {
  if (!g_sram || g_sram_size == 0) return true;
  RtlEnsureSaveDir();
  char path[kPathSize], tmp[kSidePathSize], bak[kSidePathSize];
  if (!format_path(path, sizeof(path), "%s/save.srm", s_battery.save_root) ||
      !side_paths(path, tmp, bak)) {
    fprintf(stderr, "Unable to write %s/save.srm\n", s_battery.save_root);
    return false;
  }
  const bool rotate = !s_battery.file_not_loaded || keep_backup_aside(path, bak);
  switch (rtl_publish_file(path, tmp, rotate ? bak : nullptr, g_sram, g_sram_size)) {
  case kRtlPublishOk:
    if (rotate) s_battery.file_not_loaded = false;
    return true;
  case kRtlPublishOpenFailed:
  case kRtlPublishWriteFailed: fprintf(stderr, "Unable to write %s\n", tmp); return false;
  case kRtlPublishRotateFailed: fprintf(stderr, "Unable to rotate %s to %s\n", path, bak); return false;
  case kRtlPublishRenameFailed: fprintf(stderr, "Unable to publish %s\n", path); return false;
  }
  return false;
}

bool RtlWriteSram(void) { return RtlTryWriteSram(); }
