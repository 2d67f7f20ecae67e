// The playable program as a build that knows no expected cartridge: these
// definitions stand in for the library's, so the program takes any image
// (the project's own test cartridges) the way a build without digests does.
#include "title/game_host_text.h"

const char kKroRomSha256[] = "";
const char kKroRomCrc32[] = "";
