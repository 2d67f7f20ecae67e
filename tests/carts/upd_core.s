; The core fixture firmware, least significant byte first.
.include "upd_core.inc"
