// Blank memory-card images for the disc consoles' ports: a freshly formatted
// 128 KiB card with an empty directory.
#pragma once

enum { kPallixMemcardSize = 131072 };

// Writes a blank card to `path`, replacing an existing file. The image goes
// through a temporary file that is renamed into place only when it was
// written whole, so a failure never leaves a partial card behind. 0 on
// success, -1 otherwise (nothing printed).
int pallix_memcard_format_file(const char *path);
