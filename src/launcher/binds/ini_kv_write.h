// Single-key ini editor: sets one "key = value" line inside one section of a
// text ini file and keeps every other line as it was.
#pragma once

// Sets `key` in `section` of `path` to `value` (null: empty). Creates the
// file when missing. The new text is written to a temporary file, flushed and
// renamed over the old one. An existing file that cannot be read is left
// alone. Returns false when nothing was written.
bool launcher_ini_kv_write(const char *path, const char *section, const char *key, const char *value);
