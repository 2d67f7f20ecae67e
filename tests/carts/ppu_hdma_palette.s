; A picture whose palettes are reloaded by HDMA every tile row, eight CGRAM
; colours a line. BG1 (mode 1, 4 bpp) shows 32 columns of two-colour tiles:
; column tx uses tile tx & 7 (left half colour 2 x (tx & 7), right half
; 2 x (tx & 7) + 1) with palette tx >> 3, plus 4 on odd tile rows. Even tile
; rows thus show CGRAM 0-63 (set A), odd ones CGRAM 64-127 (set B); colour 0
; is the backdrop.
; While tile row k is drawn, channels 0-7 (mode 3 through CGADD: address
; twice, then the colour) load the other set with the colours of tile row
; k + 1 (row 0 after row 27): on line i of the row, channel c writes entry
; 8i + c of the set. Channels 0-5 read their units through indirect
; addresses, 6 and 7 straight from their tables. Colour e of the set meant
; for tile row t is
;   red (e + 3t) & 31, green (3e ^ t) & 31, blue (2t + (e >> 2)) & 31.
; The reset code loads set A with tile row 14's colours, so tile row 0 shows
; its own colours only once the previous frame's HDMA has loaded them.
.include "header.inc"
.include "ppu_scene.inc"

; Colour e of the set meant for tile row t, as a CGRAM word.
.macro COLOUR_WORD t, e
  .word (((e) + 3 * (t)) & 31) | (((((e) * 3) .bitxor (t)) & 31) << 5) | (((2 * (t) + ((e) >> 2)) & 31) << 10)
.endmacro

; The 8 units channel c sends while tile row k is drawn: CGADD twice, then
; the colour.
.macro UNITS k, c
  .repeat 8, i
    .byte ((((k) + 1) .mod 28) & 1) * 64 + 8 * i + (c), ((((k) + 1) .mod 28) & 1) * 64 + 8 * i + (c)
    COLOUR_WORD ((k) + 1) .mod 28, 8 * i + (c)
  .endrepeat
.endmacro

  SCENE_START
  VRAM_COPY tiles, $0000, tiles_end - tiles
  VRAM_COPY tilemap, $7C00, tilemap_end - tilemap
  CGRAM_COPY boot_colours, 0, 128

  sep #$20
  lda #$01
  sta $2105           ; mode 1
  lda #$7C
  sta $2107           ; BG1 map at word $7C00, 32 x 32
  stz $210B           ; BG1 tiles at word 0
  WRITE2 $210E, $03FF ; BG1 vertical scroll -1: picture row r shows BG row r
  lda #$01
  sta $212C

  ; Channels 0-5 indirect (bank 0), 6-7 direct, all mode 3 to CGADD.
  ldx #$0000
chan_loop:
  rep #$20
  txa
  asl
  asl
  asl
  asl
  tay                 ; Y = channel x 16
  sep #$20
  lda #$43
  cpx #6
  bcc :+
  lda #$03
: sta $4300,y
  lda #$21
  sta $4301,y
  rep #$20
  txa
  asl
  phx
  tax
  lda tables,x
  plx
  sta $4302,y
  sep #$20
  lda #$00
  sta $4304,y
  sta $4307,y
  inx
  cpx #8
  bne chan_loop

  lda #$FF
  sta $420C

  CHECK_CGRAM 5, $742F, 1    ; colour 5 of tile row 14
  CHECK_CGRAM 63, $2E69, 2   ; colour 63 of tile row 14
  SHOW_AND_PASS

  SCENE_END

.segment "RODATA"
tiles:
  .repeat 8, t
    .repeat 8
      .byte ((2 * t) & 1) * $F0 | ((2 * t + 1) & 1) * $0F
      .byte (((2 * t) >> 1) & 1) * $F0 | (((2 * t + 1) >> 1) & 1) * $0F
    .endrepeat
    .repeat 8
      .byte (((2 * t) >> 2) & 1) * $F0 | (((2 * t + 1) >> 2) & 1) * $0F
      .byte (((2 * t) >> 3) & 1) * $F0 | (((2 * t + 1) >> 3) & 1) * $0F
    .endrepeat
  .endrepeat
tiles_end:

tilemap:
  .repeat 28, ty
    .repeat 32, tx
      .word (tx & 7) | ((tx >> 3) + (ty & 1) * 4) << 10
    .endrepeat
  .endrepeat
tilemap_end:

boot_colours:
  .repeat 64, e
    COLOUR_WORD 14, e
  .endrepeat

tables:
  .word table0, table1, table2, table3, table4, table5, table6, table7

.macro INDIRECT_TABLE c
  .repeat 28, k
    .byte $88
    .word units + (k * 8 + (c)) * 32
  .endrepeat
  .byte $00
.endmacro
.macro DIRECT_TABLE c
  .repeat 28, k
    .byte $88
    UNITS k, c
  .endrepeat
  .byte $00
.endmacro

table0: INDIRECT_TABLE 0
table1: INDIRECT_TABLE 1
table2: INDIRECT_TABLE 2
table3: INDIRECT_TABLE 3
table4: INDIRECT_TABLE 4
table5: INDIRECT_TABLE 5
table6: DIRECT_TABLE 6
table7: DIRECT_TABLE 7

; Indirect units of row k, channel c at units + (8k + c) x 32 (channels 6
; and 7 are never read from here).
units:
  .repeat 28, k
    .repeat 8, c
      UNITS k, c
    .endrepeat
  .endrepeat

CART_HEADER "CORVANE PPU HDMA PAL", reset, nmi, irq
