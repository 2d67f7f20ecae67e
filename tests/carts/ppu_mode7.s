; BG mode 7: a 1024x1024 plane of 4x4-tile blocks in four character
; patterns, rotated by 30 degrees and scaled by 4/3 around its centre.
.include "header.inc"
.include "ppu_scene.inc"

.segment "RODATA"
; Mode 7 characters 0-3 (one byte per pixel)
chars:
  .byte $01, $02, $03, $04, $01, $02, $03, $04, $02, $03, $04, $01, $02, $03, $04, $01
  .byte $03, $04, $01, $02, $03, $04, $01, $02, $04, $01, $02, $03, $04, $01, $02, $03
  .byte $01, $02, $03, $04, $01, $02, $03, $04, $02, $03, $04, $01, $02, $03, $04, $01
  .byte $03, $04, $01, $02, $03, $04, $01, $02, $04, $01, $02, $03, $04, $01, $02, $03
  .byte $10, $11, $12, $13, $14, $15, $16, $17, $11, $10, $13, $12, $15, $14, $17, $16
  .byte $12, $13, $10, $11, $16, $17, $14, $15, $13, $12, $11, $10, $17, $16, $15, $14
  .byte $14, $15, $16, $17, $10, $11, $12, $13, $15, $14, $17, $16, $11, $10, $13, $12
  .byte $16, $17, $14, $15, $12, $13, $10, $11, $17, $16, $15, $14, $13, $12, $11, $10
  .byte $28, $28, $28, $28, $28, $28, $28, $28, $29, $21, $21, $21, $21, $21, $21, $29
  .byte $2A, $22, $22, $22, $22, $22, $22, $2A, $2B, $23, $23, $23, $23, $23, $23, $2B
  .byte $2C, $24, $24, $24, $24, $24, $24, $2C, $2D, $25, $25, $25, $25, $25, $25, $2D
  .byte $2E, $26, $26, $26, $26, $26, $26, $2E, $2F, $2F, $2F, $2F, $2F, $2F, $2F, $2F
  .byte $30, $32, $34, $36, $38, $3A, $3C, $3E, $30, $32, $34, $36, $38, $3A, $3C, $3E
  .byte $30, $32, $34, $36, $38, $3A, $3C, $3E, $30, $32, $34, $36, $38, $3A, $3C, $3E
  .byte $30, $32, $34, $36, $38, $3A, $3C, $3E, $30, $32, $34, $36, $38, $3A, $3C, $3E
  .byte $30, $32, $34, $36, $38, $3A, $3C, $3E, $30, $32, $34, $36, $38, $3A, $3C, $3E
chars_end:
; palette
palette:
  .word $1800, $001F, $011F, $021F, $031F, $0000, $0000, $0000
  .word $0000, $0000, $0000, $0000, $0000, $0000, $0000, $0000
  .word $03E0, $0BE2, $13E4, $1BE6, $23E8, $2BEA, $33EC, $3BEE
  .word $43F0, $4BF2, $53F4, $5BF6, $63F8, $6BFA, $73FC, $7BFE
  .word $7C00, $7C40, $7C80, $7CC0, $7D00, $7D40, $7D80, $7DC0
  .word $7E00, $7E40, $7E80, $7EC0, $7F00, $7F40, $7F80, $7FC0
  .word $03FF, $0BFF, $13FF, $1BFF, $23FF, $2BFF, $33FF, $3BFF
  .word $43FF, $4BFF, $53FF, $5BFF, $63FF, $6BFF, $73FF, $7BFF
palette_end:

  SCENE_START
  VRAM_COPY_HIGH chars, $0000, chars_end - chars
  ; Map: 128x128 tile numbers in the low bytes, blocks of 4x4 tiles.
  sep #$20
  stz $2115
  ldx #$0000
  stx $2116
  rep #$20
  ldx #$0000
@map:
  txa
  lsr a
  lsr a
  sta $00
  txa
  xba
  asl a
  eor $00
  and #$0003
  sep #$20
  sta $2118
  rep #$20
  inx
  cpx #$4000
  bne @map
  sep #$20
  CGRAM_COPY palette, 0, palette_end - palette
  sep #$20
  lda #$07
  sta $2105
  stz $211A
  WRITE2 $211B, $00A6
  WRITE2 $211C, $005F
  WRITE2 $211D, $FFA1
  WRITE2 $211E, $00A6
  WRITE2 $211F, 512
  WRITE2 $2120, 512
  WRITE2 $210D, 384
  WRITE2 $210E, 400
  lda #$01
  sta $212C
  SHOW_AND_PASS

  SCENE_END

CART_HEADER "CORVANE PPU MODE7", reset, nmi, irq
