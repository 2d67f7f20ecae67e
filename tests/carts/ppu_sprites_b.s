; Sprites of OBSEL size modes 2, 4, 5: the picture is cut into 3 bands; the
; size mode is rewritten at the top of each band while the frame runs. Each band
; shows four sprites left to right: small, large, small flipped horizontally,
; large flipped vertically, with rising priority and varied palettes.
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
  .byte $08, $4C, $10, $02, $46, $4C, $14, $14, $84, $4C, $18, $66, $C2, $4C, $1C, $B8
  .byte $08, $96, $20, $04, $46, $96, $24, $16, $84, $96, $28, $68, $C2, $96, $2C, $BA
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
  .byte $88, $88, $88, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55
  .byte $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55, $55
oam_end:
; OBSEL per band
obsel:
  .byte $40, $80, $A0
obsel_end:

.segment "CODE"
reset:
  OBJ_SCENE_START
frame:
  WAIT_LINE 261
  lda obsel+0
  sta $2101
  WAIT_LINE 73
  lda obsel+1
  sta $2101
  WAIT_LINE 147
  lda obsel+2
  sta $2101
  jmp frame

  SCENE_END

CART_HEADER "CORVANE PPU OBJ B", reset, nmi, irq
