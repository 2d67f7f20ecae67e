; Colour changes made by HDMA on every line. No layer is shown: the picture
; is the backdrop, CGRAM colour 0, which channel 0 rewrites on each line
; (mode 3: CGADD twice, CGDATA low and high). Channels 1 and 2 rewrite the
; fixed colour on each line (red and green through mode 2, blue through
; mode 0), and colour math adds it to the backdrop inside the colour window,
; columns 0-127. Line r of the picture (0 = top) is thus drawn with
;   CGRAM colour 0 = red r & 31, green (r >> 3) & 31, blue (r >> 1) & 31
;   fixed colour   = red (r >> 2) & 31, green (r XOR 31) & 31, blue (3r) & 31
; The tables are built in WRAM by the code below, 224 units each in two
; repeat blocks of 112 lines.
.include "header.inc"
.include "ppu_scene.inc"
.include "ppu_hdma.inc"

CG_TABLE = $0400      ; 2 x (1 + 112 x 4) + 1 bytes
RG_TABLE = $0800      ; 2 x (1 + 112 x 2) + 1 bytes
B_TABLE  = $0A00      ; 2 x (1 + 112) + 1 bytes
TEMP     = $0020

  SCENE_START

  ; Channel 0 table: CGADD 0 twice, then the colour, low byte first.
  CG_GRADIENT_TABLE CG_TABLE, TEMP

  ; Channel 1 table: red, then green, through COLDATA.
  rep #$30
  ldx #$0000
  ldy #$0000
rg_loop:
  cpx #0
  beq rg_head
  cpx #112
  bne rg_body
rg_head:
  sep #$20
  lda #$F0
  sta RG_TABLE,y
  rep #$20
  iny
rg_body:
  sep #$20
  txa
  lsr
  lsr
  and #$1F
  ora #$20
  sta RG_TABLE,y
  txa
  eor #$1F
  and #$1F
  ora #$40
  sta RG_TABLE+1,y
  rep #$20
  iny
  iny
  inx
  cpx #224
  bne rg_loop
  sep #$20
  lda #$00
  sta RG_TABLE,y

  ; Channel 2 table: blue through COLDATA.
  rep #$30
  ldx #$0000
  ldy #$0000
b_loop:
  cpx #0
  beq b_head
  cpx #112
  bne b_body
b_head:
  sep #$20
  lda #$F0
  sta B_TABLE,y
  rep #$20
  iny
b_body:
  sep #$20
  txa
  sta TEMP
  asl
  clc
  adc TEMP
  and #$1F
  ora #$80
  sta B_TABLE,y
  rep #$20
  iny
  inx
  cpx #224
  bne b_loop
  sep #$20
  lda #$00
  sta B_TABLE,y

  ; Colour math on the backdrop, only inside colour window 1 (columns 0-127).
  sep #$20
  lda #$20
  sta $2125           ; WOBJSEL: colour window 1 enabled
  stz $2126           ; WH0
  lda #127
  sta $2127           ; WH1
  lda #$10
  sta $2130           ; CGWSEL: no math outside the colour window
  lda #$20
  sta $2131           ; CGADSUB: add, backdrop
  stz $212C           ; no layer on the main screen

  ; HDMA channels 0-2 from bank $00 (the low WRAM mirror).
  CG_GRADIENT_CHANNEL0 CG_TABLE
  lda #$02
  sta $4310
  lda #$32
  sta $4311
  ldx #RG_TABLE
  stx $4312
  stz $4314
  stz $4320
  lda #$32
  sta $4321
  ldx #B_TABLE
  stx $4322
  stz $4324
  lda #$07
  sta $420C

  ; Colours of lines 1 and 6 read back from the table, a check of the builder.
  lda CG_TABLE+7
  EXPECT_A $01, 1
  lda CG_TABLE+8
  EXPECT_A $00, 2
  lda CG_TABLE+27
  EXPECT_A $06, 3
  lda CG_TABLE+28
  EXPECT_A $0C, 4
  SHOW_AND_PASS

  SCENE_END

CART_HEADER "CORVANE PPU HDMA GRAD", reset, nmi, irq
