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
// read at all.
std::string CartridgeFileProblem(const char *path, const uint8_t *image, size_t size);

// Reads the file within the cartridge size limit and checks it. Empty with
// the bytes in *image (release with free()) and their count in *size; the
// reason with *image null otherwise.
std::string CartridgeFileRead(const char *path, uint8_t **image, size_t *size);

// The check alone, for a file not loaded yet.
std::string CartridgePathProblem(const char *path);

// The dialog text for a console that could not be built from a file that
// passed the check: the loader's own reason when it gave one.
std::string CartridgeBuildFailure(const char *path, const char *loader_reason);
