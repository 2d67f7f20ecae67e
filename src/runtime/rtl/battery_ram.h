// The cartridge's battery RAM in "save.srm" under the save root (the folder
// that also holds the save-state slots), written so that a failure never
// leaves a half-written file in place, and the one-time copy of a battery
// file of the earlier layout ("saves/<id>.srm").
#pragma once
#include <cstddef>

// Root of at most 95 characters, "saves" by default. Trailing slashes and
// backslashes are cut while more than one character remains; null or empty
// restores "saves".
void RtlSetSaveRoot(const char *root);
const char *RtlSaveRoot(void);
// "<root>/save.srm" into buf; returns the formatted length (snprintf's).
int RtlSramFilePath(char *buf, size_t size);
// Creates "saves" first when the root lies inside it, then the root; an
// existing folder counts as created. The result of the last creation.
bool RtlEnsureSaveDir(void);

// Reads battery RAM once at start (migrating a legacy file first). A missing
// file leaves battery RAM as it is; a short one fills what it has.
void RtlReadSram(void);
// Writes battery RAM: temporary file, flushed and committed to disk, the old
// file kept as ".bak", the temporary renamed over it. When the run's read
// did not load the file whole (short or unreadable), the first write first
// keeps the existing ".bak" as "save.srm.kept-N" (the first free N), which
// no later write replaces. True on success (or when there is no battery RAM).
bool RtlTryWriteSram(void);
bool RtlWriteSram(void);
void RtlMigrateLegacySram(const char *id);

// The durable publish that battery RAM and save-state files share: the bytes
// go to `tmp_path` (opened "wb"), are flushed and committed to disk, and
// `tmp_path` is renamed to `path`. With a `bak_path` the previous file is
// first given that name as well, so `path` exists at every moment once it
// has existed. On every failure the temporary file is removed and `path`
// keeps its bytes.
enum RtlPublishResult {
  kRtlPublishOk,
  kRtlPublishOpenFailed,    // the temporary file could not be created
  kRtlPublishWriteFailed,   // short write, failed flush, commit or close
  kRtlPublishRotateFailed,  // the previous file could not become the backup
  kRtlPublishRenameFailed,  // the temporary file could not take the name
};
RtlPublishResult rtl_publish_file(const char *path, const char *tmp_path, const char *bak_path, const void *data,
                                  size_t size);

// Test seam: called after the temporary file is complete and again when the
// backup is in place, just before the rename that publishes.
enum RtlPublishStep { kRtlPublishStepWritten, kRtlPublishStepBackedUp };
void rtl_publish_set_step_hook(void (*hook)(RtlPublishStep step));
