; A side-scrolling stage on a 64-column BG1 map, streamed as a game does.
; The world is 128 tile columns wide; world column c, row r holds the entry
; (c & 127) | ((c >> 4) & 7) << 10 | (r & 1) << 13: tile c (a solid colour
; 1 + c % 15 with a transparent left pixel column), palette (c >> 4) & 7.
; At start the map holds world columns 0-63. Every NMI the camera moves
; 4 pixels, right until x = 512 and then left back to 0, BG1HOFS follows it,
; and on each tile boundary the column about to enter the view is written
; into the map (world column x / 8 + 32 moving right, x / 8 - 1 moving left)
; through VMAIN's 32-word increment. The camera x is left at $0010.
.include "header.inc"
.include "ppu_scene.inc"

CAM     = $0010   ; camera x in pixels (16-bit)
DIR     = $0012   ; 0 moving right, 1 moving left
FRAMES  = $0014
COL     = $0016   ; world column being written
TEMP    = $0018
CAM_MAX = 512

  SCENE_START

  ; 128 characters of 4 bits per pixel at VRAM word 0.
  rep #$30
  stz $2116
  lda #$0001
  sta TEMP
  ldx #$0000
tile_loop:
  lda TEMP
  asl
  tay
  lda LOWW,y
  jsr put8
  lda HIGHW,y
  jsr put8
  lda TEMP
  inc
  cmp #16
  bne :+
  lda #$0001
: sta TEMP
  inx
  cpx #128
  bne tile_loop

  ; 128 colours (eight palettes), each the last plus $1357.
  sep #$20
  stz $2121
  rep #$20
  lda #$2800
  ldx #$0000
cg_loop:
  sta TEMP
  sep #$20
  sta $2122
  xba
  and #$7F
  sta $2122
  rep #$20
  lda TEMP
  clc
  adc #$1357
  inx
  cpx #128
  bne cg_loop

  ; World columns 0-63 into the map.
  rep #$30
  ldx #$0000
init_loop:
  stx COL
  jsr stream
  ldx COL
  inx
  cpx #64
  bne init_loop

  sep #$20
  lda #$01
  sta $2105           ; mode 1
  lda #$11
  sta $2107           ; BG1 map at $1000, 64 columns
  stz $210B
  lda #$01
  sta $212C
  stz $210D
  stz $210D
  stz $210E
  stz $210E
  rep #$20
  stz CAM
  stz DIR
  stz FRAMES
  SHOW_AND_RUN_ON_NMI

; A (16-bit) eight times through $2118/$2119.
put8:
  phx
  ldx #8
: sta $2118
  dex
  bne :-
  plx
  rts

; World column COL into its map column, 32 rows (16-bit A and X/Y).
stream:
  sep #$20
  lda #$81
  sta $2115
  rep #$20
  lda COL
  and #$001F
  sta TEMP
  lda COL
  and #$0020
  beq :+
  lda #$0400
: clc
  adc TEMP
  adc #$1000
  sta $2116
  lda COL
  and #$007F
  sta TEMP
  lda COL
  lsr
  lsr
  lsr
  lsr
  and #$0007
  xba
  asl
  asl
  ora TEMP
  sta TEMP
  ldy #$0000
row_loop:
  tya
  and #$0001
  beq even
  lda TEMP
  ora #$2000
  bra put
even:
  lda TEMP
put:
  sta $2118
  iny
  cpy #32
  bne row_loop
  sep #$20
  lda #$80
  sta $2115
  rep #$20
  rts

nmi:
  rep #$30
  pha
  phx
  phy
  sep #$20
  lda $4210
  rep #$20
  lda DIR
  bne left
  lda CAM
  clc
  adc #4
  sta CAM
  cmp #CAM_MAX
  bcc :+
  lda #$0001
  sta DIR
: lda CAM
  and #$0007
  bne scrolled
  lda CAM
  lsr
  lsr
  lsr
  clc
  adc #32
  sta COL
  jsr stream
  bra scrolled
left:
  lda CAM
  sec
  sbc #4
  sta CAM
  bne :+
  stz DIR
: lda CAM
  and #$0007
  bne scrolled
  lda CAM
  lsr
  lsr
  lsr
  beq scrolled
  dec
  sta COL
  jsr stream
scrolled:
  sep #$20
  lda CAM
  sta $210D
  lda CAM+1
  sta $210D
  rep #$20
  inc FRAMES
  ply
  plx
  pla
  rti
irq:
  rti

LOWW:
.repeat 16, K
  .word ((K & 1) * $007F) | (((K >> 1) & 1) * $7F00)
.endrepeat
HIGHW:
.repeat 16, K
  .word (((K >> 2) & 1) * $007F) | (((K >> 3) & 1) * $7F00)
.endrepeat

  VERDICT_ROUTINES

CART_HEADER "CORVANE PPU WS SCROLL", reset, nmi, irq
