; The same colour changes in mode 1.
VARIANT = 1
.include "ppu_cgram_irq.inc"
