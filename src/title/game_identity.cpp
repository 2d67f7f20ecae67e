#include "title/game_host_text.h"

// The build's expected cartridge (CMake's CORVANE_ROM_SHA256 and
// CORVANE_ROM_CRC32); empty when no dump is known. Alone in this file so that
// a program that defines both itself (a test build that takes any cartridge)
// never pulls this object out of the library.
#ifndef CORVANE_ROM_SHA256_TEXT
#define CORVANE_ROM_SHA256_TEXT ""
#endif
#ifndef CORVANE_ROM_CRC32_TEXT
#define CORVANE_ROM_CRC32_TEXT ""
#endif
const char kKroRomSha256[] = CORVANE_ROM_SHA256_TEXT;
const char kKroRomCrc32[] = CORVANE_ROM_CRC32_TEXT;
