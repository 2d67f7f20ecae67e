; The core fixture firmware, most significant byte first.
UPD_REVERSED = 1
.include "upd_core.inc"
