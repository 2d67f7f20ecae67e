/* Compiled as C so the records shared with hosts and mod runtimes written in
 * C keep compiling there (their layout asserts run in both languages). */
#include "title/launcher_records.h"

int launcher_c_boundary_seed_size(void) { return (int)sizeof(RecompLauncherCSeed); }
