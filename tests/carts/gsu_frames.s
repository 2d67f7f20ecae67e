; The GSU draws a whole 256 x 160 screen (2 bpp) every frame and the main
; CPU copies it to VRAM, as a SuperFX game's main loop does. Each frame:
;   line 192 (below the picture): forced blank, copy the GSU screen to VRAM
;   (10240 bytes), show the copied frame's number in WRAM, start the GSU
;   with the next frame number in R5, then end the forced blank at line 32;
;   the CPU polls SFR until the GSU stops, then waits for line 192 again.
; The GSU colours pixel (x, y) of frame f with ((x >> 4) + (y >> 4) + f) & 3.
; BG1 (mode 0) shows the screen on picture rows 32-191; the rows above and
; below are in forced blank. The drawing takes about 123 lines and the copy
; 60, so both fit in a frame with room to spare.
; WRAM: $0010 frames completed (16 bits), $0012 number of the frame last
; copied to VRAM (16 bits), $0014 frames in which the GSU had not stopped by
; line 192 (16 bits). Verdict "PASS" once set up.
.include "header.inc"
.include "ppu_scene.inc"
.include "gsu.inc"

frames    = $0010
shown     = $0012
late      = $0014
next      = $0016

.segment "CODE"
reset:
  BOOT
  PPU_CLEAR
  rep #$20
  stz frames
  stz shown
  stz late
  stz next
  sep #$20

  lda #$1C
  sta $303A           ; SCMR: 2 bpp, 160 lines, the GSU holds ROM and RAM
  stz $3038           ; screen at $70:0000
  lda #1
  sta $3039           ; 21 MHz
  lda #$80
  sta $3037           ; no interrupt on STOP: the CPU polls
  stz $3034           ; program bank 0

  ; Tilemap: screen tile (cx, cy) is GSU character cx x 20 + cy.
  lda #$80
  sta $2115
  ldx #$7C00
  stx $2116
  rep #$20
  ldy #$0000          ; cy
@row:
  ldx #$0000          ; cx
  tya
@col:
  sta $2118
  clc
  adc #20
  inx
  cpx #32
  bne @col
  iny
  cpy #20
  bne @row
  sep #$20

  ; Backdrop grey, colours 1-3 red, green, blue.
  CGRAM_COPY palette, 0, 8
  stz $2105           ; mode 0
  lda #$7C
  sta $2107           ; BG1 map at word $7C00
  stz $210B           ; BG1 tiles at word 0
  WRITE2 $210E, $03DF ; picture row r shows screen row r - 32
  lda #$01
  sta $212C
  jsr pass

  ; The frame loop runs from WRAM: the GSU holds the ROM while it runs.
  ldx #$0000
@copy:
  lda __WRAMCODE_LOAD__,x
  sta __WRAMCODE_RUN__,x
  inx
  cpx #__WRAMCODE_SIZE__
  bne @copy
  jml frame

.import __WRAMCODE_LOAD__, __WRAMCODE_RUN__, __WRAMCODE_SIZE__

.segment "WRAMCODE"
frame:
  WAIT_LINE 192
  lda #$80
  sta $2100
  lda $3030
  and #$20
  beq @stopped
  rep #$20
  inc late
  sep #$20
@wait:
  lda $3030
  and #$20
  bne @wait
@stopped:
  ; Copy the screen: DMA channel 0, $70:0000 -> VRAM word 0.
  lda #$80
  sta $2115
  ldx #$0000
  stx $2116
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  stx $4302
  lda #$70
  sta $4304
  ldx #10240
  stx $4305
  lda #$01
  sta $420B
  rep #$20
  lda next
  sta shown
  inc
  sta next
  sta $300A           ; R5 = frame number
  sep #$20
  ldx #gsu_main
  stx $301E           ; the write of $301F starts the GSU
  WAIT_LINE 32
  lda #$0F
  sta $2100
@poll:
  lda $3030
  and #$20
  bne @poll
  rep #$20
  inc frames
  sep #$20
  jmp frame

.segment "CODE"
nmi:
  rti
irq:
  rti

  VERDICT_ROUTINES

palette:
  .word $4210, $001F, $03E0, $7C00

.segment "GSUCODE"
gsu_main:
  gsu_cache           ; the loops run from the instruction cache
  gsu_ibt 0, 1
  gsu_cmode           ; no transparency: colour 0 is drawn too
  gsu_ibt 2, 0        ; y
  gsu_iwt 6, 160
row:
  gsu_ibt 1, 0        ; x
  gsu_from 2
  gsu_to 4
  gsu_lsr
  gsu_with 4
  gsu_lsr
  gsu_with 4
  gsu_lsr
  gsu_with 4
  gsu_lsr             ; R4 = y >> 4
  gsu_with 4
  gsu_add 5           ; + frame
  gsu_ibt 3, 16       ; blocks of 16 pixels
block:
  gsu_from 4
  gsu_color
  gsu_ibt 12, 16
  gsu_iwt 13, span
span:
  gsu_loop
  gsu_plot            ; delay slot: one pixel a turn
  gsu_inc 4
  gsu_dec 3
  gsu_bne block
  gsu_nop
  gsu_inc 2
  gsu_from 2
  gsu_cmp 6
  gsu_bne row
  gsu_nop
  gsu_rpix            ; flushes the pixel caches into RAM
  gsu_stop
  gsu_nop

  GSU_CART_HEADER "GSU FRAMES TEST", reset, nmi, irq
