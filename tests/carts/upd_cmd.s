; The command fixture firmware, least significant byte first.
.include "upd_cmd.inc"
