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

  OBJ_SCENE_DATA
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

  OBJ_SCENE_START
frame:
  OBJ_BAND 261, 0
  OBJ_BAND 43, 1
  OBJ_BAND 87, 2
  OBJ_BAND 131, 3
  OBJ_BAND 175, 4
  jmp frame

  SCENE_END

CART_HEADER "CORVANE PPU OBJ A", reset, nmi, irq
