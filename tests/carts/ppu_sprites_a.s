; Sprites of OBSEL size modes 0, 1, 3, 6, 7: the picture is cut into 5 bands; the
; size mode is rewritten at the top of each band while the frame runs. Each band
; shows four sprites left to right: small, large, small flipped horizontally,
; large flipped vertically, with rising priority and varied palettes.
; The last band also holds a row of 34 small (16x16) sprites 7 pixels apart:
; the 33rd and 34th are over the 32-sprite limit, and of the 32 listed only
; the 17 drawn first (the right-hand ones) fit the 34 slivers of a line, so
; the row shows from sprite 15 on.
.include "header.inc"
.include "ppu_scene.inc"

.segment "RODATA"
; sprite tiles 0-255: a bright top and left edge, a dark diagonal, a shade by tile
objtiles:
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $BF, $DF, $DF, $EF, $EF, $F7, $F7, $FB, $FB, $FD, $FD, $FE, $FE
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80, $FF, $80
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $BF, $A0, $DF, $90, $EF, $88, $F7, $84, $FB, $82, $FD, $81, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $FF, $BF, $FF, $DF, $FF, $EF, $FF, $F7, $FF, $FB, $FF, $FD, $FF, $FE
  .byte $FF, $FF, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE, $80
  .byte $FF, $FF, $C0, $80, $A0, $80, $90, $80, $88, $80, $84, $80, $82, $80, $81, $80
  .byte $FF, $FF, $80, $BF, $80, $DF, $80, $EF, $80, $F7, $80, $FB, $80, $FD, $80, $FE
objtiles_end:
; backdrop and the eight sprite palettes
palette:
  .word $1842, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $0000, $07A1, $0B62, $0F23, $12E4, $16A5, $1A66, $1E27
  .word $21E8, $25A9, $296A, $2D2B, $30EC, $34AD, $386E, $3C2F
  .word $0000, $13A5, $1766, $1B27, $1EE8, $22A9, $266A, $2A2B
  .word $2DEC, $31AD, $356E, $392F, $3CF0, $40B1, $4472, $4833
  .word $0000, $1FA9, $236A, $272B, $2AEC, $2EAD, $326E, $362F
  .word $39F0, $3DB1, $4172, $4533, $48F4, $4CB5, $5076, $5437
  .word $0000, $2BAD, $2F6E, $332F, $36F0, $3AB1, $3E72, $4233
  .word $45F4, $49B5, $4D76, $5137, $54F8, $58B9, $5C7A, $603B
  .word $0000, $37B1, $3B72, $3F33, $42F4, $46B5, $4A76, $4E37
  .word $51F8, $55B9, $597A, $5D3B, $60FC, $64BD, $687E, $6C3F
  .word $0000, $43B5, $4776, $4B37, $4EF8, $52B9, $567A, $5A3B
  .word $5DFC, $61BD, $657E, $693F, $6CE0, $70A1, $7462, $7823
  .word $0000, $4FB9, $537A, $573B, $5AFC, $5EBD, $627E, $663F
  .word $69E0, $6DA1, $7162, $7523, $78E4, $7CA5, $0066, $0427
  .word $0000, $5BBD, $5F7E, $633F, $66E0, $6AA1, $6E62, $7223
  .word $75E4, $79A5, $7D66, $0127, $04E8, $08A9, $0C6A, $102B
palette_end:
; OAM: 4 sprites per band (small, large, h-flip, v-flip)
oam:
  .byte $08, $02, $00, $00, $46, $02, $04, $12, $84, $02, $08, $64, $C2, $02, $0C, $B6
  .byte $08, $2E, $10, $02, $46, $2E, $14, $14, $84, $2E, $18, $66, $C2, $2E, $1C, $B8
  .byte $08, $5A, $20, $04, $46, $5A, $24, $16, $84, $5A, $28, $68, $C2, $5A, $2C, $BA
  .byte $08, $86, $30, $06, $46, $86, $34, $18, $84, $86, $38, $6A, $C2, $86, $3C, $BC
  .byte $08, $B2, $40, $08, $46, $B2, $44, $1A, $84, $B2, $48, $6C, $C2, $B2, $4C, $BE
  .byte $00, $D2, $03, $20, $07, $D2, $03, $22, $0E, $D2, $03, $24, $15, $D2, $03, $26
  .byte $1C, $D2, $03, $28, $23, $D2, $03, $2A, $2A, $D2, $03, $2C, $31, $D2, $03, $2E
  .byte $38, $D2, $03, $20, $3F, $D2, $03, $22, $46, $D2, $03, $24, $4D, $D2, $03, $26
  .byte $54, $D2, $03, $28, $5B, $D2, $03, $2A, $62, $D2, $03, $2C, $69, $D2, $03, $2E
  .byte $70, $D2, $03, $20, $77, $D2, $03, $22, $7E, $D2, $03, $24, $85, $D2, $03, $26
  .byte $8C, $D2, $03, $28, $93, $D2, $03, $2A, $9A, $D2, $03, $2C, $A1, $D2, $03, $2E
  .byte $A8, $D2, $03, $20, $AF, $D2, $03, $22, $B6, $D2, $03, $24, $BD, $D2, $03, $26
  .byte $C4, $D2, $03, $28, $CB, $D2, $03, $2A, $D2, $D2, $03, $2C, $D9, $D2, $03, $2E
  .byte $E0, $D2, $03, $20, $E7, $D2, $03, $22, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00, $00, $F0, $00, $00
  .byte $88, $88, $88, $88, $88, $00, $00, $00, $00, $00, $00, $00, $00, $50, $55, $55
  .byte $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55
oam_end:
; OBSEL per band
obsel:
  .byte $00, $20, $60, $C0, $E0
obsel_end:

.segment "CODE"
reset:
  OBJ_SCENE_START
frame:
  WAIT_LINE 261
  lda obsel+0
  sta $2101
  WAIT_LINE 43
  lda obsel+1
  sta $2101
  WAIT_LINE 87
  lda obsel+2
  sta $2101
  WAIT_LINE 131
  lda obsel+3
  sta $2101
  WAIT_LINE 175
  lda obsel+4
  sta $2101
  jmp frame

  SCENE_END

CART_HEADER "CORVANE PPU OBJ A", reset, nmi, irq
