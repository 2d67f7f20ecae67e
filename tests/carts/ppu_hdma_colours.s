; 128 CGRAM entries reloaded every 16-line tile row, mode 1.
VARIANT = 0
.include "ppu_hdma_colours.inc"
