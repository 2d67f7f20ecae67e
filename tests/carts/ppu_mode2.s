; BG mode 2: BG1 a checker of two solid 4bpp tiles (with priority), BG2
; stripes every fourth column behind it; BG3's map holds the offset-per-tile
; table: every fourth column of BG1 is shifted sideways and every column moved
; vertically along a sine, so BG1's checker is cut into waving columns.
.include "header.inc"
.include "ppu_scene.inc"

  OPT_WAVE_SCENE $02, $22, $03

CART_HEADER "CORVANE PPU MODE2", reset, nmi, irq
