// Whether a file is a cartridge image the console can load, and what the
// player is told when it is not: the game, the headless runner, the launcher
// and the setup wizard all ask this one check before anything else uses the
// file, so each refuses the same files with the same sentence (empty, too
// small or too large with the size, no cartridge header, the loader's own
// refusal) instead of failing later with less to say.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// Why the image read from `path` is not a cartridge image, as sentences for
// a dialog; empty when it is one. A null image means the file could not be
// read at all. forced_type (a CartType, 0 = from the header) is a map given
// for an image whose header is blank: it needs no header, only a size a
// board can take.
std::string CartridgeFileProblem(const char *path, const uint8_t *image, size_t size, uint8_t forced_type = 0);

// Reads the file (rom_file_read: a regular file within the cartridge size
// limit) and checks it. Empty with the bytes in *image (release with
// free()) and their count in *size; the reason with *image null otherwise,
// naming what the path is when it is no file (a folder, a FIFO, a device).
std::string CartridgeFileRead(const char *path, uint8_t **image, size_t *size, uint8_t forced_type = 0);

// The check alone, for a file not loaded yet; the sentence for a path that
// cannot be opened or is no file as well.
std::string CartridgePathProblem(const char *path);

// The dialog text for a console that could not be built from a file that
// passed the check: the loader's own reason when it gave one.
std::string CartridgeBuildFailure(const char *path, const char *loader_reason);
