; The same reloads in mode 5 (true hi-res).
VARIANT = 2
.include "ppu_hdma_colours.inc"
