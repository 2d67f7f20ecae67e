; The same colour changes in mode 3 with pseudo hi-res.
VARIANT = 2
.include "ppu_cgram_irq.inc"
