/* The netplay service table's header compiles as plain C with its layout
 * checks. */
#include "launcher/launcher_netplay_table.h"

size_t netplay_table_size_from_c(void) { return sizeof(RecompNetplayTable); }
