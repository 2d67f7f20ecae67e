// The title's own texts for the desktop host's descriptor and its default
// "config.ini".
#pragma once

extern const char kKroDisplayName[];
extern const char kKroWindowTitle[];
extern const char kKroRegion[];
extern const char kKroRomFilename[];
// Expected digests of the one supported cartridge dump (lower-case hex).
// Empty until the dump's digests are filled in: the host then resolves the
// cartridge without an expected digest.
extern const char kKroRomSha256[];
extern const char kKroRomCrc32[];
extern const char kKroModId[];
extern const char kKroVersion[];

extern const char *const kQorWidescreenLabels[];
enum { kQorWidescreenLabelCount = 2 };
extern const char kKroAspectLabel[];
extern const char kKroAspectHelp[];

// Written as "config.ini" beside the executable when none exists.
extern const char kKroDefaultConfigIni[];
