; BG mode 6: one hires 4bpp layer (512 columns read into 256), a checker of
; two solid tiles, with offset-per-tile: every 8-pixel screen column moves
; vertically along a sine and every fourth is shifted sideways.
.include "header.inc"
.include "ppu_scene.inc"

  OPT_WAVE_SCENE $06, $02, $01

CART_HEADER "CORVANE PPU MODE6", reset, nmi, irq
