// Battery RAM persistence.
// [SECTION] Save root and folders
// [SECTION] Durable publish
// [SECTION] Read, write and migration
#include "runtime/rtl/battery_ram.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/platform_paths.h"
#include "runtime/cpu/cpu_state.h"
#include "runtime/rtl/game_registration.h"
#include "platform/platform_file.h"

namespace {

enum { kRootSize = 96, kPathSize = 128, kSidePathSize = 140, kLegacyIdMax = 63 };

struct BatteryState {
  char save_root[kRootSize];
};
BatteryState s_battery = {"saves"};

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
    remove(tmp_path);
    return kRtlPublishWriteFailed;
  }
  bool rotated = false;
  if (bak_path) {
    remove(bak_path);
    if (platform_file_exists(path)) {
      if (!platform_replace_file(path, bak_path)) {
        remove(tmp_path);
        return kRtlPublishRotateFailed;
      }
      rotated = true;
    }
  }
  if (!platform_replace_file(tmp_path, path)) {
    if (rotated) platform_replace_file(bak_path, path);
    remove(tmp_path);
    return kRtlPublishRenameFailed;
  }
  return kRtlPublishOk;
}

// [SECTION] Read, write and migration

void RtlMigrateLegacySram(const char *id) {
  if (!id || !*id || !root_is_default()) return;
  char target[kPathSize], legacy[kPathSize];
  if (!format_path(target, sizeof(target), "%s/save.srm", s_battery.save_root)) return;
  if (platform_file_exists(target)) return;
  if (strlen(id) > kLegacyIdMax) return;
  if (!format_path(legacy, sizeof(legacy), "saves/%s.srm", id)) return;
  if (strcmp(legacy, target) == 0 || !platform_file_exists(legacy)) return;
  FILE *in = platform_open_read(legacy);
  if (!in) return;
  RtlEnsureSaveDir();
  FILE *out = fopen(target, "wb");
  if (!out) {
    fclose(in);
    return;
  }
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), in)) > 0) fwrite(buf, 1, n, out);
  fclose(in);
  fclose(out);
  fprintf(stderr, "[saves] migrated legacy %s -> %s\n", legacy, target);
}

void RtlReadSram(void) {
  if (!g_sram || g_sram_size == 0) return;
  if (g_rtl_game_info) RtlMigrateLegacySram(g_rtl_game_info->id);
  char path[kPathSize];
  if (!format_path(path, sizeof(path), "%s/save.srm", s_battery.save_root)) return;
  FILE *f = platform_open_read(path);
  if (!f) return;
  size_t n = fread(g_sram, 1, g_sram_size, f);
  if (n < g_sram_size) fprintf(stderr, "Error reading %s\n", path);
  fclose(f);
}

bool RtlTryWriteSram(void) {
  if (!g_sram || g_sram_size == 0) return true;
  RtlEnsureSaveDir();
  char path[kPathSize], tmp[kSidePathSize], bak[kSidePathSize];
  if (!format_path(path, sizeof(path), "%s/save.srm", s_battery.save_root) ||
      !format_path(tmp, sizeof(tmp), "%s.tmp", path) || !format_path(bak, sizeof(bak), "%s.bak", path)) {
    fprintf(stderr, "Unable to write %s/save.srm\n", s_battery.save_root);
    return false;
  }
  switch (rtl_publish_file(path, tmp, bak, g_sram, g_sram_size)) {
  case kRtlPublishOk: return true;
  case kRtlPublishOpenFailed:
  case kRtlPublishWriteFailed: fprintf(stderr, "Unable to write %s\n", tmp); return false;
  case kRtlPublishRotateFailed: fprintf(stderr, "Unable to rotate %s to %s\n", path, bak); return false;
  case kRtlPublishRenameFailed: fprintf(stderr, "Unable to publish %s\n", path); return false;
  }
  return false;
}

bool RtlWriteSram(void) { return RtlTryWriteSram(); }
