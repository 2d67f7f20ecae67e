; The same reloads in pseudo hi-res.
VARIANT = 1
.include "ppu_hdma_colours.inc"
