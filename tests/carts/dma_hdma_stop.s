; HDMA and a general DMA on the same channel. Channel 1's HDMA writes INIDISP
; one byte a line: forced blank on picture rows 0-30, full brightness on rows
; 31-190, forced blank again from row 191. In each vertical blank the NMI
; handler writes MDMAEN with channels 0 and 1: channel 0 copies a 10240-byte
; screen from ROM into VRAM (the two screens below in turn), which runs past
; the end of the vertical blank; channel 1 is the HDMA channel, its byte
; count left at 0. The frame's HDMA start comes while channel 0 still copies,
; and it ends channel 1's general DMA before it moves a byte: the picture is
; the copied screen between the two blanks, every frame.
;
; BG1 (mode 0, 2 bpp) shows the screen on rows 31-190: map entry (cx, cy) is
; character cy x 32 + cx for the 20 rows copied, else a blank character.
; Screen s gives pixel (x, y) colour ((x >> 2) + m (y >> 1)) & 3, with m = 1
; for screen 0 and 3 for screen 1; colours 1-3 are red, green and blue, the
; backdrop grey.
; WRAM after each copy: $0010 copies made (16 bits), $0012 the screen just
; copied (0 or 1), $0014 and $0016 channel 1's byte count and A address,
; $0018 and $001A channel 0's, $001C the beam line on which the copy ended
; (16 bits). Verdict "PASS" once set up.
.include "header.inc"
.include "ppu_scene.inc"

copies    = $0010
shown     = $0012
ch1_count = $0014
ch1_adr   = $0016
ch0_count = $0018
ch0_adr   = $001A
end_line  = $001C

SCREEN_CHARS = 640          ; 32 columns x 20 rows
SCREEN_BYTES = SCREEN_CHARS * 16

; One screen of 2 bpp characters, character by character, row by row: each
; 8-pixel row holds two runs of four pixels, colours a and a + 1.
.macro SCREEN m
.repeat SCREEN_CHARS, ch
.repeat 8, row
  pa .set (2 * (ch .mod 32) + m * ((((ch / 32) * 8) + row) >> 1)) & 3
  pb .set (pa + 1) & 3
  .byte ((pa & 1) * $F0) | ((pb & 1) * $0F), (((pa >> 1) & 1) * $F0) | (((pb >> 1) & 1) * $0F)
.endrepeat
.endrepeat
.endmacro

.segment "SCREENS"
screen0:
  SCREEN 1
screen1:
  SCREEN 3

.segment "CODE"
reset:
  BOOT
  PPU_CLEAR
  rep #$20
  stz copies
  stz shown
  stz ch1_count
  stz ch1_adr
  stz ch0_count
  stz ch0_adr
  stz end_line
  sep #$20

  ; Map at word $7C00: the screen's characters, then the blank one.
  lda #$80
  sta $2115
  ldx #$7C00
  stx $2116
  rep #$20
  ldx #$0000
@map:
  txa
  cpx #SCREEN_CHARS
  bcc :+
  lda #SCREEN_CHARS
: sta $2118
  inx
  cpx #1024
  bne @map
  sep #$20
  VRAM_FILL SCREEN_CHARS * 8, 8, $0000

  CGRAM_COPY palette, 0, 8
  stz $2105           ; mode 0
  lda #$7C
  sta $2107           ; BG1 map at word $7C00
  stz $210B           ; BG1 characters at word 0
  WRITE2 $210E, $03E0 ; picture row r shows BG1 row r - 31
  lda #$01
  sta $212C

  ; Channel 0: the copy, two registers ($2118/$2119), A to B.
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  stz $4304
  ; Channel 1: HDMA into INIDISP, one register, direct table; as a general
  ; DMA it would copy 65536 bytes from the table's address.
  stz $4310
  stz $4311
  ldx #inidisp_table
  stx $4312
  stz $4314
  ldx #$0000
  stx $4315
  lda #$02
  sta $420C

  lda #$0F
  sta $2100
  lda #$80
  sta $4200           ; NMI on
  jsr pass
forever:
  wai
  bra forever

nmi:
  rep #$30
  pha
  phx
  sep #$20
  lda $4210
  lda #$80
  sta $2115
  ldx #$0000
  stx $2116
  ldx #screen0
  lda copies
  and #$01
  sta shown
  beq :+
  ldx #screen1
: stx $4302
  ldx #SCREEN_BYTES
  stx $4305
  lda #$03
  sta $420B
  ldx $4315
  stx ch1_count
  ldx $4312
  stx ch1_adr
  ldx $4305
  stx ch0_count
  ldx $4302
  stx ch0_adr
  lda $2137           ; the line on which the copy ended
  lda $213F
  lda $213D
  sta end_line
  lda $213D
  and #$01
  sta end_line+1
  rep #$20
  inc copies
  plx
  pla
  rti

irq:
  rti

  VERDICT_ROUTINES

.segment "RODATA"
palette:
  .word $4210, $001F, $03E0, $7C00

; The byte a 65536-byte copy from the table's address would write last:
; forced blank.
  .byte $80
inidisp_table:
  .byte $80 | 31
  .res 31, $80
  .byte $80 | 127
  .res 127, $0F
  .byte $80 | 33
  .res 33, $0F
  .byte $80 | 33
  .res 33, $80
  .byte $00

CART_HEADER "CORVANE DMA HDMA STOP", reset, nmi, irq
