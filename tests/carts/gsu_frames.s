; The GSU draws a whole screen (2 bpp, 256 columns) every frame and the main
; CPU copies it to VRAM, as a SuperFX game's main loop does. Each frame:
;   line cfg_end (below the picture): forced blank, copy the GSU screen (or
;   the part of it the picture shows) to VRAM, show the copied frame's number
;   in WRAM, start the GSU with the next frame number in R5 and the screen's
;   height in R6, then end the forced blank at line cfg_top;
;   the CPU polls SFR until the GSU stops, then waits for line cfg_end again.
; The test patches the configuration at $FFA0 (below) for each case; as
; assembled it is the 160-line fill.
; Jobs of the GSU for frame f:
;   fill:  pixel (x, y) gets colour ((x >> 4) + (y >> 4) + f) & 3.
;   lines: the screen is cleared through word stores, then 32 lines are
;          plotted across it one after the other: line j (0-31) in colour
;          j & 3 (3 when that is 0) starts at y0 = 48 + ((j + f) & 31) and
;          falls dy = 2 (j - 16) / 256 a column: pixel x is on row
;          (256 y0 + x dy) >> 8.
;   polygons: the screen is cleared, then four filled shapes are drawn one
;          after the other, row by row: shape p (0-3) in colour p + 1 (1 for
;          p = 3) covers 96 rows from row 8 + 8p; its edges start at
;          L = 256 xl and R = L + 2048 with xl = 16 + 48p + (f & 15) and
;          move by -24 (p + 1) and +24 (p + 1) a row (8.8 fixed point); a
;          row fills columns L >> 8 to R >> 8.
; BG1 (mode 0) shows the screen on picture rows cfg_top to cfg_end - 1, its
; tile columns cfg_first_col on from the copy, the others blank; the rows
; above and below are in forced blank.
; WRAM: $0010 frames completed (16 bits), $0012 number of the frame last
; copied to VRAM (16 bits), $0014 frames in which the GSU had not stopped by
; line cfg_end (16 bits), $001C the beam line on which the CPU last saw the
; GSU stopped (16 bits), $001E interrupts taken (16 bits). Verdict "PASS"
; once set up.
; With cfg_cfgr 0 the GSU also raises its interrupt at STOP and the CPU
; takes it (the handler acknowledges it) while it polls.
.include "header.inc"
.include "ppu_scene.inc"
.include "gsu.inc"

frames    = $0010
shown     = $0012
late      = $0014
next      = $0016
stop_line = $001C           ; 16 bits
tile      = $0018           ; 16 bits
col       = $001A           ; 16 bits
irqs      = $001E           ; 16 bits

.segment "CONFIG"
cfg_scmr:      .byte $1C    ; 2 bpp, the height bits, the GSU holds ROM and RAM
cfg_job:       .byte 0      ; 0 fill, 1 lines, 2 polygons
cfg_height:    .word 160    ; screen lines
cfg_rows:      .word 20     ; characters per screen column
cfg_first_col: .word 0      ; first tile column copied and shown
cfg_cols:      .word 32     ; tile columns copied and shown
cfg_top:       .byte 32     ; first picture row shown
cfg_end:       .byte 192    ; first picture row in forced blank again
cfg_cfgr:      .byte $80    ; $80: no interrupt on STOP; 0: the interrupt too
cfg_size = * - cfg_scmr

; The frame loop reads its copy in WRAM: the GSU holds the ROM while it runs.
wcfg = $0020
w_job       = wcfg + (cfg_job - cfg_scmr)
w_height    = wcfg + (cfg_height - cfg_scmr)
w_rows      = wcfg + (cfg_rows - cfg_scmr)
w_first_col = wcfg + (cfg_first_col - cfg_scmr)
w_cols      = wcfg + (cfg_cols - cfg_scmr)
w_top       = wcfg + (cfg_top - cfg_scmr)
w_end       = wcfg + (cfg_end - cfg_scmr)

.segment "CODE"
reset:
  BOOT
  PPU_CLEAR
  rep #$20
  stz frames
  stz shown
  stz late
  stz next
  stz irqs
  sep #$20

  lda cfg_scmr
  sta $303A           ; SCMR
  stz $3038           ; screen at $70:0000
  lda #1
  sta $3039           ; 21 MHz
  lda cfg_cfgr
  sta $3037           ; the CPU polls for STOP, and may take its interrupt too
  stz $3034           ; program bank 0

  ; Tilemap: screen tile (cx, cy) is GSU character cx x cfg_rows + cy for
  ; the columns shown, else the blank character just past the screen.
  VRAM_FILL 32 * 24 * 8, 8, $0000
  lda #$80
  sta $2115
  ldx #$7C00
  stx $2116
  rep #$20
  ldy #$0000          ; cy
@row:
  stz col
  sty tile
@col:
  lda col
  sec
  sbc cfg_first_col
  cmp cfg_cols        ; unsigned: columns left of the first wrap to large
  lda tile
  bcc :+
  lda #32 * 24
: sta $2118
  lda tile
  clc
  adc cfg_rows
  sta tile
  inc col
  lda col
  cmp #32
  bne @col
  iny
  cpy #28
  bne @row
  sep #$20

  ; Backdrop grey, colours 1-3 red, green, blue.
  CGRAM_COPY palette, 0, 8
  stz $2105           ; mode 0
  lda #$7C
  sta $2107           ; BG1 map at word $7C00
  stz $210B           ; BG1 tiles at word 0
  lda #$FF
  sec
  sbc cfg_top
  sta $210E
  lda #$03
  sta $210E           ; picture row r shows screen row r - cfg_top
  lda #$01
  sta $212C
  jsr pass

  ldx #$0000
@cfg:
  lda cfg_scmr,x
  sta wcfg,x
  inx
  cpx #cfg_size
  bne @cfg
  ; The frame loop runs from WRAM: the GSU holds the ROM while it runs.
  ldx #$0000
@copy:
  lda __WRAMCODE_LOAD__,x
  sta __WRAMCODE_RUN__,x
  inx
  cpx #__WRAMCODE_SIZE__
  bne @copy
  lda cfg_cfgr
  bmi :+
  cli
: jml frame

.import __WRAMCODE_LOAD__, __WRAMCODE_RUN__, __WRAMCODE_SIZE__

.segment "WRAMCODE"
frame:
  sep #$20
@at_end:
  lda $2137
  lda $213F
  lda $213D
  cmp w_end
  bne @at_end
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
  ; Copy the columns shown: DMA channel 0, $70:(first x rows x 16) -> the
  ; same VRAM byte address.
  rep #$20
  lda w_rows
  asl
  asl
  asl                 ; words per column
  sta tile
  lda #$0000
  ldx w_first_col
  beq @start_done
@start:
  clc
  adc tile
  dex
  bne @start
@start_done:
  sta $2116
  asl
  sta $4302
  lda #$0000
  ldx w_cols
@size:
  clc
  adc tile
  dex
  bne @size
  asl
  sta $4305
  sep #$20
  lda #$80
  sta $2115
  lda #$01
  sta $4300
  lda #$18
  sta $4301
  lda #$70
  sta $4304
  lda #$01
  sta $420B
  rep #$20
  lda next
  sta shown
  inc
  sta next
  sta $300A           ; R5 = frame number
  lda w_height
  sta $300C           ; R6 = screen lines
  sep #$20
  ldx #gsu_fill
  lda w_job
  beq :+
  ldx #gsu_lines
  cmp #1
  beq :+
  ldx #gsu_polygons
: stx $301E           ; the write of $301F starts the GSU
@at_top:
  lda $2137
  lda $213F
  lda $213D
  cmp w_top
  bne @at_top
  lda #$0F
  sta $2100
@poll:
  lda $3030
  and #$20
  bne @poll
  lda $2137           ; the line on which the CPU saw the GSU stopped
  lda $213F
  lda $213D
  sta stop_line
  lda $213D
  and #$01
  sta stop_line+1
  rep #$20
  inc frames
  sep #$20
  jmp frame

.segment "CODE"
nmi:
  rti
irq:
  rep #$20
  pha
  sep #$20
  lda $3031           ; acknowledges the GSU's interrupt
  rep #$20
  inc irqs
  pla
  rti

  VERDICT_ROUTINES

palette:
  .word $4210, $001F, $03E0, $7C00

; Clears the screen of R6 lines: 256 x R6 / 4 bytes of 2 bpp characters,
; a word a turn.
.macro CLEAR_SCREEN
.local clear
  gsu_from 6
  gsu_to 12
  gsu_swap            ; 256 x height
  gsu_with 12
  gsu_lsr
  gsu_with 12
  gsu_lsr
  gsu_with 12
  gsu_lsr             ; words
  gsu_ibt 0, 0
  gsu_ibt 1, 0
  gsu_iwt 13, clear
clear:
  gsu_stw 1
  gsu_inc 1
  gsu_loop
  gsu_inc 1           ; delay slot
.endmacro

.segment "GSUCODE"
gsu_fill:
  gsu_cache           ; the loops run from the instruction cache
  gsu_ibt 0, 1
  gsu_cmode           ; no transparency: colour 0 is drawn too
  gsu_ibt 2, 0        ; y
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

gsu_lines:
  gsu_cache
  gsu_ibt 0, 1
  gsu_cmode
  CLEAR_SCREEN
  gsu_ibt 7, 0        ; j
line:
  gsu_from 7
  gsu_to 0
  gsu_and_imm 3
  gsu_bne colour_set
  gsu_nop
  gsu_ibt 0, 3
colour_set:
  gsu_color
  gsu_from 7
  gsu_to 0
  gsu_add 5           ; j + f
  gsu_iwt 3, 31
  gsu_and 3
  gsu_ibt 3, 48
  gsu_add 3           ; y0
  gsu_to 3
  gsu_swap            ; R3 = 256 y0
  gsu_ibt 4, 16
  gsu_from 7
  gsu_to 4
  gsu_sub 4
  gsu_with 4
  gsu_add 4           ; R4 = dy = 2 (j - 16)
  gsu_ibt 1, 0        ; x
  gsu_iwt 12, 256
  gsu_iwt 13, dot
dot:
  gsu_from 3
  gsu_to 2
  gsu_hib             ; row
  gsu_with 3
  gsu_add 4
  gsu_loop
  gsu_plot            ; delay slot: one pixel a turn
  gsu_inc 7
  gsu_ibt 0, 32
  gsu_from 7
  gsu_cmp 0
  gsu_bne line
  gsu_nop
  gsu_rpix
  gsu_stop
  gsu_nop

gsu_polygons:
  gsu_cache
  gsu_ibt 0, 1
  gsu_cmode
  CLEAR_SCREEN
  gsu_ibt 7, 0        ; p
shape:
  gsu_from 7
  gsu_to 0
  gsu_add_imm 1
  gsu_ibt 8, 4
  gsu_cmp 8
  gsu_bne shape_colour
  gsu_nop
  gsu_ibt 0, 1
shape_colour:
  gsu_color
  gsu_from 5
  gsu_to 0
  gsu_and_imm 15      ; f & 15
  gsu_ibt 8, 16
  gsu_add 8
  gsu_from 7
  gsu_to 8
  gsu_mult_imm 12
  gsu_with 8
  gsu_add 8
  gsu_with 8
  gsu_add 8           ; 48p
  gsu_add 8           ; xl
  gsu_to 3
  gsu_swap            ; R3 = L
  gsu_iwt 8, $0800
  gsu_from 3
  gsu_to 4
  gsu_add 8           ; R4 = R
  gsu_from 7
  gsu_to 10
  gsu_add_imm 1
  gsu_from 10
  gsu_to 10
  gsu_mult_imm 12
  gsu_with 10
  gsu_add 10          ; R10 = right step 24 (p + 1)
  gsu_ibt 9, 0
  gsu_with 9
  gsu_sub 10          ; R9 = left step
  gsu_from 7
  gsu_to 2
  gsu_mult_imm 8
  gsu_ibt 8, 8
  gsu_with 2
  gsu_add 8           ; R2 = first row
  gsu_ibt 8, 96       ; rows
shape_row:
  gsu_from 4
  gsu_to 12
  gsu_hib             ; right column
  gsu_from 3
  gsu_to 1
  gsu_hib             ; left column
  gsu_with 12
  gsu_sub 1
  gsu_inc 12          ; pixels in the row
  gsu_iwt 13, shape_span
shape_span:
  gsu_loop
  gsu_plot            ; delay slot: one pixel a turn
  gsu_with 3
  gsu_add 9
  gsu_with 4
  gsu_add 10
  gsu_inc 2
  gsu_dec 8
  gsu_bne shape_row
  gsu_nop
  gsu_inc 7
  gsu_ibt 0, 4
  gsu_from 7
  gsu_cmp 0
  gsu_bne shape
  gsu_nop
  gsu_rpix
  gsu_stop
  gsu_nop

  GSU_CART_HEADER "GSU FRAMES TEST", reset, nmi, irq
