// Puts the host's settings on disk: rewrites the keys the host owns inside an
// existing "config.ini" (every other line, comment and unknown key kept), and
// creates "config.ini" from the title's default text on first start.
#pragma once
#include <cstddef>
#include <cstdint>

struct ConfigTitleOptions;

struct CfgKvRow {
  const char *section;
  const char *key;
  char value[600];
  int32_t done;      // written already, or not to be written at all
  int32_t add;       // added when missing (0: only replaced where it stands)
};

struct CfgBuf {
  char *data;
  size_t length;
  size_t capacity;
};

// Rewrites `path` (null: "config.ini") with the current values of g_config.
// The new text goes to a temporary file that is flushed and renamed over the
// old one, so a failed write leaves the old file whole. False on failure
// (after "Warning: unable to write config file %s").
bool WriteConfigFile(const char *path);

// Says in the log, for every row that changed from `before` to g_config and
// that "config.local.ini" also sets, that the new value is written to
// "config.ini" but the local file's still wins at the next start.
struct Config;
void ConfigWriterNoteLocalOverrides(const Config *before);

// Formats a value into the row of `section`/`key`; a missing row is fatal.
void CfgSet(CfgKvRow *rows, size_t count, const char *section, const char *key, const char *fmt, ...)
    __attribute__((format(printf, 5, 6)));
void CfgBuf_Append(CfgBuf *buf, const char *text, size_t length);
void CfgBuf_EmitKV(CfgBuf *buf, const CfgKvRow *row);

// Creates "config.ini" in the working folder from the title's default text
// when none is there (beside the executable as a fallback).
void EnsureConfigIniNextToExe(const char *exe_path, const ConfigTitleOptions *title);

// The default text chosen for a title: its own text, else the generic text
// (with the state-menu keys when asked).
const char *ConfigDefaultIniText(const ConfigTitleOptions *title);

// The host's generic default "config.ini" text.
extern const char kDefaultConfigIniContent[];
