// What the player is told when a cartridge file cannot be played: the file
// is checked before the console is built, so the message can say what is
// wrong with it (empty, too small, no header) rather than only that it failed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Why the image read from `path` is not a cartridge image, as sentences for a
// dialog; empty when it looks like one. A null image means the file could not
// be read at all.
std::string CartridgeFileProblem(const char *path, const uint8_t *image, size_t size);

// The dialog text for a console that could not be built from a file that
// passed the check: the loader's own reason when it gave one.
std::string CartridgeBuildFailure(const char *path, const char *loader_reason);
