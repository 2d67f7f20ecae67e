; Colours DMAed into CGRAM by an H-IRQ handler on every line, mode 3.
VARIANT = 0
.include "ppu_cgram_irq.inc"
